#include "fields/BodyFlow.h"

#include "GlslSources.h"
#include "fx/PassDraw.h"

#include <algorithm>

namespace fields
{
bool BodyFlow::BuildPrograms()
{
	return levelProgram_.Compile( kGlsl_quad_vertex, kGlsl_flow_level ) &&
	       gradientProgram_.Compile( kGlsl_quad_vertex, kGlsl_flow_gradient ) &&
	       solveProgram_.Compile( kGlsl_quad_vertex, kGlsl_flow_solve );
}

FieldSize BodyFlow::LevelSize( FieldSize field, int level )
{
	FieldSize size = field;
	for( int i = 0; i < level; ++i )
		size = FieldSize{ std::max( 1, ( size.width + 1 ) / 2 ), std::max( 1, ( size.height + 1 ) / 2 ) };
	return size;
}

bool BodyFlow::EnsureTargets( FieldSize size )
{
	if( size == size_ && flow_[ 0 ].IsValid() )
		return true;
	ReleaseTargets();
	bool created = true;
	for( int level = 0; level < kLevels && created; ++level )
	{
		const FieldSize levelSize = LevelSize( size, level );
		created = gradient_[ level ].Create( levelSize.width, levelSize.height, GL_RGBA32F ) &&
		          flow_[ level ].Create( levelSize.width, levelSize.height, GL_RGBA16F );
		// The field size's signal lives in the mask field and the physics velocity target.
		for( int i = 0; i < 2 && created && level > 0; ++i )
			created = signal_[ level ][ i ].Create( levelSize.width, levelSize.height, GL_RGBA16F );
	}
	if( !created )
	{
		ReleaseTargets();
		return false;
	}
	// The first frame's "previous" signal is 0; the physics does not trust the flow before
	// its warm-up has passed, by which time both targets of every pair hold real frames.
	for( int level = 1; level < kLevels; ++level )
	{
		signal_[ level ][ 0 ].Clear();
		signal_[ level ][ 1 ].Clear();
	}
	for( ffglex::FFGLFBO& flow : flow_ )
		flow.Clear();
	size_ = size;
	signalIndex_ = 0;
	return true;
}

void BodyFlow::Run( GLuint maskField, GLuint previousSignal, float dt, const ffglex::FFGLScreenQuad& quad )
{
	if( !flow_[ 0 ].IsValid() || !levelProgram_.IsReady() || !gradientProgram_.IsReady() || !solveProgram_.IsReady() )
		return;
	ReduceSignal( maskField, quad );
	for( int level = kLevels - 1; level >= 0; --level )
		SolveLevel( level, maskField, previousSignal, dt, quad );
}

void BodyFlow::ReduceSignal( GLuint maskField, const ffglex::FFGLScreenQuad& quad )
{
	const int newer = 1 - signalIndex_;
	for( int level = 1; level < kLevels; ++level )
	{
		const bool fromField = level == 1;
		const GLuint source = fromField ? maskField : signal_[ level - 1 ][ newer ].GetTextureHandle();
		const FieldSize sourceSize = LevelSize( size_, level - 1 );
		fx::DrawPass( signal_[ level ][ newer ], levelProgram_, quad,
		              { { "srcTex", source, 0 }, { "olderTex", signal_[ level ][ signalIndex_ ].GetTextureHandle(), 1 } },
		              [&]( ffglex::FFGLShader& program )
		              {
			              program.Set( "srcTexel", 1.0f / float( sourceSize.width ), 1.0f / float( sourceSize.height ) );
			              if( fromField )
				              program.Set( "srcWeights", 0.0f, 0.75f, 0.0f, 0.25f );
			              else
				              program.Set( "srcWeights", 1.0f, 0.0f, 0.0f, 0.0f );
		              } );
	}
	signalIndex_ = newer;
}

void BodyFlow::SolveLevel( int level, GLuint maskField, GLuint previousSignal, float dt, const ffglex::FFGLScreenQuad& quad )
{
	const FieldSize levelSize = LevelSize( size_, level );
	const float texelX = 1.0f / float( levelSize.width );
	const float texelY = 1.0f / float( levelSize.height );
	const bool coarsest = level == kLevels - 1;
	const bool field = level == 0;
	// At the coarsest level the prior is never read; the sampler still needs a texture that
	// is not this pass's target.
	const GLuint prior = coarsest ? flow_[ 0 ].GetTextureHandle() : flow_[ level + 1 ].GetTextureHandle();
	const GLuint current = field ? maskField : signal_[ level ][ signalIndex_ ].GetTextureHandle();
	const GLuint previous = field ? previousSignal : current;

	fx::DrawPass( gradient_[ level ], gradientProgram_, quad,
	              { { "curTex", current, 0 }, { "prevTex", previous, 1 }, { "priorTex", prior, 2 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              if( field )
		              {
			              program.Set( "curWeights", 0.0f, 0.75f, 0.0f, 0.25f );
			              program.Set( "prevWeights", 0.0f, 0.0f, 0.75f, 0.25f );
		              }
		              else
		              {
			              program.Set( "curWeights", 1.0f, 0.0f, 0.0f, 0.0f );
			              program.Set( "prevWeights", 0.0f, 1.0f, 0.0f, 0.0f );
		              }
		              program.Set( "texel", texelX, texelY );
		              program.Set( "dt", dt );
		              program.Set( "usePrior", coarsest ? 0.0f : 1.0f );
	              } );
	fx::DrawPass( flow_[ level ], solveProgram_, quad, { { "gradTex", gradient_[ level ].GetTextureHandle(), 0 }, { "priorTex", prior, 1 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "texel", texelX, texelY );
		              program.Set( "dt", dt );
		              program.Set( "usePrior", coarsest ? 0.0f : 1.0f );
		              program.Set( "finest", field ? 1.0f : 0.0f );
	              } );
}

void BodyFlow::ReleaseTargets()
{
	for( int level = 0; level < kLevels; ++level )
	{
		signal_[ level ][ 0 ].Release();
		signal_[ level ][ 1 ].Release();
		gradient_[ level ].Release();
		flow_[ level ].Release();
	}
	size_ = FieldSize{ 0, 0 };
}

void BodyFlow::Clean()
{
	ReleaseTargets();
	levelProgram_.FreeGLResources();
	gradientProgram_.FreeGLResources();
	solveProgram_.FreeGLResources();
	signalIndex_ = 0;
}
} // namespace fields
