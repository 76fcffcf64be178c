// A render target: one colour texture (linear filtering, clamp to edge unless asked
// otherwise) and its own framebuffer, no depth. Creation is all or nothing; GL names are
// released explicitly. The texture is read through GetTextureHandle, the framebuffer
// drawn into through GetFramebuffer.
#pragma once

#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLTexture.h"

#include <GL/glew.h>

namespace ffglex
{
class RenderTarget
{
public:
	RenderTarget() = default;
	~RenderTarget() = default;
	RenderTarget( const RenderTarget& ) = delete;
	RenderTarget& operator=( const RenderTarget& ) = delete;
	RenderTarget( RenderTarget&& other ) noexcept = default;
	// Releases what this object held first (each member does).
	RenderTarget& operator=( RenderTarget&& other ) noexcept = default;

	// Fails when the object already holds a target or the framebuffer is not complete (then
	// nothing is left). `label` names the target in the log.
	bool Create( int width, int height, GLenum internalFormat, TextureSampling sampling = TextureSampling(),
	             const char* label = nullptr );
	FramebufferStatus CreateWithStatus( int width, int height, GLenum internalFormat,
	                                    TextureSampling sampling = TextureSampling(), const char* label = nullptr );
	void Release();

	// Clears the target to (0,0,0,0); restores the framebuffers and the viewport afterwards.
	void Clear() const { framebuffer_.Clear(); }

	bool IsValid() const { return framebuffer_.IsValid(); }
	GLuint GetTextureHandle() const { return texture_.GetGLID(); }
	int GetWidth() const { return texture_.GetWidth(); }
	int GetHeight() const { return texture_.GetHeight(); }
	GLenum GetInternalFormat() const { return texture_.GetInternalFormat(); }
	const Texture2D& GetTexture() const { return texture_; }
	const Framebuffer& GetFramebuffer() const { return framebuffer_; }

private:
	Texture2D texture_;
	Framebuffer framebuffer_;
};
} // namespace ffglex
