// The faster programs against reference programs that compute the same picture the direct
// way. The reference block search fetches and raises the picture at each of its twenty cell
// centres per pixel; the effect reads a per-frame table of the cells and shades only the
// winner. The reference field blur reads each tap on its own; the effect's reads them in
// bilinear pairs. The reference physics pass filters every read; the effect's reads those
// that sit on texel centres, or halfway between two, unfiltered. All are the same picture in
// exact arithmetic; in float they may differ where a pixel sits within a rounding of a cell
// or block border, or by a rounding step of a blur.
//
// The faster effect also draws with main programs built for the frame's switch settings,
// the reference with the general program that decides them per frame.
//
// The reference programs live in tests/fixtures. An effect object built on the reference
// block text and run with the reference blur and physics pass, and the effect as it ships,
// are fed the same frames side by side through the kit's own calls, over a table of
// parameter sets; the pictures must agree within 1/255 per channel on at least 99.9 % of
// the pixels.
#include "GlslSources.h"
#include "effect/VIVI_Dravik.h"
#include "host/DemoInput.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "pass/TextureList.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

std::string ReadFixture( const char* name )
{
	std::ifstream file( std::string( ORV_FIXTURE_DIR ) + "/" + name, std::ios::binary );
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

// The effect on the reference programs: the same parameters, the reference block text, the
// reference blur and physics pass.
class ReferenceDravik : public FXBase
{
public:
	ReferenceDravik( const std::string& effectText, const std::string& blurText, const std::string& physicsText ) :
		blurText_( blurText ), physicsText_( physicsText )
	{
		for( const auto& param : VIVI_Dravik::CreateParams() )
			AddParam( param );
		SetupFramework( effectText, false, 1, 0 );
		UseFieldBlurText( blurText_.c_str() );
		UsePhysicsText( physicsText_.c_str() );
		// The general main program, which decides every switch per frame: the faster effect
		// draws with programs built for the frame's switches.
		UseMainVariants( false );
	}

private:
	std::string blurText_;
	std::string physicsText_;
};

struct Setting
{
	support::ParameterIndex index;
	float value;
};

struct ReferenceCase
{
	const char* what;
	std::vector< Setting > settings;
	bool moving;
};

std::vector< ReferenceCase > Cases()
{
	using namespace support;
	return {
		{ "defaults, still", {}, false },
		{ "defaults, moving", {}, true },
		{ "Height 0", { { kHeight, 0.0f } }, false },
		{ "Height 1, moving", { { kHeight, 1.0f } }, true },
		{ "Angle 0", { { kAngle, 0.0f } }, false },
		{ "Angle 90, Height 1", { { kAngle, 90.0f }, { kHeight, 1.0f } }, false },
		{ "Angle 180, moving", { { kAngle, 180.0f } }, true },
		{ "Cell 3", { { kCell, 3.0f } }, false },
		{ "Cell 3, Angle 90, Height 1, moving", { { kCell, 3.0f }, { kAngle, 90.0f }, { kHeight, 1.0f } }, true },
		{ "Cell 30", { { kCell, 30.0f } }, false },
		{ "Cell 30, Angle 0, moving", { { kCell, 30.0f }, { kAngle, 0.0f } }, true },
		{ "Gamma 0.3", { { kGamma, 0.3f } }, false },
		{ "Gamma 3, moving", { { kGamma, 3.0f } }, true },
		{ "Palette Red", { { kPalette, 1.0f } }, false },
		{ "Palette Cyan, Height 1", { { kPalette, 2.0f }, { kHeight, 1.0f } }, false },
		{ "Palette White, Gamma 3, moving", { { kPalette, 3.0f }, { kGamma, 3.0f } }, true },
		{ "Volume_3D 1, still", { { kVolume3D, 1.0f } }, false },
		{ "Volume_3D 1, moving", { { kVolume3D, 1.0f } }, true },
		{ "Mix 0.5, moving", { { kMix, 0.5f } }, true },
		{ "Inertia 0, moving", { { kInertia, 0.0f } }, true },
		{ "Inertia 2, moving", { { kInertia, 2.0f } }, true },
		{ "Motion, moving", { { kMotionMode, 1.0f } }, true },
		{ "Motion 0.4, Volume_3D 0.5, moving", { { kMotionMode, 1.0f }, { kMotion, 0.4f }, { kVolume3D, 0.5f } }, true },
		{ "100 % scale, Inertia 2, moving", { { kRenderScale, kScaleFull }, { kInertia, 2.0f } }, true },
		{ "50 % scale, moving", { { kRenderScale, kScaleHalf } }, true },
		{ "50 % scale, Inertia 2, moving", { { kRenderScale, kScaleHalf }, { kInertia, 2.0f } }, true },
		{ "50 % scale, Cell 3, Volume_3D 1", { { kRenderScale, kScaleHalf }, { kCell, 3.0f }, { kVolume3D, 1.0f } }, false },
		{ "everything at once, moving",
		  { { kHeight, 1.0f }, { kAngle, 180.0f }, { kCell, 30.0f }, { kGamma, 0.3f }, { kPalette, 2.0f }, { kVolume3D, 1.0f }, { kMix, 0.5f } },
		  true },
	};
}

struct Agreement
{
	size_t pixels = 0;
	size_t covered = 0;
	size_t differing = 0;
	int largest = 0;
};

// Both effects, instantiated on `viewport`, draw the same four frames (allocated larger than
// visible, so maxUV is not 1); their last pictures are compared channel by channel.
void DrawSideBySide( CFFGLPlugin& first, CFFGLPlugin& second, const ReferenceCase& c, host::InputTexture& input,
                     const std::vector< uint8_t >* pictures, int frames, int width, int height, Agreement* agreement )
{
	for( const Setting& setting : c.settings )
	{
		ASSERT_EQ( first.SetFloatParameter( setting.index, setting.value ), FF_SUCCESS );
		ASSERT_EQ( second.SetFloatParameter( setting.index, setting.value ), FF_SUCCESS );
	}
	host::OutputTarget outputs[ 2 ];
	ASSERT_TRUE( outputs[ 0 ].Create( width, height ) );
	ASSERT_TRUE( outputs[ 1 ].Create( width, height ) );
	FFGLTextureStruct record = input.Description();
	FFGLTextureStruct* records[] = { &record };
	CFFGLPlugin* const effects[ 2 ] = { &first, &second };

	// The fields and the stabilisation warm up and, for a moving subject, the physics sees
	// the body move and the inertia lags; the band of light stands in the picture at 4 s.
	for( int frame = 0; frame < frames; ++frame )
	{
		input.Upload( pictures[ c.moving ? frame : 0 ].data() );
		for( int which = 0; which < 2; ++which )
		{
			ProcessOpenGLStruct process{ 1, records, outputs[ which ].Framebuffer() };
			effects[ which ]->SetTime( 4.0 + frame / 60.0 );
			outputs[ which ].Bind();
			ASSERT_EQ( effects[ which ]->ProcessOpenGL( &process ), FF_SUCCESS );
		}
	}
	const std::vector< uint8_t > a = outputs[ 0 ].ReadPixels();
	const std::vector< uint8_t > b = outputs[ 1 ].ReadPixels();
	ASSERT_EQ( a.size(), b.size() );
	for( size_t i = 0; i < b.size(); i += 4 )
	{
		int difference = 0;
		for( size_t k = 0; k < 4; ++k )
			difference = std::max( difference, std::abs( int( a[ i + k ] ) - int( b[ i + k ] ) ) );
		agreement->differing += difference > 1 ? 1 : 0;
		agreement->largest = std::max( agreement->largest, difference );
		agreement->covered += b[ i + 3 ] > 0 ? 1 : 0;
	}
	agreement->pixels = b.size() / 4;
	outputs[ 0 ].Release();
	outputs[ 1 ].Release();
}

class ReferencePrograms : public support::GLContextTest
{
protected:
	static const int kPictureWidth = 240;
	static const int kPictureHeight = 135;
	static const int kFrames = 4;
	// Frames of the field-level table: the pictures again and again, long enough for the
	// temporal fields and the spring to carry a difference forward.
	static const int kFieldFrames = 12;

	void SetUp() override
	{
		support::GLContextTest::SetUp();
		ASSERT_TRUE( input_.Create( kPictureWidth, kPictureHeight, 256, 160 ) );
		// A moving subject steps two demo frames at a time, a still one keeps the first.
		for( int i = 0; i < kFrames; ++i )
			host::RenderDemoFrame( 20 + 2 * i, kPictureWidth, kPictureHeight, pictures_[ i ] );
	}

	void TearDown() override
	{
		input_.Release();
		support::GLContextTest::TearDown();
	}

	const FFGLViewportStruct viewport_{ 0, 0, unsigned( kPictureWidth ), unsigned( kPictureHeight ) };
	host::InputTexture input_;
	std::vector< uint8_t > pictures_[ kFrames ];
};

TEST_F( ReferencePrograms, TheFasterProgramsDrawTheSamePicture )
{
	const std::string referenceEffect = ReadFixture( "reference_dravik_cell_centres.glsl" );
	const std::string referenceBlur = ReadFixture( "reference_field_blur_single_taps.glsl" );
	const std::string referencePhysics = ReadFixture( "reference_physics_filtered_taps.glsl" );
	for( const std::string* text : { &referenceEffect, &referenceBlur, &referencePhysics } )
		ASSERT_NE( text->find( "void main()" ), std::string::npos );

	// Two instances that live through every case keep both main programs in the context's
	// program registry, so the instances of each case compile nothing.
	VIVI_Dravik fasterKeeper;
	ReferenceDravik referenceKeeper( referenceEffect, referenceBlur, referencePhysics );
	ASSERT_EQ( fasterKeeper.InitGL( &viewport_ ), FF_SUCCESS );
	ASSERT_EQ( referenceKeeper.InitGL( &viewport_ ), FF_SUCCESS );

	for( const ReferenceCase& c : Cases() )
	{
		SCOPED_TRACE( c.what );
		VIVI_Dravik faster;
		faster.SetMainVariantSettleFrames( 1 );
		ReferenceDravik reference( referenceEffect, referenceBlur, referencePhysics );
		ASSERT_EQ( faster.InitGL( &viewport_ ), FF_SUCCESS );
		ASSERT_EQ( reference.InitGL( &viewport_ ), FF_SUCCESS );
		Agreement agreement;
		DrawSideBySide( faster, reference, c, input_, pictures_, kFrames, kPictureWidth, kPictureHeight, &agreement );
		// An empty picture on both sides would agree for the wrong reason.
		EXPECT_GT( agreement.covered, agreement.pixels / 20 );
		EXPECT_LE( agreement.differing * 1000, agreement.pixels )
			<< agreement.differing << " of " << agreement.pixels << " pixels differ by more than 1/255 (largest "
			<< agreement.largest << "/255)";
		faster.DeInitGL();
		reference.DeInitGL();
	}
	fasterKeeper.DeInitGL();
	referenceKeeper.DeInitGL();
}

// The field-level table: a change to an analysis pass is held against the fields themselves,
// not the final picture, where a rounding-level change of a field can move a moving figure's
// pixel across a block border. Each analysis field of the faster effect (the stabilised
// input, the reveal, the motion subject, the mask field, the motion field, the flow at the
// field size, the physics and its velocity: the newest of each pair) is compared texel for
// texel with the reference programs' after every frame of the moving cases.
//
// The bounds follow from the storage. A half float keeps 11 significant bits: below 1 its step
// is at most 2^-11, so 2^-10 is two steps, what a rounding-level change of a pass leaves after
// it is stored; the fields that hold more than 1 (velocities and flow in uv per second) are
// held relatively above 1, as the step grows with the value. The 8-bit fields (the stabilised
// input, the reveal) have a step of 1/255, above 2^-10: within 2^-10 they must be equal. A
// field is within 2^-10 on 99.9 % of its texels and within 2^-7 on every texel, room for the
// few texels where a rounding tips a threshold without letting a field drift.
//
// The flow and the physics are the exception today: they solve for a velocity from the mask
// field's gradients over time, which turns the mask field's rounding-level differences (one
// texel in 1.5 million beyond 2^-10, at 1.5 x 2^-10, from the blur's bilinear pairs) into up
// to 26 x 2^-10 of flow on 0.1 % of the texels, and the physics velocity carries them on (up
// to 71 x 2^-10 on 0.5 % at Inertia 2, over twelve frames). They are held to what the kept
// reference programs give now: 2^-10 on 99.5 % of the texels and 2^-3 on all.
struct FieldBound
{
	const char* label;
	// At most one texel in `closeShare` beyond 2^-10, none beyond `all`.
	int closeShare;
	double all;
};

const double kFieldClose = 1.0 / 1024.0; // 2^-10
const FieldBound kFieldBounds[] = {
	{ "stabilised input", 1000, 1.0 / 128.0 },
	{ "reveal", 1000, 1.0 / 128.0 },
	{ "subject", 1000, 1.0 / 128.0 },
	{ "mask field", 1000, 1.0 / 128.0 },
	{ "motion", 1000, 1.0 / 128.0 },
	{ "flow", 200, 1.0 / 8.0 },
	{ "physics", 200, 1.0 / 8.0 },
	{ "physics velocity", 200, 1.0 / 8.0 },
};

struct FieldAgreement
{
	size_t texels = 0;
	size_t beyondClose = 0;
	double largest = 0.0;
};

std::vector< float > ReadField( GLuint texture, int* width, int* height )
{
	glBindTexture( GL_TEXTURE_2D, texture );
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width );
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height );
	std::vector< float > texels( size_t( *width ) * size_t( *height ) * 4 );
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data() );
	glPixelStorei( GL_PACK_ALIGNMENT, 4 );
	glBindTexture( GL_TEXTURE_2D, 0 );
	return texels;
}

