// A quick performer as a host sees it, through plugMain only: the built-in dancer at six
// times its pace (its glide crosses about 17 pixels a frame at 960 x 540, its hands about
// 33), default parameters. The spring lets the board lag behind the body, so near the body
// the board moves more than it would with Inertia 0; but between 60 and 120 pixels outside
// the subject, where the input is the still stage and a smooth lag no longer reaches, the
// board must stay as steady as without any inertia. A body velocity that turns to noise
// for fast motion shakes exactly that ring.
#include "host/BoardSteadiness.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

using BodyMotionTest = support::GLPluginTest;

TEST_F( BodyMotionTest, BoardAroundAFastDancerStaysAsSteadyAsWithoutInertia )
{
	// 960 x 540 as the demo renders it: the field is 480 x 270, so the ring lies 30 to 60
	// field texels out, beyond the inertia low-pass's reach (0.04 picture heights, 22
	// pixels) around any displacement the body's own springs hold. At six times the pace a
	// cycle of the choreography takes 16 frames: frames 9 to 24 hold a glide each way, the
	// stops and the arm swings.
	host::SteadinessRun run;
	run.speed = 6.0f;
	run.frames = 25;
	run.skipFrames = 8;
	host::Steadiness withInertia;
	host::Steadiness without;
	std::string error;
	ASSERT_TRUE( host::MeasureSteadiness( Plugin(), run, &withInertia, &error ) ) << error;
	run.inertia = 0.0f;
	ASSERT_TRUE( host::MeasureSteadiness( Plugin(), run, &without, &error ) ) << error;

	// With Inertia 0 the ring changes only with the wave and the light band (about 0.4 of
	// 255); a board shaken by the spring changes several times as much.
	ASSERT_GT( without.ringChange, 0.05 ) << "the ring must hold some of the board";
	EXPECT_LT( withInertia.ringChange, 1.5 * without.ringChange ) << "Inertia 0: " << without.ringChange;
	// The far background is the same picture in both runs.
	EXPECT_NEAR( withInertia.farChange, without.farChange, 0.05 * without.farChange + 0.02 );
}
} // namespace
