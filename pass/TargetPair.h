// The double-buffered target of a temporal pass: two targets of one size, an index naming
// the newest. A pass reads the newest and writes the older one, then the pair swaps. Both
// are cleared at creation, so no pass ever reads undefined memory; the warm-up counts the
// passes until both have been written (a temporal pass blends with the stored frame only
// after that, so a cleared start never shows as a fade-in or a change).
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "pass/FrameContext.h"

#include <GL/glew.h>

namespace pass
{
// `Target` has Release(), IsValid() and Clear() (the kit's render target, or a framebuffer
// with its textures).
template< typename Target >
class TargetPair
{
public:
	static const int kWarmUpFrames = 2;

	// Both targets by `create( target )`, then cleared; the warm-up starts again. All or
	// nothing: on failure nothing is left.
	template< typename CreateOne >
	bool Create( CreateOne&& create )
	{
		Release();
		if( !create( targets_[ 0 ] ) || !create( targets_[ 1 ] ) )
		{
			Release();
			return false;
		}
		targets_[ 0 ].Clear();
		targets_[ 1 ].Clear();
		return true;
	}
	// Both targets as the kit's render targets of `size` and `format`, linear and clamped.
	bool Create( Size size, GLenum format, const char* label )
	{
		return Create( [&]( ffglex::RenderTarget& target ) { return target.Create( size.width, size.height, format, {}, label ); } );
	}
	void Release()
	{
		targets_[ 0 ].Release();
		targets_[ 1 ].Release();
		index_ = 0;
		warmUp_ = kWarmUpFrames;
	}

	bool IsValid() const { return targets_[ 0 ].IsValid(); }
	// Both targets back to (0, 0, 0, 0); the index and the warm-up stay.
	void Clear() const
	{
		targets_[ 0 ].Clear();
		targets_[ 1 ].Clear();
	}
	const Target& Newest() const { return targets_[ index_ ]; }
	// What the next pass writes: the frame before the newest.
	const Target& Older() const { return targets_[ 1 - index_ ]; }
	// A pass wrote the older target: it is the newest now.
	void Swap()
	{
		index_ = 1 - index_;
		if( warmUp_ > 0 )
			--warmUp_;
	}

	// Both targets hold frames a pass wrote.
	bool Warm() const { return warmUp_ <= 0; }
	// The `warm` uniform of the temporal passes: 0 while the older target may be the cleared
	// start.
	float WarmFactor() const { return Warm() ? 1.0f : 0.0f; }
	int WarmUp() const { return warmUp_; }
	// The stored frames no longer belong to the picture (a pass starts again after frames
	// without it): blend with them only after two fresh ones.
	void RestartWarmUp() { warmUp_ = kWarmUpFrames; }

private:
	Target targets_[ 2 ];
	int index_ = 0;
	int warmUp_ = kWarmUpFrames;
};

using FramebufferPair = TargetPair< ffglex::RenderTarget >;
} // namespace pass