// The newest texture of each field of the table an effect holds now, by its label (a pair
// lists its newest first).
std::vector< std::pair< std::string, GLuint > > NewestFields( const FXBase& effect )
{
	std::vector< std::pair< std::string, GLuint > > fields;
	for( int stage = 0; stage < effect.StageCount(); ++stage )
	{
		pass::TextureList textures;
		effect.ListStageTextures( stage, textures );
		for( int i = 0; i < textures.Count(); ++i )
		{
			const std::string label = textures.At( i ).label;
			const bool known = std::any_of( std::begin( kFieldBounds ), std::end( kFieldBounds ), [ & ]( const FieldBound& bound ) { return label == bound.label; } );
			const bool seen = std::any_of( fields.begin(), fields.end(), [ & ]( const std::pair< std::string, GLuint >& field ) { return field.first == label; } );
			if( known && !seen )
				fields.emplace_back( label, textures.At( i ).texture );
		}
	}
	return fields;
}

TEST_F( ReferencePrograms, TheAnalysisFieldsStayWithinTheFieldTolerance )
{
	const std::string referenceBlur = ReadFixture( "reference_field_blur_single_taps.glsl" );
	const std::string referencePhysics = ReadFixture( "reference_physics_filtered_taps.glsl" );
	ASSERT_NE( referenceBlur.find( "void main()" ), std::string::npos );
	ASSERT_NE( referencePhysics.find( "void main()" ), std::string::npos );
	using namespace support;
	const ReferenceCase cases[] = {
		{ "defaults, moving", {}, true },
		{ "Inertia 2, moving", { { kInertia, 2.0f } }, true },
		{ "Motion, moving", { { kMotionMode, 1.0f } }, true },
		{ "the subject from motion, moving", { { kMaskSource, 2.0f } }, true },
	};
	// The effect's own text: only the fields are compared here.
	const std::string effectText = kGlsl_dravik;
	for( const ReferenceCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		VIVI_Dravik faster;
		ReferenceDravik reference( effectText, referenceBlur, referencePhysics );
		ASSERT_EQ( faster.InitGL( &viewport_ ), FF_SUCCESS );
		ASSERT_EQ( reference.InitGL( &viewport_ ), FF_SUCCESS );
		for( const Setting& setting : c.settings )
		{
			ASSERT_EQ( faster.SetFloatParameter( setting.index, setting.value ), FF_SUCCESS );
			ASSERT_EQ( reference.SetFloatParameter( setting.index, setting.value ), FF_SUCCESS );
		}
		host::OutputTarget output;
		ASSERT_TRUE( output.Create( kPictureWidth, kPictureHeight ) );
		FFGLTextureStruct record = input_.Description();
		FFGLTextureStruct* records[] = { &record };
		ProcessOpenGLStruct process{ 1, records, output.Framebuffer() };
		std::vector< std::pair< std::string, FieldAgreement > > agreements;
		for( int frame = 0; frame < kFieldFrames; ++frame )
		{
			input_.Upload( pictures_[ frame % kFrames ].data() );
			for( FXBase* effect : { static_cast< FXBase* >( &faster ), static_cast< FXBase* >( &reference ) } )
			{
				effect->SetTime( 4.0 + frame / 60.0 );
				output.Bind();
				ASSERT_EQ( effect->ProcessOpenGL( &process ), FF_SUCCESS );
			}
			const auto fasterFields = NewestFields( faster );
			const auto referenceFields = NewestFields( reference );
			ASSERT_EQ( fasterFields.size(), referenceFields.size() );
			for( size_t f = 0; f < fasterFields.size(); ++f )
			{
				ASSERT_EQ( fasterFields[ f ].first, referenceFields[ f ].first );
				int width = 0, height = 0, referenceWidth = 0, referenceHeight = 0;
				const std::vector< float > a = ReadField( fasterFields[ f ].second, &width, &height );
				const std::vector< float > b = ReadField( referenceFields[ f ].second, &referenceWidth, &referenceHeight );
				ASSERT_TRUE( width == referenceWidth && height == referenceHeight );
				auto found = std::find_if( agreements.begin(), agreements.end(),
					[ & ]( const std::pair< std::string, FieldAgreement >& agreement ) { return agreement.first == fasterFields[ f ].first; } );
				if( found == agreements.end() )
					found = agreements.insert( agreements.end(), { fasterFields[ f ].first, FieldAgreement() } );
				FieldAgreement& agreement = found->second;
				for( size_t t = 0; t < a.size(); t += 4 )
				{
					double difference = 0.0;
					for( size_t k = 0; k < 4; ++k )
					{
						const double scale = std::max( 1.0, double( std::abs( b[ t + k ] ) ) );
						const double d = std::abs( double( a[ t + k ] ) - double( b[ t + k ] ) ) / scale;
						difference = std::max( difference, std::isfinite( d ) ? d : 1e30 );
					}
					++agreement.texels;
					agreement.beyondClose += difference > kFieldClose ? 1 : 0;
					agreement.largest = std::max( agreement.largest, difference );
				}
			}
		}
		EXPECT_GE( agreements.size(), 6u ) << "fields missing";
		for( const auto& field : agreements )
		{
			const FieldAgreement& agreement = field.second;
			const FieldBound& bound = *std::find_if( std::begin( kFieldBounds ), std::end( kFieldBounds ),
				[ & ]( const FieldBound& row ) { return field.first == row.label; } );
			EXPECT_LE( agreement.beyondClose * size_t( bound.closeShare ), agreement.texels )
				<< field.first << ": " << agreement.beyondClose << " of " << agreement.texels << " texels beyond 2^-10 (largest "
				<< agreement.largest * 1024.0 << " x 2^-10)";
			EXPECT_LE( agreement.largest, bound.all ) << field.first << ": largest " << agreement.largest * 1024.0 << " x 2^-10";
			std::printf( "[ field    ] %-34s %-18s %6zu of %8zu texels beyond 2^-10, largest %.3g x 2^-10\n", c.what, field.first.c_str(),
				agreement.beyondClose, agreement.texels, agreement.largest * 1024.0 );
		}
		output.Release();
		faster.DeInitGL();
		reference.DeInitGL();
	}
}

