#include "fields/InputStabiliser.h"

#include "GlslSources.h"
#include "pass/HostValue.h"
#include "pass/InputRead.h"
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

InputStabiliser::InputStabiliser()
	: program_( "stabilise", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_field_stabilise ) ), texelProgram_( "stabilise", nullptr, nullptr )
{
	// The define goes right after the text's first line, its #version.
	const std::string text = pass::WithInputRead( kGlsl_field_stabilise );
	const size_t firstBreak = text.find( '\n' );
	texelText_ = firstBreak == std::string::npos
	                 ? text
	                 : text.substr( 0, firstBreak + 1 ) + "#define STABILISE_TEXELS 1\n" + text.substr( firstBreak + 1 );
	texelProgram_.SetTexts( kGlsl_quad_vertex, texelText_.c_str() );
}

void InputStabiliser::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( program_, pass::ProgramNeed::kAtInit );
	programs.Add( texelProgram_, pass::ProgramNeed::kOnFirstNeed );
}

void InputStabiliser::Run( pass::FrameContext& frame )
{
	pass::AnalysisResults& results = frame.analysis;
	results.currentInput = frame.hostInput;
	results.currentMaxUV[ 0 ] = frame.maxUV[ 0 ];
	results.currentMaxUV[ 1 ] = frame.maxUV[ 1 ];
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
		pair_.RestartWarmUp();
		results.stabiliseRestarted = true;
	}
	ranBefore_ = true;
	results.stabiliseWanted = true;

	// The copy holds the visible picture only: a host's padding beside it never reaches a
	// pass, not even through the filtering of a reduced-size copy. A host that reports no
	// size at all gets a copy at the working size.
	FieldSize size{ SideOf( frame.inputVisible.width > 0 ? frame.inputVisible.width : frame.working.width ),
	                SideOf( frame.inputVisible.height > 0 ? frame.inputVisible.height : frame.working.height ) };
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
	const float warm = pair_.WarmFactor();
	// Texel for texel when the copy is the visible picture's own size.
	const bool texelForTexel =
		size.width == frame.inputVisible.width && size.height == frame.inputVisible.height && texelProgram_.EnsureBuilt();
	pass::DrawPass( pair_.Older(), texelForTexel ? texelProgram_ : program_, *frame.quad,
	                { { "inputTexture", frame.hostInput, 0 }, { "prevTex", Newest(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "maxUV", frame.maxUV[ 0 ], frame.maxUV[ 1 ] );
		                program.Set( "amin", amin );
		                program.Set( "warm", warm );
	                } );
	pair_.Swap();
	results.stabiliseRan = true;
	results.stabiliseWarm = pair_.Warm();
	results.currentInput = Newest();
	results.currentMaxUV[ 0 ] = 1.0f;
	results.currentMaxUV[ 1 ] = 1.0f;
	results.stabilisedNewest = Newest();
	results.stabilisedPrevious = pair_.Older().GetTextureHandle();
	results.stabilisedSize = size_;
}

bool InputStabiliser::EnsurePair( FieldSize size )
{
	recreated_ = false;
	if( size == size_ && pair_.IsValid() )
		return true;
	recreated_ = true;
	size_ = FieldSize{};
	if( !pair_.Create( size, GL_RGBA8, "stabilise" ) )
		return false;
	size_ = size;
	return true;
}

void InputStabiliser::Clean()
{
	pair_.Release();
	size_ = FieldSize{};
	program_.Release();
	texelProgram_.Release();
	ranBefore_ = false;
	recreated_ = false;
}
} // namespace fields
