// What a frame derives once before its passes: the framework parameters read through their
// one table, the sizes, the visible fraction of the input and the main target wanted.
#include "ffgl/FFGLQuickEffect.h"
#include "fx/BeginFrame.h"
#include "fx/FrameworkParams.h"
#include "fx/MainOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A plugin that declares the framework's parameters and nothing else.
class ParamsOnly : public ffglqs::Effect
{
public:
	explicit ParamsOnly( const fx::FrameworkParamSet& set )
	{
		for( const auto& param : fx::CreateFrameworkParams( set ) )
			AddParam( param );
	}
	FFResult Render( ProcessOpenGLStruct* ) override { return FF_SUCCESS; }
};

// What a host hands BeginFrame for a viewport of width x height, the input filling it
// unless the case says otherwise, the framework's parameters at their defaults.
fx::FrameInputs InputsAt( int width, int height )
{
	fx::FrameInputs start;
	start.hostViewport[ 2 ] = width;
	start.hostViewport[ 3 ] = height;
	start.viewportWidth = unsigned( width );
	start.viewportHeight = unsigned( height );
	start.input = { unsigned( width ), unsigned( height ), unsigned( width ), unsigned( height ), 1 };
	start.settings = fx::DefaultFrameworkSettings( fx::FrameworkParamSet{ true, false, 0 } );
	start.defaults = start.settings;
	return start;
}

// Every float a frame's settings hold, for tests that check a property of all of them.
std::vector< float > SettingValues( const pass::FrameSettings& s )
{
	return { s.motionMode, s.motion, s.motionSens, s.motionDecay, s.studio3D, s.debris, s.collide, s.ground, s.material,
		     s.edgeSmooth, s.inertia, s.scope, s.maskSource, s.lumaKey, s.renderScale };
}

// The parameters the framework declares and the settings a frame reads are one table: a new
// instance reads every declared default, and a value the host sends to any one parameter
// reaches exactly one setting, each parameter its own (for every set of features).
TEST( FrameworkParams, EachParameterReachesOneSettingAndStartsAtItsDefault )
{
	const float kSent = 1234.5f;
	for( const fx::FrameworkParamSet& set : { fx::FrameworkParamSet{ true, true, 0 }, fx::FrameworkParamSet{ false, false, 1 },
	                                          fx::FrameworkParamSet{ true, false, 2 } } )
	{
		SCOPED_TRACE( testing::Message() << set.motion << set.studio3D << set.maskKind );
		const ParamsOnly fresh( set );
		const std::vector< float > defaults = SettingValues( fx::ReadFrameworkParams( fresh, set ) );
		EXPECT_EQ( defaults, SettingValues( fx::DefaultFrameworkSettings( set ) ) );
		const size_t count = fresh.GetParams().size();
		EXPECT_EQ( fx::ReadFrameworkParams( fresh, set ).motionParams, set.motion );
		EXPECT_EQ( fx::ReadFrameworkParams( fresh, set ).studio3DParam, set.studio3D );
		std::vector< int > reachedBy( defaults.size(), -1 );
		for( size_t i = 0; i < count; ++i )
		{
			ParamsOnly plugin( set );
			ffglqs::Param& param = *plugin.GetParams()[ i ];
			SCOPED_TRACE( param.GetName() );
			// An option parameter gets another of its options, a range parameter a value
			// no range holds.
			float sent = kSent;
			if( const auto* option = dynamic_cast< const ffglqs::ParamOption* >( &param ) )
			{
				const float last = float( option->GetOptions().size() - 1 );
				sent = param.GetValue() == last ? 0.0f : last;
			}
			param.SetValue( sent );
			const float held = param.GetValue();
			const std::vector< float > read = SettingValues( fx::ReadFrameworkParams( plugin, set ) );
			int reached = 0;
			for( size_t k = 0; k < read.size(); ++k )
			{
				if( read[ k ] == defaults[ k ] )
					continue;
				++reached;
				EXPECT_EQ( read[ k ], held ) << "setting " << k;
				EXPECT_EQ( reachedBy[ k ], -1 ) << "setting " << k << " is parameter " << reachedBy[ k ] << "'s too";
				reachedBy[ k ] = int( i );
			}
			EXPECT_EQ( reached, 1 );
		}
	}
}

