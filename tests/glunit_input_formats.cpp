// Pictures from hosts with a 16-bit or float pipeline: half-float and float input textures
// that hold what the effects before ours left (colour above alpha, HDR values, NaN,
// infinities). Every pass reads the input through one sanitising read, so the output stays a
// valid premultiplied colour on a half-float host framebuffer (where a NaN would show), and
// the main program built for the frame's switches draws exactly what the general program
// draws, Mix 1 included, for every input.
#include "effect/VIVI_Dravik.h"
#include "host/DemoInput.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

using host::InputContent;
using host::OutputFormat;

struct Setting
{
	support::ParameterIndex index;
	float value;
};

// What the two effects drew in one frame, read as floats.
struct Pictures
{
	std::vector< float > variant;
	std::vector< float > general;
};

// The effect with main programs built for its switches (at once, not after eight frames),
// beside the effect that draws every frame with the general program. Both see the same
// frames, so their pictures must agree to the bit.
class VariantAndGeneral
{
public:
	explicit VariantAndGeneral( const FFGLViewportStruct& viewport )
	{
		variant_.SetMainVariantSettleFrames( 1 );
		general_.UseMainVariants( false );
		ready_ = variant_.InitGL( &viewport ) == FF_SUCCESS && general_.InitGL( &viewport ) == FF_SUCCESS;
	}
	~VariantAndGeneral()
	{
		variant_.DeInitGL();
		general_.DeInitGL();
	}

	bool Ready() const { return ready_; }
	int VariantCount() const { return variant_.MainVariantCount(); }

	void Set( const std::vector< Setting >& settings )
	{
		for( const Setting& setting : settings )
		{
			EXPECT_EQ( variant_.SetFloatParameter( setting.index, setting.value ), FF_SUCCESS );
			EXPECT_EQ( general_.SetFloatParameter( setting.index, setting.value ), FF_SUCCESS );
		}
	}

	// `frames` frames of `input` into two host framebuffers of `format`; the last pictures.
	Pictures Draw( host::InputTexture& input, int frames, int width, int height, OutputFormat format )
	{
		Pictures pictures;
		host::OutputTarget outputs[ 2 ];
		for( host::OutputTarget& output : outputs )
		{
			std::string error;
			EXPECT_TRUE( output.Create( width, height, format, &error ) ) << error;
		}
		FFGLTextureStruct record = input.Description();
		FFGLTextureStruct* records[] = { &record };
		CFFGLPlugin* const effects[ 2 ] = { &variant_, &general_ };
		for( int frame = 0; frame < frames; ++frame )
		{
			for( int which = 0; which < 2; ++which )
			{
				ProcessOpenGLStruct process{ 1, records, outputs[ which ].Framebuffer() };
				effects[ which ]->SetTime( 4.0 + frame / 60.0 );
				outputs[ which ].Bind();
				EXPECT_EQ( effects[ which ]->ProcessOpenGL( &process ), FF_SUCCESS );
			}
		}
		pictures.variant = outputs[ 0 ].ReadPixelsFloat();
		pictures.general = outputs[ 1 ].ReadPixelsFloat();
		outputs[ 0 ].Release();
		outputs[ 1 ].Release();
		return pictures;
	}

private:
	VIVI_Dravik variant_;
	VIVI_Dravik general_;
	bool ready_ = false;
};

size_t CountDiffering( const Pictures& pictures )
{
	size_t differing = 0;
	const size_t count = std::min( pictures.variant.size(), pictures.general.size() );
	for( size_t i = 0; i < count; i += 4 )
		differing += std::memcmp( &pictures.variant[ i ], &pictures.general[ i ], 4 * sizeof( float ) ) != 0 ? 1 : 0;
	return differing + ( pictures.variant.size() != pictures.general.size() ? 1 : 0 );
}

class InputFormats : public support::GLContextTest
{
protected:
	// Visible 96 x 54 in a larger allocation, so maxUV is not 1 and the padding is there to
	// leak in.
	static const int kWidth = 96;
	static const int kHeight = 54;
	const FFGLViewportStruct viewport_{ 0, 0, unsigned( kWidth ), unsigned( kHeight ) };
};

