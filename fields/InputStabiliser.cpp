#include "fields/InputStabiliser.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <climits>

namespace fields
{
namespace
{
const float kEdgeSmoothOff = 0.001f;

int SideOf( int allocated )
{
	return std::min( INT_MAX, std::max( 1, allocated ) );
}
} // namespace

InputStabiliser::InputStabiliser() : program_( "stabilise", kGlsl_quad_vertex, kGlsl_field_stabilise ) {}

void InputStabiliser::Run( pass::FrameContext& frame )
{
	pass::AnalysisResults& results = frame.analysis;
	results.currentInput = frame.hostInput;
	results.stabiliseWanted = false;
	results.stabiliseRan = false;
	results.stabiliseWarm = false;
	results.stabilisedRecreated = false;
	results.stabiliseRestarted = false;

	const pass::FrameSettings& settings = frame.settings;
	const bool runs = ( settings.scope >= 0.5f && settings.edgeSmooth > kEdgeSmoothOff ) || frame.motionActive;
	if( !runs )
	{
		ranBefore_ = false;
		return;
	}
	// Switching the stabilisation on after frames without it: the pair holds a stale
	// picture, so blend with it only after two fresh frames.
	if( !ranBefore_ )
	{
		warmUp_ = kWarmUpFrames;
		results.stabiliseRestarted = true;
	}
	ranBefore_ = true;
	results.stabiliseWanted = true;

	FieldSize size{ SideOf( frame.inputAllocated.width ), SideOf( frame.inputAllocated.height ) };
	if( frame.renderScale < 0.999f )
	{
		// A reduced render scale draws everything smaller; the stabilised copy need not be
		// larger than the picture that reads it.
		size.width = std::min( size.width, std::max( 1, frame.working.width ) );
		size.height = std::min( size.height, std::max( 1, frame.working.height ) );
	}
	const bool pairReady = EnsurePair( size );
	results.stabilisedRecreated = recreated_;
	if( !pairReady || !program_.IsReady() )
		return;

	const float amin = pass::ClampedOr( frame.blendFloor, 0.0f, 1.0f, 1.0f );
	const float warm = warmUp_ <= 0 ? 1.0f : 0.0f;
	pass::DrawPass( pair_[ 1 - index_ ], program_, *frame.quad,
	                { { "inputTexture", frame.hostInput, 0 }, { "prevTex", Newest(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "amin", amin );
		                program.Set( "warm", warm );
	                } );
	index_ = 1 - index_;
	if( warmUp_ > 0 )
		--warmUp_;
	results.stabiliseRan = true;
	results.stabiliseWarm = warmUp_ <= 0;
	results.currentInput = Newest();
	results.stabilisedNewest = Newest();
	results.stabilisedPrevious = pair_[ 1 - index_ ].GetTextureHandle();
	results.stabilisedSize = size_;
}

bool InputStabiliser::EnsurePair( FieldSize size )
{
	recreated_ = false;
	if( size == size_ && pair_[ 0 ].IsValid() )
		return true;
	ReleasePair();
	recreated_ = true;
	warmUp_ = kWarmUpFrames;
	if( !pair_[ 0 ].Create( size.width, size.height, GL_RGBA8, {}, "stabilise" ) ||
	    !pair_[ 1 ].Create( size.width, size.height, GL_RGBA8, {}, "stabilise" ) )
	{
		ReleasePair();
		return false;
	}
	size_ = size;
	return true;
}

void InputStabiliser::ReleasePair()
{
	pair_[ 0 ].Release();
	pair_[ 1 ].Release();
	size_ = FieldSize{};
}

void InputStabiliser::Clean()
{
	ReleasePair();
	program_.Release();
	index_ = 0;
	warmUp_ = kWarmUpFrames;
	ranBefore_ = false;
	recreated_ = false;
}
} // namespace fields