TEST( FrameworkParams, MissingParametersReadTheirFallbacks )
{
	// A plugin without any framework parameter: each reads its default, except "Debris",
	// which then reads 0 (no debris stage for an effect that never offered it).
	class Empty : public ffglqs::Effect
	{
	public:
		FFResult Render( ProcessOpenGLStruct* ) override { return FF_SUCCESS; }
	} empty;
	const pass::FrameSettings settings = fx::ReadFrameworkParams( empty, fx::FrameworkParamSet{ false, false, 2 } );
	EXPECT_EQ( settings.debris, 0.0f );
	EXPECT_EQ( settings.material, 0.0f );
	EXPECT_EQ( settings.renderScale, 0.0f );
	EXPECT_EQ( settings.inertia, 1.0f );
	EXPECT_EQ( settings.scope, 0.0f ) << "a full-frame effect's scope";
	EXPECT_FALSE( settings.motionParams );
	// The mask kind picks the two mask defaults.
	EXPECT_EQ( fx::FrameworkParamDefault( "Mask_Source", 1 ), 1.0f );
	EXPECT_EQ( fx::FrameworkParamDefault( "Scope", 2 ), 0.0f );
	EXPECT_EQ( fx::FrameworkParamDefault( "Scope", 0 ), 1.0f );
}

TEST( BeginFrame, SizesInputFractionAndDerivedSettings )
{
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	struct Case
	{
		const char* what;
		int width;
		int height;
		float renderScale;
		FFGLTextureStruct input;
		float lumaKey;
		float expectScale;
		pass::Size working;
		pass::Size field;
		float maxU;
		float maxV;
		bool large;
		float key;
	};
	const Case cases[] = {
		{ "720p, Auto", 1280, 720, 0.0f, { 1280, 720, 1280, 720, 1 }, 0.3f, 1.0f, { 1280, 720 }, { 480, 270 }, 1.0f, 1.0f, false, 0.3f },
		{ "4K, Auto: large", 3840, 2160, 0.0f, { 3840, 2160, 4096, 2160, 1 }, 0.3f, 1.0f, { 3840, 2160 }, { 480, 270 }, 0.9375f, 1.0f, true, 0.3f },
		{ "1080p, 50%", 1920, 1080, 3.0f, { 960, 540, 1024, 1024, 1 }, kNaN, 0.5f, { 960, 540 }, { 480, 270 }, 0.9375f, 540.0f / 1024.0f, false, 0.12f },
		{ "no allocation reported", 160, 90, 1.0f, { 160, 90, 0, 0, 1 }, 5.0f, 1.0f, { 160, 90 }, { 480, 270 }, 1.0f, 1.0f, false, 2.0f },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		fx::FrameInputs start = InputsAt( c.width, c.height );
		start.input = c.input;
		start.settings.renderScale = c.renderScale;
		start.settings.lumaKey = c.lumaKey;
		start.inertiaLag = true;
		const pass::FrameContext frame = fx::BeginFrame( start );
		EXPECT_FLOAT_EQ( frame.renderScale, c.expectScale );
		EXPECT_EQ( frame.working, c.working );
		EXPECT_EQ( frame.field, c.field );
		EXPECT_FLOAT_EQ( frame.fieldTexel[ 1 ], 1.0f / float( c.field.height ) );
		EXPECT_FLOAT_EQ( frame.maxUV[ 0 ], c.maxU );
		EXPECT_FLOAT_EQ( frame.maxUV[ 1 ], c.maxV );
		EXPECT_EQ( frame.inertiaLowPass, c.large );
		EXPECT_FLOAT_EQ( frame.lumaKey, c.key );
		EXPECT_EQ( frame.maskMode, 0.0f );
	}
}