// Every input format and content, with the stabilisation on (its copy is what later passes
// read) and off (every pass reads the host's texture itself), at Mix 1 and 0.5.
TEST_F( InputFormats, EveryInputGivesAValidPictureAndTheVariantDrawsTheGeneralOnesPicture )
{
	const OutputFormat formats[] = { OutputFormat::kRgba8, OutputFormat::kRgba16F, OutputFormat::kRgba32F };
	const InputContent contents[] = { InputContent::kOrdinary, InputContent::kColourAboveAlpha, InputContent::kAboveOne,
		                              InputContent::kNaN, InputContent::kPlusInfinity };
	struct Stabilisation
	{
		const char* what;
		std::vector< Setting > settings;
	};
	const Stabilisation stabilisations[] = {
		{ "stabilisation on", { { support::kScope, 1.0f }, { support::kEdgeSmooth, 0.8f } } },
		{ "stabilisation off", { { support::kScope, 0.0f }, { support::kEdgeSmooth, 0.0f } } },
	};
	const float mixes[] = { 1.0f, 0.5f };

	std::vector< uint8_t > picture;
	host::RenderDemoFrame( 20, kWidth, kHeight, picture );
	std::vector< float > pixels;

	// Two effects that live through the table: each case changes what they are fed and
	// their settings, and both see the same sequence.
	VariantAndGeneral effects( viewport_ );
	ASSERT_TRUE( effects.Ready() );
	for( OutputFormat format : formats )
	{
		host::InputTexture input;
		std::string error;
		ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth + 10, kHeight + 6, format, &error ) ) << error;
		for( InputContent content : contents )
		{
			host::HostilePixels( picture, kWidth, content, pixels );
			input.UploadFloat( pixels.data() );
			for( const Stabilisation& stabilisation : stabilisations )
			{
				for( float mix : mixes )
				{
					SCOPED_TRACE( std::string( host::OutputFormatName( format ) ) + " input, " + host::InputContentName( content ) +
					              ", " + stabilisation.what + ", Mix " + std::to_string( mix ) );
					effects.Set( stabilisation.settings );
					effects.Set( { { support::kMix, mix } } );
					// Two frames: the first draws with the variant for the new settings, the second
					// lets the stabilisation blend with a copy of the same input.
					const Pictures pictures = effects.Draw( input, 2, kWidth, kHeight, OutputFormat::kRgba16F );
					std::string first;
					EXPECT_EQ( support::CountInvalidPremultiplied( pictures.variant, kWidth, &first ), 0u ) << first;
					EXPECT_EQ( support::CountInvalidPremultiplied( pictures.general, kWidth, &first ), 0u ) << first;
					EXPECT_EQ( CountDiffering( pictures ), 0u );
					// An empty picture on both sides would agree for the wrong reason.
					EXPECT_GT( support::CountCovered( pictures.variant ), pictures.variant.size() / 4 / 4 );
				}
			}
		}
		input.Release();
	}
	EXPECT_GE( effects.VariantCount(), 2 );
}

// With the stabilisation off the passes read the host's texture, whose padding (the loud
// garbage colour) lies right beside the picture's last column and row. A grey picture must
// stay grey to its edges, blocks and blend alike: the band of light brightens every channel
// alike, so any tint is padding that leaked in.
TEST_F( InputFormats, ThePaddingNeverMixesIntoThePictureWithTheStabilisationOff )
{
	std::vector< uint8_t > grey( size_t( kWidth ) * kHeight * 4 );
	for( size_t i = 0; i < grey.size(); i += 4 )
	{
		grey[ i ] = grey[ i + 1 ] = grey[ i + 2 ] = 128;
		grey[ i + 3 ] = 255;
	}
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( input.Create( kWidth, kHeight, kWidth + 10, kHeight + 6, &error ) ) << error;
	input.Upload( grey.data() );

	VariantAndGeneral effects( viewport_ );
	ASSERT_TRUE( effects.Ready() );
	effects.Set( { { support::kScope, 0.0f }, { support::kEdgeSmooth, 0.0f } } );
	for( float mix : { 1.0f, 0.0f } )
	{
		SCOPED_TRACE( "Mix " + std::to_string( mix ) );
		effects.Set( { { support::kMix, mix } } );
		const Pictures pictures = effects.Draw( input, 2, kWidth, kHeight, OutputFormat::kRgba16F );
		size_t tinted = 0;
		std::string firstTinted;
		for( size_t i = 0; i < pictures.variant.size(); i += 4 )
		{
			const float* p = &pictures.variant[ i ];
			if( std::fabs( p[ 0 ] - p[ 1 ] ) > 1e-3f || std::fabs( p[ 2 ] - p[ 1 ] ) > 1e-3f )
			{
				if( tinted++ == 0 )
					firstTinted = "pixel (" + std::to_string( ( i / 4 ) % kWidth ) + ", " + std::to_string( ( i / 4 ) / kWidth ) +
					              ") = " + std::to_string( p[ 0 ] ) + " " + std::to_string( p[ 1 ] ) + " " + std::to_string( p[ 2 ] );
			}
		}
		EXPECT_EQ( tinted, 0u ) << firstTinted;
		EXPECT_EQ( CountDiffering( pictures ), 0u );
		EXPECT_GT( support::CountCovered( pictures.variant ), pictures.variant.size() / 4 / 2 );
	}
	input.Release();
}

// At large sizes the two programs once differed by a rounding step in a few pixels (1 in 4
// million at 2048 x 1960), which a small picture only misses by luck: one ordinary frame at
// that size, the defaults, Mix 1.
TEST_F( InputFormats, TheVariantDrawsTheGeneralOnesPictureAtALargeSize )
{
	const int width = 2048;
	const int height = 1960;
	std::vector< uint8_t > picture;
	host::RenderDemoFrame( 20, width, height, picture );
	host::InputTexture input;
	std::string error;
	ASSERT_TRUE( input.Create( width, height, &error ) ) << error;
	input.Upload( picture.data() );

	const FFGLViewportStruct viewport{ 0, 0, unsigned( width ), unsigned( height ) };
	VariantAndGeneral effects( viewport );
	ASSERT_TRUE( effects.Ready() );
	const Pictures pictures = effects.Draw( input, 1, width, height, OutputFormat::kRgba8 );
	EXPECT_EQ( effects.VariantCount(), 1 );
	EXPECT_EQ( CountDiffering( pictures ), 0u ) << "of " << pictures.variant.size() / 4 << " pixels";
	EXPECT_GT( support::CountCovered( pictures.variant ), pictures.variant.size() / 4 / 4 );
	input.Release();
}
} // namespace
