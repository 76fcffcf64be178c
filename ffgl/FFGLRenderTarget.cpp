/*
 * Builds a render target as one texture plus a framebuffer with that texture as its only
 * attachment, and undoes the texture when the framebuffer is incomplete.
 */
#include "ffgl/FFGLRenderTarget.h"

namespace ffglex
{
bool RenderTarget::Create( int width, int height, GLenum internalFormat, TextureSampling sampling, const char* label )
{
	return CreateWithStatus( width, height, internalFormat, sampling, label ) == FramebufferStatus::kComplete;
}

FramebufferStatus RenderTarget::CreateWithStatus( int width, int height, GLenum internalFormat, TextureSampling sampling,
                                                  const char* label )
{
	// If anything is already held, creation refuses rather than replacing it.
	if( texture_.IsValid() || framebuffer_.IsValid() )
		return FramebufferStatus::kAlreadyCreated;
	if( !texture_.Create( width, height, internalFormat, sampling ) )
		return FramebufferStatus::kNoObject;
	const FramebufferStatus status = framebuffer_.Create( { &texture_ }, label );
	// Released here so that a failed creation leaves nothing held.
	if( status != FramebufferStatus::kComplete )
		texture_.Release();
	return status;
}

void RenderTarget::Release()
{
	framebuffer_.Release();
	texture_.Release();
}
} // namespace ffglex