// A main program built for the frame's switches leaves out only steps the uniforms would
// have skipped, and the block search that reads several samples' heights at once reads the
// very heights the one-by-one search reads: the same picture as the general program's, to
// the bit.
TEST_F( ReferencePrograms, ProgramsBuiltForTheSwitchesDrawWhatTheGeneralOneDraws )
{
	using namespace support;
	const ReferenceCase cases[] = {
		{ "defaults, moving", {}, true },
		{ "Inertia 0, moving", { { kInertia, 0.0f } }, true },
		{ "Motion, Volume_3D 1, moving", { { kMotionMode, 1.0f }, { kVolume3D, 1.0f } }, true },
		{ "Volume_3D 0.001, Motion 0.0005", { { kVolume3D, 0.001f }, { kMotionMode, 1.0f }, { kMotion, 0.0005f } }, true },
		// Just above the relief's switch: the general program draws a relief that changes
		// pixels, so a variant that left it out here would show.
		{ "Volume_3D 0.005", { { kVolume3D, 0.005f } }, true },
		// The search reading two, three (the defaults above) or four samples' heights at once.
		{ "Height 1, Angle 90: two samples a read", { { kHeight, 1.0f }, { kAngle, 90.0f } }, true },
		{ "Height 0.5, Angle 170: four", { { kHeight, 0.5f }, { kAngle, 170.0f } }, true },
		{ "Height -0.85, Angle 150: walking up and right", { { kHeight, -0.85f }, { kAngle, 150.0f } }, true },
		// Walks just past each boundary of the samples a read serves (a nineteenth of the
		// walk a sample, along an axis): one sample more would reach beyond the read's cells.
		{ "Cell 6, Height 0.9, Angle 0: 1.02 cells a sample, one a read",
		  { { kCell, 6.0f }, { kHeight, 0.9f }, { kAngle, 0.0f } }, true },
		{ "Cell 12, Height 0.9, Angle 90: 0.51 cells a sample, two a read",
		  { { kCell, 12.0f }, { kHeight, 0.9f }, { kAngle, 90.0f } }, true },
		{ "Cell 12, Height 0.6, Angle 180: 0.34 cells a sample, three a read",
		  { { kCell, 12.0f }, { kHeight, 0.6f }, { kAngle, 180.0f } }, true },
	};
	for( const ReferenceCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		VIVI_Dravik variants;
		VIVI_Dravik general;
		variants.SetMainVariantSettleFrames( 1 );
		general.UseMainVariants( false );
		ASSERT_EQ( variants.InitGL( &viewport_ ), FF_SUCCESS );
		ASSERT_EQ( general.InitGL( &viewport_ ), FF_SUCCESS );
		Agreement agreement;
		DrawSideBySide( variants, general, c, input_, pictures_, kFrames, kPictureWidth, kPictureHeight, &agreement );
		EXPECT_EQ( variants.MainVariantCount(), 1 );
		EXPECT_EQ( general.MainVariantCount(), 0 );
		EXPECT_GT( agreement.covered, agreement.pixels / 20 );
		EXPECT_EQ( agreement.largest, 0 ) << agreement.differing << " of " << agreement.pixels << " pixels differ";
		variants.DeInitGL();
		general.DeInitGL();
	}
}

