// The memory passes' rules without GL: the echo ring's schedule (when it captures, which
// slots, in which order they are bound, how old they are), the state memory's clock and the
// sizes of the echo, state and pre textures.
#include "ffgl/FFGLParams.h"
#include "fx/EchoHistory.h"
#include "fx/MemorySizes.h"
#include "fx/StateMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace pass
{
inline void PrintTo( const Size& size, std::ostream* stream )
{
	*stream << size.width << "x" << size.height;
}
} // namespace pass

namespace
{
using Capture = fx::EchoSchedule::Capture;

const double kStart = 1000.0;
const double kFrame = 1.0 / 60.0;

std::vector< int > CaptureFrames( fx::EchoSchedule& schedule, int frames, int count, float interval, std::vector< int >* slots )
{
	std::vector< int > captured;
	for( int frame = 0; frame < frames; ++frame )
	{
		const fx::EchoSchedule::Plan plan = schedule.Advance( kStart + frame * kFrame, interval, count, frame == 0 );
		if( plan.capture == Capture::kNone )
			continue;
		captured.push_back( frame );
		if( slots )
			slots->push_back( plan.capture == Capture::kEverySlot ? -1 : plan.slot );
	}
	return captured;
}

// Three slots every 0.1 s at 60 frames a second: the first frame fills every slot, then one
// slot every sixth frame, the slots taking turns.
TEST( EchoSchedule, CapturesEverySixthFrameAndRotatesTheSlots )
{
	fx::EchoSchedule schedule;
	std::vector< int > slots;
	const std::vector< int > frames = CaptureFrames( schedule, 31, 3, 0.1f, &slots );
	EXPECT_EQ( frames, ( std::vector< int >{ 0, 6, 12, 18, 24, 30 } ) );
	EXPECT_EQ( slots, ( std::vector< int >{ -1, 0, 1, 2, 0, 1 } ) );
	EXPECT_EQ( schedule.WriteIndex(), 2 );
}

// After the captures of frames 6, 12 and 18 (slots 0, 1, 2), echoTex0 is frame 18, echoTex1
// frame 12, echoTex2 frame 6, and echoTex3 repeats the oldest; ages count from each slot's
// capture. With fewer slots the oldest repeats sooner; with one, every sampler shows it.
TEST( EchoSchedule, BindsNewestFirstAndRepeatsTheOldest )
{
	fx::EchoSchedule schedule;
	CaptureFrames( schedule, 19, 3, 0.1f, nullptr );
	const double now = kStart + 20 * kFrame;
	const int expectedSlots[ 4 ] = { 2, 1, 0, 0 };
	const double capturedAt[ 4 ] = { 18, 12, 6, 6 };
	for( int i = 0; i < 4; ++i )
	{
		EXPECT_EQ( schedule.BoundSlot( i, 3 ), expectedSlots[ i ] ) << "echoTex" << i;
		EXPECT_NEAR( schedule.Age( schedule.BoundSlot( i, 3 ), now ), ( 20 - capturedAt[ i ] ) * kFrame, 1e-6 ) << "echoTex" << i;
	}

	fx::EchoSchedule two;
	CaptureFrames( two, 7, 2, 0.1f, nullptr ); // frame 0 fills both, frame 6 writes slot 0
	EXPECT_EQ( two.BoundSlot( 0, 2 ), 0 );
	EXPECT_EQ( two.BoundSlot( 1, 2 ), 1 );
	EXPECT_EQ( two.BoundSlot( 3, 2 ), 1 );

	fx::EchoSchedule one;
	CaptureFrames( one, 13, 1, 0.1f, nullptr );
	for( int i = 0; i < 4; ++i )
		EXPECT_EQ( one.BoundSlot( i, 1 ), 0 );
}

// What makes the ring start again: every slot takes the frame and the write index returns
// to 0. A clock that goes back by any amount, a pause over 1.5 s and a new ring do; a pause
// up to 1.5 s is an ordinary capture.
TEST( EchoSchedule, ClockJumpsAndPausesRefillEverySlot )
{
	struct Case
	{
		const char* name;
		double step;     // host time from the last capture to the next frame
		bool ringCreated;
		Capture expected;
	};
	const Case cases[] = {
		{ "back a millisecond", -0.001, false, Capture::kEverySlot },
		{ "back an hour", -3600.0, false, Capture::kEverySlot },
		{ "pause of 1.4 s", 1.4, false, Capture::kOneSlot },
		{ "pause of 1.6 s", 1.6, false, Capture::kEverySlot },
		{ "ring created", kFrame * 7, true, Capture::kEverySlot },
		{ "interval not reached", kFrame * 5, false, Capture::kNone },
	};
	for( const Case& c : cases )
	{
		fx::EchoSchedule schedule;
		CaptureFrames( schedule, 13, 3, 0.1f, nullptr ); // write index 2 after frames 6 and 12
		ASSERT_EQ( schedule.WriteIndex(), 2 );
		const double last = schedule.LastCapture();
		const fx::EchoSchedule::Plan plan = schedule.Advance( last + c.step, 0.1f, 3, c.ringCreated );
		EXPECT_EQ( plan.capture, c.expected ) << c.name;
		if( c.expected == Capture::kEverySlot )
		{
			EXPECT_EQ( schedule.WriteIndex(), 0 ) << c.name;
			for( int slot = 0; slot < 3; ++slot )
				EXPECT_EQ( schedule.Age( slot, last + c.step ), 0.0f ) << c.name << ", slot " << slot;
		}
	}
}

// A host clock that is not a number holds the ring (nothing is captured, ages read 0) unless
// the ring is new, which must not be shown undefined; the next finite time starts afresh.
TEST( EchoSchedule, AClockThatIsNotFiniteHolds )
{
	const double nan = std::numeric_limits< double >::quiet_NaN();
	fx::EchoSchedule schedule;
	CaptureFrames( schedule, 7, 3, 0.1f, nullptr );
	EXPECT_EQ( schedule.Advance( nan, 0.1f, 3, false ).capture, Capture::kNone );
	EXPECT_EQ( schedule.Age( 0, nan ), 0.0f );
	EXPECT_EQ( schedule.Advance( std::numeric_limits< double >::infinity(), 0.1f, 3, false ).capture, Capture::kNone );
	EXPECT_EQ( schedule.Advance( nan, 0.1f, 3, true ).capture, Capture::kEverySlot );
	EXPECT_EQ( schedule.Advance( kStart, 0.1f, 3, false ).capture, Capture::kEverySlot );
}

// The interval: the effect's "Delay" parameter when it has one, at least 0.02 s.
TEST( EchoSchedule, DelayParameterSetsTheInterval )
{
	EXPECT_EQ( fx::EchoInterval( nullptr, 0.25f ), 0.25f );
	auto delay = ffglqs::ParamRange::Create( "Delay", 0.1f, { 0.0f, 1.0f } );
	const float cases[][ 2 ] = { { 0.0f, 0.02f }, { 0.02f, 0.02f }, { -4.0f, 0.02f }, { 0.5f, 0.5f },
		                         { std::numeric_limits< float >::quiet_NaN(), 0.02f } };
	for( const auto& c : cases )
	{
		delay->SetValue( c[ 0 ] );
		EXPECT_EQ( fx::EchoInterval( delay.get(), 0.25f ), c[ 1 ] ) << "Delay " << c[ 0 ];
	}
}

// stateDt and the resets of the state memory, frame after frame.
TEST( StateClock, StepsAndResets )
{
	struct Step
	{
		const char* name;
		double now;
		bool created;
		bool reset;
		float dt;
	};
	const float kReset = 1.0f / 60.0f;
	const Step steps[] = {
		{ "first frame", 10.0, true, true, kReset },
		{ "1/30 s later", 10.0 + 1.0 / 30.0, false, false, 1.0f / 30.0f },
		{ "2 ms later: at least 1/240", 10.0 + 1.0 / 30.0 + 0.002, false, false, 1.0f / 240.0f },
		{ "0.5 s later: at most 1/15", 10.5 + 1.0 / 30.0 + 0.002, false, false, 1.0f / 15.0f },
		{ "0.99 s later: not yet a pause", 11.49 + 1.0 / 30.0 + 0.002, false, false, 1.0f / 15.0f },
		{ "pause of 2 s", 13.6, false, true, kReset },
		{ "clock back", 13.0, false, true, kReset },
		{ "new targets", 13.0 + 1.0 / 60.0, true, true, kReset },
		{ "NaN holds", std::numeric_limits< double >::quiet_NaN(), false, false, kReset },
		{ "after NaN", 13.0 + 2.0 / 60.0, false, false, 1.0f / 60.0f },
	};
	fx::StateClock clock;
	for( const Step& step : steps )
	{
		const fx::StateClock::Step result = clock.Advance( step.now, step.created );
		EXPECT_EQ( result.reset, step.reset ) << step.name;
		EXPECT_NEAR( result.dt, step.dt, 1e-6f ) << step.name;
		EXPECT_EQ( clock.Dt(), result.dt ) << step.name;
	}
}

// Echo and state textures: a fraction of the host viewport, at least 8 per side, at most
// the pixels of 1920 x 1080.
TEST( MemorySizes, EchoAndStateSizes )
{
	struct Case
	{
		int width;
		int height;
		float scale;
		pass::Size expected;
	};
	const Case cases[] = {
		{ 1920, 1080, 0.5f, { 960, 540 } },
		{ 7680, 4320, 1.0f, { 1920, 1080 } },
		{ 160, 90, 0.5f, { 80, 45 } },
		{ 161, 91, 0.5f, { 81, 46 } }, // 80.5 and 45.5 round away from zero
		{ 10, 6, 0.5f, { 8, 8 } },
		{ 3840, 2160, 1.0f, { 1920, 1080 } },
	};
	for( const Case& c : cases )
		EXPECT_EQ( fx::ScaledMemorySize( c.width, c.height, c.scale, fx::kMemoryPixelCap ), c.expected )
			<< c.width << "x" << c.height << " at " << c.scale;
}

// The pre texture: never fewer than 720 rows while the working height has more, the whole
// working size when it has 720 or fewer, the budget (at least 4096 pixels) as the cap, and
// a fixed size replacing all of that.
TEST( MemorySizes, PreSizes )
{
	struct Case
	{
		const char* name;
		pass::Size working;
		int unclampedHeight;
		fx::PreSettings settings;
		pass::Size expected;
	};
	auto settings = []( float scale, long long budget, int fixedWidth, int fixedHeight ) {
		fx::PreSettings s;
		s.scale = scale;
		s.budget = budget;
		s.fixedWidth = fixedWidth;
		s.fixedHeight = fixedHeight;
		return s;
	};
	const fx::PreSettings standard;
	const Case cases[] = {
		{ "1920x1080: 720 rows", { 1920, 1080 }, 1080, standard, { 1280, 720 } },
		{ "1280x720: full size", { 1280, 720 }, 720, standard, { 1280, 720 } },
		{ "3840x2160: budget cap", { 3840, 2160 }, 2160, standard, { 1357, 763 } },
		{ "3840x2160 at 0.25: 720 rows", { 3840, 2160 }, 2160, settings( 0.25f, fx::kDefaultPreBudget, 0, 0 ), { 1280, 720 } },
		{ "3840x2160, a budget of 16M", { 3840, 2160 }, 2160, settings( 0.5f, 16000000, 0, 0 ), { 1920, 1080 } },
		{ "20x10 at 50%: the 16x16 working size", { 16, 16 }, 5, standard, { 16, 16 } },
		{ "a budget below 4096 counts as 4096", { 1280, 720 }, 720, settings( 0.5f, 100, 0, 0 ), { 85, 48 } },
		{ "fixed size", { 1920, 1080 }, 1080, settings( 0.5f, fx::kDefaultPreBudget, 64, 32 ), { 64, 32 } },
		{ "fixed size beyond the budget", { 1920, 1080 }, 1080, settings( 0.5f, 4096, 2048, 2048 ), { 2048, 2048 } },
	};
	for( const Case& c : cases )
	{
		const pass::Size size = fx::PreSize( c.working, c.unclampedHeight, c.settings );
		EXPECT_EQ( size.width, c.expected.width ) << c.name;
		EXPECT_EQ( size.height, c.expected.height ) << c.name;
	}
}
} // namespace
