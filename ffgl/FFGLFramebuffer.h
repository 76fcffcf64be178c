// A framebuffer object: either our own, with up to four colour attachments (textures owned
// elsewhere), or a wrapped name we do not own, such as the host's framebuffer with its
// viewport, which is never deleted. Creation reports a typed completeness status.
#pragma once

#include "ffgl/FFGLNameContext.h"
#include "ffgl/FFGLTexture.h"

#include <GL/glew.h>

#include <initializer_list>

namespace ffglex
{
enum class FramebufferStatus
{
	kComplete,
	kAlreadyCreated,
	kNoObject,
	kIncomplete,
};

const char* FramebufferStatusName( GLenum status );

class Framebuffer
{
public:
	static const int kMaxColorAttachments = 4;

	Framebuffer() = default;
	~Framebuffer();
	Framebuffer( const Framebuffer& ) = delete;
	Framebuffer& operator=( const Framebuffer& ) = delete;
	Framebuffer( Framebuffer&& other ) noexcept;
	// Releases what this object held first.
	Framebuffer& operator=( Framebuffer&& other ) noexcept;

	// Our own framebuffer drawing into `colors` (colour attachment i = colors[ i ], all of
	// one size, every one of them a draw buffer). On any status but kComplete nothing is
	// left and the status's GL name is logged, prefixed by `label` when given.
	FramebufferStatus Create( std::initializer_list< const Texture2D* > colors, const char* label = nullptr );
	FramebufferStatus Create( const Texture2D* const* colors, int count, const char* label = nullptr );

	// Refers to a framebuffer that someone else owns (0 is the default framebuffer), drawn
	// at `viewport` (x, y, width, height). Release() forgets it without deleting it.
	void Wrap( GLuint framebuffer, const GLint viewport[ 4 ] );

	void Release();

	// Clears every draw buffer of our own framebuffer to (0, 0, 0, 0) (a wrapped one is
	// left alone: the host decides what its picture starts from); restores the bindings, the
	// viewport and the clear colour.
	void Clear() const;

	bool IsValid() const { return kind_ != Kind::kEmpty; }
	bool IsOwned() const { return kind_ == Kind::kOwned; }
	GLuint GetGLID() const { return framebuffer_; }
	int GetColorCount() const { return colorCount_; }
	// (x, y, width, height): the whole attachment for our own, the given one for a wrapped.
	const GLint* GetViewport() const { return viewport_; }
	int GetWidth() const { return viewport_[ 2 ]; }
	int GetHeight() const { return viewport_[ 3 ]; }

private:
	enum class Kind
	{
		kEmpty,
		kOwned,
		kWrapped,
	};

	void MoveFrom( Framebuffer& other );

	Kind kind_ = Kind::kEmpty;
	GLuint framebuffer_ = 0;
	// Our own framebuffer's context: deleted only there.
	NameContext context_;
	int colorCount_ = 0;
	GLint viewport_[ 4 ] = {};
};
} // namespace ffglex
