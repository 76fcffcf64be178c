// What a frame derives once before its passes: the framework parameters read through their
// one table, the sizes, the visible fraction of the input and the main target wanted.
#include "ffgl/FFGLQuickEffect.h"
#include "fx/FrameStart.h"
#include "fx/FrameworkParams.h"
#include "fx/MainOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A plugin that declares the framework's parameters and nothing else.
class ParamsOnly : public ffglqs::Effect
{
public:
	// Adds each parameter from CreateFrameworkParams in the order that call returns them, so
	// GetParams keeps that order, which the name table below checks index by index.
	explicit ParamsOnly( const fx::FrameworkParamSet& set )
	{
		for( const auto& param : fx::CreateFrameworkParams( set ) )
			AddParam( param );
	}
	// Render does nothing: the plugin only gives ReadFrameworkParams a parameter list to look
	// names up in.
	FFResult Render( ProcessOpenGLStruct* ) override { return FF_SUCCESS; }
};

// With this set, fifteen parameters come out: the four motion ones, Studio_3D, then the ten the
// other setup test declares for every effect.
TEST( FrameworkParams, DeclaredInOrderWithTheirDefaultsAndReadBack )
{
	const fx::FrameworkParamSet set{ true, true, 0 };
	ParamsOnly plugin( set );
	const char* const names[] = { "Motion_Mode", "Motion",  "Motion_Sens", "Motion_Decay", "Studio_3D",   "Debris",   "Collide",     "Ground",
		                          "Material",    "Edge_Smooth", "Inertia", "Scope",        "Mask_Source", "Luma_Key", "Render_Scale" };
	// ASSERT stops the test when the counts differ, so the loop below never indexes past the end
	// of either the list or the name table.
	ASSERT_EQ( plugin.GetParams().size(), sizeof( names ) / sizeof( names[ 0 ] ) );
	for( size_t i = 0; i < plugin.GetParams().size(); ++i )
		EXPECT_EQ( plugin.GetParams()[ i ]->GetName(), names[ i ] );

	// A new instance reads every default; a value the host sent is read as sent.
	const pass::FrameSettings defaults = fx::ReadFrameworkParams( plugin, set );
	// The expected lumaKey comes from DefaultFrameworkSettings rather than a literal, so this
	// check follows whatever that default is.
	const pass::FrameSettings expected = fx::DefaultFrameworkSettings( set );
	EXPECT_EQ( defaults.debris, 0.35f );
	EXPECT_EQ( defaults.motionDecay, 0.92f );
	EXPECT_EQ( defaults.lumaKey, expected.lumaKey );
	EXPECT_EQ( defaults.scope, 1.0f );
	EXPECT_TRUE( defaults.motionParams && defaults.studio3DParam );
	// Reading again after SetValue returns 7.5, which shows the value is read from the parameter
	// itself each time and is not cached from the first read.
	plugin.GetParam( "Inertia" )->SetValue( 7.5f );
	EXPECT_EQ( fx::ReadFrameworkParams( plugin, set ).inertia, 7.5f );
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
	// With no parameters declared, renderScale reads 0, which MakeFrameContext below treats as
	// Auto (scale 1.0 in the 720p case).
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

TEST( FrameStart, SizesInputFractionAndDerivedSettings )
{
	// The 50% case sets a NaN luma key and expects 0.12 back, and the last case expects 5.0 to
	// come back as 2.0.
	const float kNaN = std::numeric_limits< float >::quiet_NaN();
	struct Case
	{
		const char* what;
		int width;
		int height;
		float renderScale;
		// FFGL's texture struct: width, height, the allocated (hardware) width and height, then
		// the handle. maxUV is the used part over the allocated part, for example 3840 / 4096 =
		// 0.9375 and 540 / 1024 in V, or 1.0 when the allocation is reported as 0.
		FFGLTextureStruct input;
		float lumaKey;
		float expectScale;
		pass::Size working;
		// The field is 480 x 270 in every case, whatever the output size, so fieldTexel[ 1 ] is 1
		// / 270.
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
		fx::FrameStart start;
		start.hostViewport[ 2 ] = c.width;
		start.hostViewport[ 3 ] = c.height;
		start.viewportWidth = unsigned( c.width );
		start.viewportHeight = unsigned( c.height );
		start.input = c.input;
		start.settings = fx::DefaultFrameworkSettings( fx::FrameworkParamSet{ true, false, 0 } );
		// renderScale 0 and 1 both give a scale of 1.0, while 3 gives 0.5, which makes the 1920 x
		// 1080 working size 960 x 540.
		start.settings.renderScale = c.renderScale;
		start.settings.lumaKey = c.lumaKey;
		start.genericInertia = true;
		// defaults starts from the same values as settings did before the two overrides above.
		start.defaults = fx::DefaultFrameworkSettings( fx::FrameworkParamSet{ true, false, 0 } );
		const pass::FrameContext frame = fx::MakeFrameContext( start );
		EXPECT_FLOAT_EQ( frame.renderScale, c.expectScale );
		EXPECT_EQ( frame.working, c.working );
		EXPECT_EQ( frame.field, c.field );
		EXPECT_FLOAT_EQ( frame.fieldTexel[ 1 ], 1.0f / float( c.field.height ) );
		EXPECT_FLOAT_EQ( frame.maxUV[ 0 ], c.maxU );
		EXPECT_FLOAT_EQ( frame.maxUV[ 1 ], c.maxV );
		EXPECT_EQ( frame.largeOutput, c.large );
		EXPECT_FLOAT_EQ( frame.lumaKey, c.key );
		EXPECT_EQ( frame.maskMode, 0.0f );
	}
}

// A ready debris target wins at any scale. Without one, 1.0 and 0.9995 draw to the host, while
// 0.998 and every lower scale draw to the reduced target, so the cutoff lies between 0.998 and
// 0.9995.
TEST( MainTarget, DebrisFirstThenAReducedScaleDrawsOffscreen )
{
	const struct
	{
		float scale;
		bool debrisReady;
		fx::MainTargetKind kind;
	} cases[] = {
		{ 1.0f, false, fx::MainTargetKind::kHost },     { 0.9995f, false, fx::MainTargetKind::kHost },
		{ 0.998f, false, fx::MainTargetKind::kReduced }, { 0.75f, false, fx::MainTargetKind::kReduced },
		{ 0.5f, false, fx::MainTargetKind::kReduced },  { 1.0f, true, fx::MainTargetKind::kDebris },
		{ 0.5f, true, fx::MainTargetKind::kDebris },
	};
	for( const auto& c : cases )
		EXPECT_EQ( fx::WantedMainTarget( c.scale, c.debrisReady ), c.kind ) << c.scale << ", " << c.debrisReady;
}
} // namespace