// Input records a confused host sends. Each reads as the whole allocation being the picture
// (or, with no allocation reported, the visible size being the whole texture): no maxUV of 0
// for the programs to divide by, none above 1 to read past the texture.
TEST( BeginFrame, AnInputRecordThatMakesNoSenseReadsAsTheWholeAllocation )
{
	struct Case
	{
		const char* what;
		FFGLTextureStruct input;
		pass::Size visible;
		pass::Size allocated;
		float maxU;
		float maxV;
	};
	const Case cases[] = {
		{ "truthful, padded", { 160, 90, 256, 128, 1 }, { 160, 90 }, { 256, 128 }, 160.0f / 256.0f, 90.0f / 128.0f },
		{ "Width 0", { 0, 90, 256, 128, 1 }, { 256, 90 }, { 256, 128 }, 1.0f, 90.0f / 128.0f },
		{ "Height 0", { 160, 0, 256, 128, 1 }, { 160, 128 }, { 256, 128 }, 160.0f / 256.0f, 1.0f },
		{ "Width beyond the allocation", { 513, 90, 256, 128, 1 }, { 256, 90 }, { 256, 128 }, 1.0f, 90.0f / 128.0f },
		{ "both beyond, by 0xFFFFFFFF", { 0xFFFFFFFFu, 0xFFFFFFFFu, 256, 128, 1 }, { 256, 128 }, { 256, 128 }, 1.0f, 1.0f },
		{ "no allocation reported", { 160, 90, 0, 0, 1 }, { 160, 90 }, { 160, 90 }, 1.0f, 1.0f },
		{ "no size at all", { 0, 0, 0, 0, 1 }, { 0, 0 }, { 0, 0 }, 1.0f, 1.0f },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		fx::FrameInputs start = InputsAt( 160, 90 );
		start.input = c.input;
		const pass::FrameContext frame = fx::BeginFrame( start );
		EXPECT_EQ( frame.inputVisible, c.visible );
		EXPECT_EQ( frame.inputAllocated, c.allocated );
		EXPECT_FLOAT_EQ( frame.maxUV[ 0 ], c.maxU );
		EXPECT_FLOAT_EQ( frame.maxUV[ 1 ], c.maxV );
	}
}

