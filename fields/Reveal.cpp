#include "fields/Reveal.h"

#include "GlslSources.h"
#include "pass/PassDraw.h"

namespace fields
{
Reveal::Reveal() : program_( "reveal", kGlsl_quad_vertex, kGlsl_reveal ) {}

void Reveal::ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs )
{
	programs.Add( program_, features.motion ? pass::ProgramNeed::kOnFirstNeed : pass::ProgramNeed::kNever );
}

bool Reveal::EnsureTargets( pass::FrameContext& frame )
{
	// A new stabilised pair: the reveal pair follows its size on the next active frame.
	if( frame.analysis.stabilisedRecreated )
		ReleasePair();
	if( frame.motionActive && frame.analysis.stabilisedSize.width > 0 && program_.EnsureBuilt() )
		EnsurePair( frame.analysis.stabilisedSize );
	if( !frame.settings.motionParams || black_.IsValid() )
		return true;
	if( !black_.Create( 1, 1, GL_RGBA8, {}, "reveal" ) )
		return true; // the unit then holds whatever the host left; the frame goes on
	black_.Clear();
	return true;
}

void Reveal::Run( pass::FrameContext& frame )
{
	ran_ = false;
	const pass::AnalysisResults& analysis = frame.analysis;
	// The stabilisation's decision starts the history again: after frames without it, or
	// when motion detection switches on.
	if( analysis.stabiliseRestarted || ( frame.motionActive && !activeBefore_ ) )
		pair_.RestartWarmUp();
	activeBefore_ = frame.stabilise && frame.motionActive;
	if( !frame.motionActive || !analysis.stabiliseRan || !pair_.IsValid() || !program_.IsReady() )
		return;

	const float warm = pair_.Warm() && analysis.stabiliseWarm ? 1.0f : 0.0f;
	const float texelX = 1.0f / static_cast< float >( size_.width );
	const float texelY = 1.0f / static_cast< float >( size_.height );
	const float threshold = 0.14f - 0.11f * frame.motionSens;
	pass::DrawPass( pair_.Older(), program_, *frame.quad,
	                { { "curTex", analysis.stabilisedNewest, 0 }, { "prevTex", analysis.stabilisedPrevious, 1 }, { "histTex", NewestField(), 2 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "texel", texelX, texelY );
		                program.Set( "thr", threshold );
		                program.Set( "decay", frame.motionDecay );
		                program.Set( "warm", warm );
	                } );
	pair_.Swap();
	ran_ = true;
}

bool Reveal::EnsurePair( FieldSize size )
{
	if( pair_.IsValid() )
		return true;
	size_ = FieldSize{};
	// Two channels hold all the field has (its blue is 0 and its alpha 1, which a two-channel
	// texture reads back as well): half the bytes of a colour target at the input's size.
	if( !pair_.Create( size, GL_RG8, "reveal" ) )
		return false;
	size_ = size;
	return true;
}

void Reveal::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	if( !frame.settings.motionParams )
		return;
	inputs.AddUniform( "fxMotionActive", frame.motionActive ? 1.0f : 0.0f );
	const GLuint field = pair_.IsValid() ? NewestField() : black_.GetTextureHandle();
	if( field )
		inputs.AddTexture( "revealField", field, kMainUnit );
}

void Reveal::ReleasePair()
{
	pair_.Release();
	size_ = FieldSize{};
}

void Reveal::ListTextures( pass::TextureList& textures ) const
{
	textures.AddPair( pair_, "reveal" );
	textures.Add( black_, "reveal (none yet)" );
}

void Reveal::Clean()
{
	ReleasePair();
	black_.Release();
	program_.Release();
	activeBefore_ = false;
	ran_ = false;
}
} // namespace fields
