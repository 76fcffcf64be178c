#include "fields/BodyFlow.h"

#include "GlslSources.h"
#include "pass/PassDraw.h"

#include <algorithm>

namespace fields
{
BodyFlow::BodyFlow() :
	levelProgram_( "flow level", kGlsl_quad_vertex, kGlsl_flow_level ),
	gradientProgram_( "flow gradient", kGlsl_quad_vertex, kGlsl_flow_gradient ),
	solveProgram_( "flow solve", kGlsl_quad_vertex, kGlsl_flow_solve )
{
}

void BodyFlow::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( levelProgram_, pass::ProgramNeed::kAtInit );
	programs.Add( gradientProgram_, pass::ProgramNeed::kAtInit );
	programs.Add( solveProgram_, pass::ProgramNeed::kAtInit );
}

FieldSize BodyFlow::LevelSize( FieldSize field, int level )
{
	FieldSize size = field;
	for( int i = 0; i < level; ++i )
		size = FieldSize{ std::max( 1, ( size.width + 1 ) / 2 ), std::max( 1, ( size.height + 1 ) / 2 ) };
	return size;
}

bool BodyFlow::EnsureTargets( pass::FrameContext& frame )
{
	const FieldSize size = frame.field;
	if( size == size_ && flow_[ 0 ].IsValid() )
		return true;
	ReleaseTargets();
	bool created = true;
	for( int level = 0; level < kLevels && created; ++level )
	{
		const FieldSize levelSize = LevelSize( size, level );
		// Full float for what the window multiplies and sums.
		created = ( level == 0 || signal_[ level - 1 ].Create( levelSize, GL_RGBA32F, "flow level" ) ) &&
		          gradient_[ level ].Create( levelSize.width, levelSize.height, GL_RGBA32F, {}, "flow gradient" ) &&
		          flow_[ level ].Create( levelSize.width, levelSize.height, GL_RGBA16F, {}, "flow solve" );
	}
	if( !created )
	{
		ReleaseTargets();
		return false;
	}
	// The first frame's "previous" signal is 0 (the pairs are cleared at creation): the
	// physics does not trust the flow before its own warm-up has passed, by which time both
	// targets of every pair hold real frames.
	for( int level = 0; level < kLevels; ++level )
		flow_[ level ].Clear();
	size_ = size;
	return true;
}

void BodyFlow::Run( pass::FrameContext& frame )
{
	frame.analysis.bodyFlow = FlowField();
	// The temporal derivative and the warp use the step the physics integrates with.
	const float dt = frame.timeStep;
	if( !flow_[ 0 ].IsValid() || !levelProgram_.IsReady() || !gradientProgram_.IsReady() || !solveProgram_.IsReady() )
		return;
	ReduceSignal( frame );
	for( int level = kLevels - 1; level >= 0; --level )
		SolveLevel( frame, level, dt );
}

void BodyFlow::ReduceSignal( const pass::FrameContext& frame )
{
	for( int level = 1; level < kLevels; ++level )
	{
		// Each reduced level is a 4 x 4 box of the one before (written just now); the first
		// reads the signal's terms from the mask field.
		const bool fromField = level == 1;
		const GLuint source = fromField ? frame.analysis.maskField : signal_[ level - 2 ].Newest().GetTextureHandle();
		const FieldSize sourceSize = LevelSize( size_, level - 1 );
		pass::FramebufferPair& pair = signal_[ level - 1 ];
		pass::DrawPass( pair.Older(), levelProgram_, *frame.quad,
		                { { "srcTex", source, 0 }, { "olderTex", pair.Newest().GetTextureHandle(), 1 } },
		                [&]( ffglex::FFGLShader& program )
		                {
			                program.Set( "srcTexel", 1.0f / float( sourceSize.width ), 1.0f / float( sourceSize.height ) );
			                if( fromField )
				                program.Set( "srcWeights", 0.0f, 0.75f, 0.0f, 0.25f );
			                else
				                program.Set( "srcWeights", 1.0f, 0.0f, 0.0f, 0.0f );
		                } );
		pair.Swap();
	}
}

void BodyFlow::SolveLevel( const pass::FrameContext& frame, int level, float dt )
{
	const FieldSize levelSize = LevelSize( size_, level );
	const float texelX = 1.0f / float( levelSize.width );
	const float texelY = 1.0f / float( levelSize.height );
	const bool coarsest = level == kLevels - 1;
	// The coarsest level starts from nothing; its sampler still needs a texture that is
	// not the pass's own target.
	const GLuint prior = coarsest ? flow_[ 0 ].GetTextureHandle() : flow_[ level + 1 ].GetTextureHandle();
	const float usePrior = coarsest ? 0.0f : 1.0f;
	// At the field size the signal's terms come from the mask field pair, further down from
	// the level's own target (r now, g one frame ago).
	const bool fromField = level == 0;
	const GLuint maskNow = frame.analysis.maskField;
	const GLuint maskBefore = frame.analysis.previousMaskField ? frame.analysis.previousMaskField : maskNow;
	const GLuint signal = fromField ? maskNow : signal_[ level - 1 ].Newest().GetTextureHandle();
	const GLuint older = fromField ? maskBefore : signal;

	pass::DrawPass( gradient_[ level ], gradientProgram_, *frame.quad,
	                { { "signalTex", signal, 0 }, { "olderTex", older, 1 }, { "priorTex", prior, 2 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                if( fromField )
		                {
			                program.Set( "nowWeights", 0.0f, 0.75f, 0.0f, 0.25f );
			                program.Set( "olderWeights", 0.0f, 0.75f, 0.0f, 0.25f );
		                }
		                else
		                {
			                program.Set( "nowWeights", 1.0f, 0.0f, 0.0f, 0.0f );
			                program.Set( "olderWeights", 0.0f, 1.0f, 0.0f, 0.0f );
		                }
		                program.Set( "texel", texelX, texelY );
		                program.Set( "dt", dt );
		                program.Set( "usePrior", usePrior );
	                } );
	pass::DrawPass( flow_[ level ], solveProgram_, *frame.quad,
	                { { "gradTex", gradient_[ level ].GetTextureHandle(), 0 }, { "priorTex", prior, 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "texel", texelX, texelY );
		                program.Set( "dt", dt );
		                program.Set( "usePrior", usePrior );
		                program.Set( "finest", level == 0 ? 1.0f : 0.0f );
	                } );
}

void BodyFlow::ReleaseTargets()
{
	for( pass::FramebufferPair& pair : signal_ )
		pair.Release();
	for( int level = 0; level < kLevels; ++level )
	{
		gradient_[ level ].Release();
		flow_[ level ].Release();
	}
	size_ = FieldSize{};
}

void BodyFlow::ListTextures( pass::TextureList& textures ) const
{
	for( const pass::FramebufferPair& pair : signal_ )
		textures.AddPair( pair, "flow level" );
	for( int level = 0; level < kLevels; ++level )
	{
		textures.Add( gradient_[ level ], "flow gradient" );
		textures.Add( flow_[ level ], "flow" );
	}
}

void BodyFlow::Clean()
{
	ReleaseTargets();
	levelProgram_.Release();
	gradientProgram_.Release();
	solveProgram_.Release();
}
} // namespace fields