// The rules several stages and the main program's variants read, decided once: the motion
// detection, the inertial lag and its amount, and the physics step (a first frame, a new
// field size or a clock that stood still starts it at 1/60 s; otherwise the host-time
// difference within 1/240 .. 1/15 s).
TEST( BeginFrame, DecidesMotionInertiaAndTheTimeStepOnce )
{
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	const float kInfinity = std::numeric_limits< float >::infinity();
	const pass::Size kField{ 480, 270 };
	struct Case
	{
		const char* what;
		bool motionParams;
		float motionMode;
		float motion;
		bool lag;
		float inertia;
		fx::FramePast before;
		double hostTime;
		bool motionActive;
		float expectInertia;
		bool inertiaActive;
		float timeStep;
	};
	const Case cases[] = {
		{ "defaults", true, 0.0f, 1.0f, true, 1.0f, { 9.98, kField, 1.0f / 60.0f }, 10.0, false, 1.0f, true, 0.02f },
		{ "motion on", true, 1.0f, 0.5f, true, 1.0f, {}, 10.0, true, 1.0f, true, 1.0f / 60.0f },
		{ "motion at its floor", true, 1.0f, 0.001f, true, 1.0f, {}, 10.0, false, 1.0f, true, 1.0f / 60.0f },
		{ "motion NaN", true, 1.0f, kNaN, true, 1.0f, {}, 10.0, false, 1.0f, true, 1.0f / 60.0f },
		{ "motion mode NaN", true, kNaN, 1.0f, true, 1.0f, {}, 10.0, false, 1.0f, true, 1.0f / 60.0f },
		{ "no motion controls", false, 1.0f, 1.0f, true, 1.0f, {}, 10.0, false, 1.0f, true, 1.0f / 60.0f },
		{ "no inertia", true, 0.0f, 1.0f, true, 0.0f, {}, 10.0, false, 0.0f, false, 1.0f / 60.0f },
		{ "inertia NaN", true, 0.0f, 1.0f, true, kNaN, {}, 10.0, false, 0.0f, false, 1.0f / 60.0f },
		{ "inertia negative", true, 0.0f, 1.0f, true, -1.0f, {}, 10.0, false, 0.0f, false, 1.0f / 60.0f },
		{ "inertia infinite", true, 0.0f, 1.0f, true, kInfinity, {}, 10.0, false, 2.0f, true, 1.0f / 60.0f },
		{ "inertia handled by the effect", true, 0.0f, 1.0f, false, 1.0f, {}, 10.0, false, 1.0f, false, 1.0f / 60.0f },
		{ "a stall", true, 0.0f, 1.0f, true, 1.0f, { 9.0, kField, 0.02f }, 10.0, false, 1.0f, true, 1.0f / 15.0f },
		{ "a burst", true, 0.0f, 1.0f, true, 1.0f, { 9.999, kField, 0.02f }, 10.0, false, 1.0f, true, 1.0f / 240.0f },
		{ "the clock went back", true, 0.0f, 1.0f, true, 1.0f, { 10.5, kField, 0.02f }, 10.0, false, 1.0f, true, 1.0f / 60.0f },
		{ "a new field size", true, 0.0f, 1.0f, true, 1.0f, { 9.98, { 480, 360 }, 0.02f }, 10.0, false, 1.0f, true, 1.0f / 60.0f },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		fx::FrameInputs start = InputsAt( 1280, 720 );
		start.hostTime = c.hostTime;
		start.before = c.before;
		start.settings.motionParams = c.motionParams;
		start.settings.motionMode = c.motionMode;
		start.settings.motion = c.motion;
		start.settings.inertia = c.inertia;
		start.inertiaLag = c.lag;
		const pass::FrameContext frame = fx::BeginFrame( start );
		EXPECT_EQ( frame.motionActive, c.motionActive );
		EXPECT_FLOAT_EQ( frame.inertia, c.expectInertia );
		EXPECT_EQ( frame.inertiaActive, c.inertiaActive );
		EXPECT_FLOAT_EQ( frame.timeStep, c.timeStep );
		EXPECT_FLOAT_EQ( frame.previousTimeStep, c.before.timeStep );
		const fx::FramePast past = fx::PastOf( frame );
		EXPECT_EQ( past.hostTime, c.hostTime );
		EXPECT_EQ( past.field, kField );
		EXPECT_FLOAT_EQ( past.timeStep, c.timeStep );
	}
}

