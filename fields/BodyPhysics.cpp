#include "fields/BodyPhysics.h"

#include "GlslSources.h"
#include "fields/HostValue.h"
#include "ffgl/FFGLScoped.h"
#include "fx/PassDraw.h"

namespace fields
{
namespace
{
// The inertia low-pass's fragment text under its established name.
const char* const kInertiaFS = kGlsl_inertia_lowpass;
} // namespace

bool BodyPhysics::BuildPhysicsProgram()
{
	return physicsProgram_.Compile( kGlsl_quad_vertex, kGlsl_physics ) && flow_.BuildPrograms();
}

bool BodyPhysics::BuildInertiaProgram()
{
	return inertiaProgram_.Compile( kGlsl_quad_vertex, kInertiaFS );
}

bool BodyPhysics::EnsureTargets( FieldSize size, bool genericInertia )
{
	const bool complete = physicsField_[ 0 ].IsValid() && physicsField_[ 1 ].IsValid() && velocity_[ 0 ].IsValid() &&
	                      velocity_[ 1 ].IsValid() && inertiaField_.IsValid() == genericInertia;
	if( size == size_ && complete && flow_.EnsureTargets( size ) )
		return true;
	ReleaseTargets();
	bool created = true;
	for( int i = 0; i < 2 && created; ++i )
	{
		created = physicsField_[ i ].Create( size.width, size.height, GL_RGBA16F ) &&
		          velocity_[ i ].Create( size.width, size.height, GL_RGBA16F );
	}
	if( created && genericInertia )
		created = inertiaField_.Create( size.width, size.height, GL_RGBA16F );
	if( created )
		created = flow_.EnsureTargets( size );
	if( created )
		created = CreateStepFramebuffers();
	if( !created )
	{
		ReleaseTargets();
		return false;
	}
	// Both pairs start at rest; the inertia field is written before it is ever read.
	for( int i = 0; i < 2; ++i )
	{
		physicsField_[ i ].Clear();
		velocity_[ i ].Clear();
	}
	size_ = size;
	warmUp_ = kWarmUpFrames;
	lastTime_ = -1.0;
	return true;
}

void BodyPhysics::Step( double hostTime, GLuint maskField, FieldSize size, float inertia, bool largeOutput, float viewportAspectYX,
                        const ffglex::FFGLScreenQuad& quad )
{
	const float dt = PhysicsTimeStep( lastTime_, hostTime );
	lastTime_ = hostTime;
	timeStep_ = dt;
	if( !physicsField_[ 0 ].IsValid() || !physicsProgram_.IsReady() || size.width <= 0 || size.height <= 0 )
		return;

	// The spring's drive is 3 x Inertia x acceleration: past the parameter's range a host
	// value could push the spring velocity beyond what a half float holds.
	const float drive = ClampedOr( inertia, 0.0f, 2.0f, 0.0f );
	const float warm = warmUp_ <= 0 ? 1.0f : 0.0f;
	const float texelX = 1.0f / static_cast< float >( size.width );
	const float texelY = 1.0f / static_cast< float >( size.height );
	const GLuint physicsIn = physicsField_[ index_ ].GetTextureHandle();
	// Stage 1 reads this same velocity target, not the one stage 0 is about to write.
	const GLuint velocityIn = velocity_[ index_ ].GetTextureHandle();
	const int older = 1 - index_;

	// The newest velocity target holds the previous frame's signal.
	flow_.Run( maskField, velocityIn, dt, quad );
	fx::DrawPass( stepFramebuffers_[ older ], size_.width, size_.height, physicsProgram_, quad,
	              { { "fieldTex", maskField, 0 }, { "physTex", physicsIn, 1 }, { "physVTex", velocityIn, 2 }, { "flowTex", FlowField(), 3 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "fieldTexel", texelX, texelY );
		              program.Set( "dt", dt );
		              program.Set( "warm", warm );
		              program.Set( "inertia", drive );
	              } );
	index_ = older;
	if( warmUp_ > 0 )
		--warmUp_;

	if( largeOutput && inertia > 0.0f && inertiaField_.IsValid() && inertiaProgram_.IsReady() )
	{
		const float aspectYX = ClampedOr( viewportAspectYX, 1e-4f, 1e4f, 1.0f );
		fx::DrawPass( inertiaField_, inertiaProgram_, quad, { { "physTex", NewestPhysicsField(), 0 } },
		              [&]( ffglex::FFGLShader& program ) { program.Set( "aspYX", aspectYX ); } );
	}
}

bool BodyPhysics::CreateStepFramebuffers()
{
	glGenFramebuffers( 2, stepFramebuffers_ );
	for( int older = 0; older < 2; ++older )
	{
		if( !stepFramebuffers_[ older ] )
			return false;
		ffglex::ScopedFBOBinding binding( stepFramebuffers_[ older ] );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, velocity_[ older ].GetTextureHandle(), 0 );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, physicsField_[ older ].GetTextureHandle(), 0 );
		// The draw buffers belong to the framebuffer object, not to the context: set once.
		const GLenum outputs[ 2 ] = { GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1 };
		glDrawBuffers( 2, outputs );
		if( glCheckFramebufferStatus( GL_FRAMEBUFFER ) != GL_FRAMEBUFFER_COMPLETE )
			return false;
	}
	return true;
}

void BodyPhysics::ReleaseTargets()
{
	for( GLuint& framebuffer : stepFramebuffers_ )
	{
		if( framebuffer )
			glDeleteFramebuffers( 1, &framebuffer );
		framebuffer = 0;
	}
	for( int i = 0; i < 2; ++i )
	{
		physicsField_[ i ].Release();
		velocity_[ i ].Release();
	}
	inertiaField_.Release();
	flow_.ReleaseTargets();
	size_ = FieldSize{ 0, 0 };
}

void BodyPhysics::Clean()
{
	ReleaseTargets();
	flow_.Clean();
	physicsProgram_.FreeGLResources();
	inertiaProgram_.FreeGLResources();
	index_ = 0;
	warmUp_ = 0;
	lastTime_ = -1.0;
	timeStep_ = 1.0f / 60.0f;
}
} // namespace fields