// An effect that leaves out work where it cannot change the picture draws, for every case,
// what one doing all of it (`whole`, set up by `doAll`) draws: the same picture to the bit.
template< size_t N >
void ExpectTheWholeWorksPicture( const ReferenceCase ( &cases )[ N ], void ( *doAll )( VIVI_Dravik& ), const FFGLViewportStruct& viewport,
                                 host::InputTexture& input, const std::vector< uint8_t >* pictures, int frames, int width, int height )
{
	for( const ReferenceCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		VIVI_Dravik bounded;
		VIVI_Dravik whole;
		doAll( whole );
		ASSERT_EQ( bounded.InitGL( &viewport ), FF_SUCCESS );
		ASSERT_EQ( whole.InitGL( &viewport ), FF_SUCCESS );
		Agreement agreement;
		DrawSideBySide( bounded, whole, c, input, pictures, frames, width, height, &agreement );
		EXPECT_GT( agreement.covered, agreement.pixels / 20 );
		EXPECT_EQ( agreement.largest, 0 ) << agreement.differing << " of " << agreement.pixels << " pixels differ";
		bounded.DeInitGL();
		whole.DeInitGL();
	}
}

// The search leaves out only samples that cannot hit, over walks of every direction and
// length (a negative height walks backwards, no height does not walk).
TEST_F( ReferencePrograms, TheSearchsReachLeavesOutOnlySamplesThatCannotHit )
{
	using namespace support;
	const ReferenceCase cases[] = {
		{ "defaults, moving", {}, true },
		{ "Gamma 3: low blocks", { { kGamma, 3.0f } }, true },
		{ "Gamma 0.3: high blocks", { { kGamma, 0.3f } }, true },
		{ "Height 1, Angle 90", { { kHeight, 1.0f }, { kAngle, 90.0f } }, true },
		{ "Height 0.5, Angle 170", { { kHeight, 0.5f }, { kAngle, 170.0f } }, true },
		{ "Height -0.85, Angle 150", { { kHeight, -0.85f }, { kAngle, 150.0f } }, true },
		{ "Height 0", { { kHeight, 0.0f } }, true },
		{ "Cell 3, Height 1, Angle 10", { { kCell, 3.0f }, { kHeight, 1.0f }, { kAngle, 10.0f } }, true },
		{ "Cell 30, Height 0.2, Angle 0", { { kCell, 30.0f }, { kHeight, 0.2f }, { kAngle, 0.0f } }, true },
		{ "Angle 100000", { { kAngle, 100000.0f } }, true },
		{ "50 % scale, Cell 5", { { kRenderScale, kScaleHalf }, { kCell, 5.0f } }, true },
	};
	ExpectTheWholeWorksPicture( cases, []( VIVI_Dravik& whole ) { whole.UseSearchReach( false ); }, viewport_, input_, pictures_, kFrames,
	                            kPictureWidth, kPictureHeight );
}