// The rules that cross stages, decided once: whether the outline is smoothed, whether the
// stabilisation runs and at what size, a reduced scale, whether the debris runs and with
// which material row, and where the main pass is planned to draw. At 1280 x 720 ("50%": a
// working size of 640 x 360), the input 1280 x 720 unless the case says otherwise.
TEST( BeginFrame, DecidesTheRulesTheStagesShare )
{
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	struct Case
	{
		const char* what;
		float scope;
		float edgeSmooth;
		float motionMode;
		float renderScale;
		FFGLTextureStruct input;
		float material;
		float debris;
		bool edgeSmoothOn;
		bool stabilise;
		pass::Size stabiliseSize;
		bool reduced;
		bool debrisOn;
		int row;
		bool offscreen;
	};
	const FFGLTextureStruct whole{ 1280, 720, 1280, 720, 1 };
	const pass::Size full{ 1280, 720 };
	const Case cases[] = {
		{ "defaults", 1.0f, 0.8f, 0.0f, 0.0f, whole, 0.0f, 0.35f, true, true, full, false, false, 0, false },
		{ "Edge_Smooth at its floor", 1.0f, 0.001f, 0.0f, 1.0f, whole, 0.0f, 0.35f, false, false, full, false, false, 0, false },
		{ "Edge_Smooth just above", 1.0f, 0.0011f, 0.0f, 1.0f, whole, 0.0f, 0.35f, true, true, full, false, false, 0, false },
		{ "Edge_Smooth NaN", 1.0f, kNaN, 0.0f, 1.0f, whole, 0.0f, 0.35f, false, false, full, false, false, 0, false },
		{ "Full Frame smooths nothing", 0.0f, 0.8f, 0.0f, 1.0f, whole, 0.0f, 0.35f, true, false, full, false, false, 0, false },
		{ "Scope NaN", kNaN, 0.8f, 0.0f, 1.0f, whole, 0.0f, 0.35f, true, false, full, false, false, 0, false },
		{ "motion stabilises a full frame", 0.0f, 0.0f, 1.0f, 1.0f, whole, 0.0f, 0.35f, false, true, full, false, false, 0, false },
		{ "the visible picture only", 1.0f, 0.8f, 0.0f, 1.0f, { 1000, 500, 1024, 512, 1 }, 0.0f, 0.35f, true, true, { 1000, 500 }, false, false, 0, false },
		{ "no input size: the working size", 1.0f, 0.8f, 0.0f, 1.0f, { 0, 0, 0, 0, 1 }, 0.0f, 0.35f, true, true, full, false, false, 0, false },
		{ "50%: no larger than the working size", 1.0f, 0.8f, 0.0f, 3.0f, whole, 0.0f, 0.35f, true, true, { 640, 360 }, true, false, 0, true },
		{ "50%, a smaller input", 1.0f, 0.8f, 0.0f, 3.0f, { 320, 480, 320, 480, 1 }, 0.0f, 0.35f, true, true, { 320, 360 }, true, false, 0, true },
		{ "Auto at 720p: full", 1.0f, 0.8f, 0.0f, 0.0f, whole, 0.0f, 0.35f, true, true, full, false, false, 0, false },
		{ "Material None", 1.0f, 0.8f, 0.0f, 1.0f, whole, 0.0f, 1.0f, true, true, full, false, false, 0, false },
		{ "Auto: the effect's row", 1.0f, 0.8f, 0.0f, 1.0f, whole, 1.0f, 0.35f, true, true, full, false, true, 4, true },
		{ "Solid", 1.0f, 0.8f, 0.0f, 1.0f, whole, 3.0f, 0.35f, true, true, full, false, true, 1, true },
		{ "Digital, past the last option", 1.0f, 0.8f, 0.0f, 1.0f, whole, 40.0f, 0.35f, true, true, full, false, true, 9, true },
		{ "Debris at its floor", 1.0f, 0.8f, 0.0f, 1.0f, whole, 3.0f, 0.001f, true, true, full, false, false, 1, false },
		{ "Debris NaN", 1.0f, 0.8f, 0.0f, 1.0f, whole, 3.0f, kNaN, true, true, full, false, false, 1, false },
		{ "Material NaN", 1.0f, 0.8f, 0.0f, 1.0f, whole, kNaN, 1.0f, true, true, full, false, false, 0, false },
		{ "debris at 50%", 1.0f, 0.8f, 0.0f, 3.0f, whole, 3.0f, 1.0f, true, true, { 640, 360 }, true, true, 1, true },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		fx::FrameInputs start = InputsAt( 1280, 720 );
		start.input = c.input;
		start.defaultMaterialRow = 4;
		start.settings.scope = c.scope;
		start.settings.edgeSmooth = c.edgeSmooth;
		start.settings.motionMode = c.motionMode;
		start.settings.motion = 1.0f;
		start.settings.renderScale = c.renderScale;
		start.settings.material = c.material;
		start.settings.debris = c.debris;
		const pass::FrameContext frame = fx::BeginFrame( start );
		EXPECT_EQ( frame.edgeSmoothOn, c.edgeSmoothOn );
		EXPECT_EQ( frame.stabilise, c.stabilise );
		if( c.stabilise )
		{
			EXPECT_EQ( frame.stabiliseSize, c.stabiliseSize );
		}
		EXPECT_EQ( frame.reducedScale, c.reduced );
		EXPECT_EQ( frame.debrisOn, c.debrisOn );
		EXPECT_EQ( frame.materialRow, c.row );
		EXPECT_EQ( frame.mainOffscreen, c.offscreen );
		const pass::Size drawn = c.offscreen ? frame.working : frame.viewport;
		EXPECT_EQ( frame.mainResolution[ 0 ], float( drawn.width ) );
		EXPECT_EQ( frame.mainResolution[ 1 ], float( drawn.height ) );
	}
}

