// The sizes of the memory passes' targets (echo ring, state pair, pre target), worked out
// from the frame's sizes and the effect's settings. Pure, so every rule can be checked as a
// table without a context.
#pragma once

#include "pass/FrameContext.h"

namespace fx
{
// Echo and state textures never exceed the pixels of 1920 x 1080, whatever the output.
const long long kMemoryPixelCap = 1920LL * 1080LL;
// The pre texture's default budget, the pixels of 1440 x 720, and the smallest budget an
// effect can ask for.
const long long kDefaultPreBudget = 1036800;
const long long kMinimumPreBudget = 4096;

// `size` shrunk to at most `budget` pixels: both sides times 1 / sqrt( pixels / budget ),
// cut towards zero, at least 8. A size within the budget comes back unchanged.
pass::Size CapPixels( pass::Size size, long long budget );

// ( max( 8, R( width * scale ) ), max( 8, R( height * scale ) ) ) capped at `cap` pixels,
// R rounding the single-precision product to the nearest integer, halves away from zero.
pass::Size ScaledMemorySize( int width, int height, float scale, long long cap );

struct PreSettings
{
	float scale = 0.5f;
	long long budget = kDefaultPreBudget;
	// A width above 0 replaces the computed size by fixedWidth x fixedHeight.
	int fixedWidth = 0;
	int fixedHeight = 0;
};

// The pre texture for a working size: `scale` of the working height, but never fewer than
// 720 rows while the working height (`unclampedHeight`, before the 16-pixel floor) has more,
// and the whole working size when it has 720 or fewer; then capped at the budget.
pass::Size PreSize( pass::Size working, int unclampedHeight, const PreSettings& settings );
} // namespace fx