// The inertial lag's disc leaves out only taps that cannot move the picture.
TEST_F( ReferencePrograms, TheInertiasReachLeavesOutOnlyTapsThatCannotMoveThePicture )
{
	using namespace support;
	const ReferenceCase cases[] = {
		{ "defaults, moving", {}, true },
		{ "Inertia 2, moving", { { kInertia, 2.0f } }, true },
		{ "Inertia 0.3, moving", { { kInertia, 0.3f } }, true },
		{ "50 % scale, Inertia 2, moving", { { kRenderScale, kScaleHalf }, { kInertia, 2.0f } }, true },
	};
	ExpectTheWholeWorksPicture( cases, []( VIVI_Dravik& whole ) { whole.UseInertiaReach( false ); }, viewport_, input_, pictures_, kFrames,
	                            kPictureWidth, kPictureHeight );
}
} // namespace

namespace
{
bool gBuildComplete = false;
bool FakeCompletion( const ffglex::FFGLShader& )
{
	return gBuildComplete;
}
} // namespace

// Where the driver compiles in the background, settled settings only start their variant's
// build: the general program draws until the driver reports the build complete (here a fake
// answer holds it back), then the variant does, the same picture all along. A build no one
// waits for any more is dropped with its names.
TEST_F( ReferencePrograms, AVariantBuildingInTheBackgroundLeavesTheGeneralProgramDrawing )
{
	const ReferenceCase moving = { "defaults, moving", {}, true };
	VIVI_Dravik background;
	VIVI_Dravik general;
	background.SetMainVariantSettleFrames( 1 );
	background.UseParallelMainBuilds( &FakeCompletion );
	general.UseMainVariants( false );
	ASSERT_EQ( background.InitGL( &viewport_ ), FF_SUCCESS );
	ASSERT_EQ( general.InitGL( &viewport_ ), FF_SUCCESS );

	gBuildComplete = false;
	Agreement waiting;
	DrawSideBySide( background, general, moving, input_, pictures_, kFrames, kPictureWidth, kPictureHeight, &waiting );
	EXPECT_EQ( background.MainVariantCount(), 0 );
	// Both instances hold the registry's one program for the general texts.
	EXPECT_EQ( background.LastMainProgram(), general.LastMainProgram() );
	EXPECT_EQ( waiting.largest, 0 );

	// An instance released while its variant is still building leaves no GL object behind.
	{
		const support::GLObjectCensus before = support::GLObjectCensus::Take();
		VIVI_Dravik released;
		VIVI_Dravik partner;
		released.SetMainVariantSettleFrames( 1 );
		released.UseParallelMainBuilds( &FakeCompletion );
		ASSERT_EQ( released.InitGL( &viewport_ ), FF_SUCCESS );
		ASSERT_EQ( partner.InitGL( &viewport_ ), FF_SUCCESS );
		Agreement ignored;
		DrawSideBySide( released, partner, moving, input_, pictures_, 2, kPictureWidth, kPictureHeight, &ignored );
		EXPECT_EQ( released.MainVariantCount(), 0 );
		released.DeInitGL();
		partner.DeInitGL();
		EXPECT_EQ( support::GLObjectCensus::Take(), before );
	}

	gBuildComplete = true;
	Agreement built;
	DrawSideBySide( background, general, moving, input_, pictures_, 1, kPictureWidth, kPictureHeight, &built );
	EXPECT_EQ( background.MainVariantCount(), 1 );
	EXPECT_NE( background.LastMainProgram(), general.LastMainProgram() );
	EXPECT_GT( built.covered, built.pixels / 20 );
	EXPECT_EQ( built.largest, 0 );
	background.DeInitGL();
	general.DeInitGL();
}