// A reduced scale below 0.999, not 1: "75%" computed in single precision must not round up
// to full size.
TEST( BeginFrame, AReducedScaleIsOneBelow0999 )
{
	const struct
	{
		float renderScale; // the option
		int width;
		bool reduced;
	} cases[] = { { 1.0f, 1920, false }, { 2.0f, 1920, true }, { 3.0f, 1920, true }, { 0.0f, 3840, false }, { 0.0f, 4200, true } };
	for( const auto& c : cases )
	{
		fx::FrameInputs start = InputsAt( c.width, c.width * 9 / 16 );
		start.settings.renderScale = c.renderScale;
		const pass::FrameContext frame = fx::BeginFrame( start );
		EXPECT_EQ( frame.reducedScale, c.reduced ) << c.renderScale << " at " << c.width << ": " << frame.renderScale;
		EXPECT_EQ( frame.reducedScale, frame.renderScale < 0.999f );
	}
}

// The debris' simulation cuts its pieces from the main pass's picture even while the input
// passes through; without debris such a frame has no main pass at all.
TEST( MainTarget, DebrisFirstThenAReducedScaleDrawsOffscreen )
{
	const struct
	{
		bool reduced;
		bool debrisReady;
		bool passThrough;
		fx::MainTargetKind kind;
	} cases[] = {
		{ false, false, false, fx::MainTargetKind::kHost },
		{ true, false, false, fx::MainTargetKind::kReduced },
		{ false, true, false, fx::MainTargetKind::kDebris },
		{ true, true, false, fx::MainTargetKind::kDebris },
		{ false, false, true, fx::MainTargetKind::kNone },
		{ true, false, true, fx::MainTargetKind::kNone },
		{ true, true, true, fx::MainTargetKind::kDebris },
	};
	for( const auto& c : cases )
		EXPECT_EQ( fx::WantedMainTarget( c.reduced, c.debrisReady, c.passThrough ), c.kind )
			<< c.reduced << ", " << c.debrisReady << ", " << c.passThrough;
}

// The effect's amount as the frame keeps it: within 0..1, and the input passes through at 0,
// below it and for a value that is not a number.
TEST( BeginFrame, AnEffectAmountOfZeroPassesTheInputThrough )
{
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	const float kInf = std::numeric_limits< float >::infinity();
	const struct
	{
		float amount;
		float kept;
		bool passThrough;
	} cases[] = {
		{ 1.0f, 1.0f, false },   { 0.5f, 0.5f, false },  { 1e-30f, 1e-30f, false }, { 0.0f, 0.0f, true },
		{ -0.0f, 0.0f, true },   { -1.0f, 0.0f, true },  { kNaN, 0.0f, true },       { 7.0f, 1.0f, false },
		{ kInf, 1.0f, false },   { -kInf, 0.0f, true },
	};
	for( const auto& c : cases )
	{
		fx::FrameInputs start = InputsAt( 640, 360 );
		start.effectAmount = c.amount;
		const pass::FrameContext frame = fx::BeginFrame( start );
		EXPECT_EQ( frame.effectAmount, c.kept ) << c.amount;
		EXPECT_EQ( frame.passThrough, c.passThrough ) << c.amount;
	}
}
} // namespace
