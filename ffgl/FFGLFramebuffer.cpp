/*
 * Implements the Framebuffer holder: Create builds an owned framebuffer object from same-sized
 * textures, checks completeness, and records the context and a full-size viewport. Wrap adopts
 * someone else's name and viewport, and Release and the move operations return the object to
 * empty. kind_ decides what Release may delete and what Clear touches. The owner must call Release
 * before destruction, which the destructor asserts.
 */
#include "ffgl/FFGLFramebuffer.h"

#include "ffgl/FFGLScoped.h"
#include "platform/Platform.h"

#include <cassert>
#include <cstdio>

namespace ffglex
{
// Maps a glCheckFramebufferStatus result to a short text for log messages; any value not listed,
// zero included, gives "unknown status".
const char* FramebufferStatusName( GLenum status )
{
	switch( status )
	{
	case GL_FRAMEBUFFER_COMPLETE:
		return "complete";
	case GL_FRAMEBUFFER_UNDEFINED:
		return "undefined";
	case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
		return "incomplete attachment";
	case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
		return "missing attachment";
	case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
		return "incomplete draw buffer";
	case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
		return "incomplete read buffer";
	case GL_FRAMEBUFFER_UNSUPPORTED:
		return "unsupported";
	case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
		return "incomplete multisample";
	case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
		return "incomplete layer targets";
	default:
		return "unknown status";
	}
}

Framebuffer::~Framebuffer()
{
	// A live name here would leak in the host's context: every owner releases explicitly.
	assert( kind_ != Kind::kOwned );
}

Framebuffer::Framebuffer( Framebuffer&& other ) noexcept
{
	// The members start at their defaults, so MoveFrom only copies and then empties the source,
	// which keeps the source's destructor assert from firing.
	MoveFrom( other );
}

Framebuffer& Framebuffer::operator=( Framebuffer&& other ) noexcept
{
	if( this != &other )
	{
		// Releasing first means an owned name this object held is deleted (when its context is
		// current) rather than overwritten and lost.
		Release();
		MoveFrom( other );
	}
	return *this;
}

void Framebuffer::MoveFrom( Framebuffer& other )
{
	kind_ = other.kind_;
	framebuffer_ = other.framebuffer_;
	context_ = other.context_;
	colorCount_ = other.colorCount_;
	for( int i = 0; i < 4; ++i )
		viewport_[ i ] = other.viewport_[ i ];
	other.kind_ = Kind::kEmpty;
	other.framebuffer_ = 0;
	other.context_.Forget();
	other.colorCount_ = 0;
	for( GLint& value : other.viewport_ )
		value = 0;
}

FramebufferStatus Framebuffer::Create( std::initializer_list< const Texture2D* > colors, const char* label )
{
	return Create( colors.begin(), static_cast< int >( colors.size() ), label );
}

FramebufferStatus Framebuffer::Create( const Texture2D* const* colors, int count, const char* label )
{
	// Create never replaces an existing framebuffer; the caller must Release first.
	if( kind_ != Kind::kEmpty )
		return FramebufferStatus::kAlreadyCreated;
	// Rejecting counts above kMaxColorAttachments keeps the writes into drawBuffers below in
	// bounds.
	if( !colors || count <= 0 || count > kMaxColorAttachments )
		return FramebufferStatus::kNoObject;
	for( int i = 0; i < count; ++i )
	{
		// Every texture is compared with the first, so a 512x512 and a 512x256 target fail here
		// before any GL name is made.
		if( !colors[ i ] || !colors[ i ]->IsValid() || colors[ i ]->GetWidth() != colors[ 0 ]->GetWidth() ||
		    colors[ i ]->GetHeight() != colors[ 0 ]->GetHeight() )
			return FramebufferStatus::kNoObject;
	}

	glGenFramebuffers( 1, &framebuffer_ );
	if( !framebuffer_ )
		return FramebufferStatus::kNoObject;
	GLenum status = 0;
	{
		ScopedFBOBinding binding( framebuffer_ );
		GLenum drawBuffers[ kMaxColorAttachments ] = {};
		for( int i = 0; i < count; ++i )
		{
			// Attachment i is GL_COLOR_ATTACHMENT0 + i, so three textures give draw buffers 0, 1
			// and 2 in order.
			drawBuffers[ i ] = GL_COLOR_ATTACHMENT0 + static_cast< GLenum >( i );
			glFramebufferTexture2D( GL_FRAMEBUFFER, drawBuffers[ i ], GL_TEXTURE_2D, colors[ i ]->GetGLID(), 0 );
		}
		// The draw buffers belong to the framebuffer object, not to the context: set once.
		glDrawBuffers( count, drawBuffers );
		status = glCheckFramebufferStatus( GL_FRAMEBUFFER );
	}
	if( status != GL_FRAMEBUFFER_COMPLETE )
	{
		char message[ 160 ];
		std::snprintf( message, sizeof( message ), "%s%sframebuffer %dx%d with %d colour target(s): %s", label ? label : "",
		               label ? ": " : "", colors[ 0 ]->GetWidth(), colors[ 0 ]->GetHeight(), count, FramebufferStatusName( status ) );
		platform::DebugMessage( message );
		// On failure the name is deleted and kind_ stays kEmpty, so nothing is left behind.
		glDeleteFramebuffers( 1, &framebuffer_ );
		framebuffer_ = 0;
		return FramebufferStatus::kIncomplete;
	}
	kind_ = Kind::kOwned;
	// The context is remembered only once the framebuffer is complete, so Release deletes the name
	// only while this same context is current.
	context_.Remember();
	colorCount_ = count;
	viewport_[ 0 ] = 0;
	viewport_[ 1 ] = 0;
	viewport_[ 2 ] = colors[ 0 ]->GetWidth();
	viewport_[ 3 ] = colors[ 0 ]->GetHeight();
	return FramebufferStatus::kComplete;
}

void Framebuffer::Wrap( GLuint framebuffer, const GLint viewport[ 4 ] )
{
	Release();
	kind_ = Kind::kWrapped;
	framebuffer_ = framebuffer;
	colorCount_ = 0;
	for( int i = 0; i < 4; ++i )
		viewport_[ i ] = viewport[ i ];
}

void Framebuffer::Release()
{
	if( kind_ == Kind::kOwned && framebuffer_ && context_.IsCurrent() )
		glDeleteFramebuffers( 1, &framebuffer_ );
	kind_ = Kind::kEmpty;
	framebuffer_ = 0;
	context_.Forget();
	colorCount_ = 0;
	for( GLint& value : viewport_ )
		value = 0;
}

void Framebuffer::Clear() const
{
	// Wrapped and empty framebuffers are left untouched.
	if( kind_ != Kind::kOwned )
		return;
	ScopedFBOBinding binding( framebuffer_ );
	ScopedViewport viewport( viewport_[ 0 ], viewport_[ 1 ], viewport_[ 2 ], viewport_[ 3 ] );
	GLfloat previousClear[ 4 ] = {};
	// The host's clear colour is read before the clear so it can be put back afterwards.
	glGetFloatv( GL_COLOR_CLEAR_VALUE, previousClear );
	glClearColor( 0.0f, 0.0f, 0.0f, 0.0f );
	glClear( GL_COLOR_BUFFER_BIT );
	glClearColor( previousClear[ 0 ], previousClear[ 1 ], previousClear[ 2 ], previousClear[ 3 ] );
}
} // namespace ffglex
