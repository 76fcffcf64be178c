// The one failure contract of the memory passes' targets (echo ring, state pair, pre
// target): made again only for a new size or when missing; a creation that fails leaves
// nothing and the size 0 x 0, so the pass neither draws nor binds, the frame goes on and the
// next frame tries again.
#pragma once

#include "pass/FrameContext.h"

namespace fx
{
// The targets at `wanted`: `valid` says whether the ones held are whole, `release()` lets
// every one go, `create( wanted )` makes them all (false when any failed). `size` is the
// size held, 0 x 0 after a failure. Answers whether the targets were created this frame.
template< typename Release, typename Create >
bool EnsureMemoryTargets( pass::Size wanted, bool valid, pass::Size& size, Release&& release, Create&& create )
{
	if( wanted == size && valid )
		return false;
	release();
	size = pass::Size{};
	if( !create( wanted ) )
	{
		release();
		return false;
	}
	size = wanted;
	return true;
}
} // namespace fx
