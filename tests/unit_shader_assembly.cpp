// The text work that turns an effect's GLSL into the framework's programs.
#include "fx/MainVariants.h"
#include "fx/ShaderAssembly.h"

#include "GlslSources.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace
{
// A fixed text as the assembly joins it: the .glsl file without its closing line breaks.
std::string Trimmed( const char* text )
{
	std::string out( text );
	while( !out.empty() && ( out.back() == '\n' || out.back() == '\r' ) )
		out.pop_back();
	return out;
}

struct RewriteCase
{
	const char* input;
	const char* expected;
};

TEST( GuardedMathsRewrite, RewritesCallsAndLeavesEverythingElse )
{
	const RewriteCase cases[] = {
		{ "pow(x, 2.0)", "fxPow(x, 2.0)" },
		{ "a = pow  (x, y);", "a = fxPow  (x, y);" },        // blanks before the bracket
		{ "a = pow\t(x, y);", "a = fxPow\t(x, y);" },        // a tab before the bracket
		{ "a = pow\n(x, y);", "a = pow\n(x, y);" },          // a line break is not skipped
		{ "inversesqrt(x)", "inversesqrt(x)" },              // the end of a longer name
		{ "x.pow(2.0)", "x.pow(2.0)" },                      // method-like call
		{ "pow2(x)", "pow2(x)" },                            // a digit, not a bracket
		{ "my_sqrt(x)", "my_sqrt(x)" },
		{ "log2(x) + log(y)", "fxLog2(x) + fxLog(y)" },      // log2 not re-matched by log
		{ "atan(y, x)", "fxAtan(y, x)" },
		{ "normalize(v)", "fxNormalize(v)" },
		{ "smoothstep(a, b, x)", "fxSmoothstep(a, b, x)" },
		{ "sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))" },
		{ "// pow(x) in a comment", "// fxPow(x) in a comment" }, // comments are rewritten too
		{ "float pow", "float pow" },                        // a name with nothing after it
		{ "fxPow(x, y)", "fxPow(x, y)" },                    // already guarded
		{ "(pow(a,b))*pow(c,d)", "(fxPow(a,b))*fxPow(c,d)" },
	};
	for( const RewriteCase& c : cases )
		EXPECT_EQ( fx::RewriteGuardedMaths( c.input ), c.expected ) << "input: " << c.input;
}

TEST( MainAssembly, OrdersTheFixedTextsAndEditsTheEffect )
{
	const std::string effect = "void helper() { vec2 p = i_uv; }\nvoid main() { fragColor = vec4( pow( i_uv.x, 2.0 ) ); }\n"
	                           "void main() {}\n";
	fx::AssemblyFlags flags;
	flags.inertiaLag = true;
	flags.motionReveal = true;
	const std::string text = fx::AssembleMainText( effect, flags );

	// The flag block comes first and the declarations follow it directly.
	const std::string expectedStart = "#define FX_INERTIA_LAG 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n" +
	                                  Trimmed( kGlsl_main_declarations ) + "\n";
	ASSERT_EQ( text.compare( 0, expectedStart.size(), expectedStart ), 0 ) << text.substr( 0, 300 );

	// Guarded maths, then the library, then the effect, then the wrapper main.
	const size_t guarded = text.find( fx::GuardedMathsText() );
	const size_t library = text.find( "OrvFX common" );
	const size_t renamed = text.find( "void fxMainOrv()" );
	const size_t wrapper = text.rfind( "void main()" );
	ASSERT_NE( guarded, std::string::npos );
	EXPECT_LT( guarded, library );
	EXPECT_LT( library, renamed );
	EXPECT_LT( renamed, wrapper );

	// Only the first main is renamed; every i_uv of the effect reads fxUV.
	const std::string effectPart = text.substr( renamed - 40, wrapper - renamed + 40 );
	EXPECT_NE( effectPart.find( "vec2 p = fxUV;" ), std::string::npos );
	EXPECT_NE( effectPart.find( "fxPow( fxUV.x, 2.0 )" ), std::string::npos );
	EXPECT_NE( text.find( "void main() {}" ), std::string::npos );
	// The wrapper closes the text whole, its own i_uv untouched; only the guarded maths
	// rewrite reaches it.
	const std::string wrapperText = fx::RewriteGuardedMaths( kGlsl_wrapper_main );
	ASSERT_GE( text.size(), wrapperText.size() );
	EXPECT_EQ( text.substr( text.size() - wrapperText.size() ), wrapperText );
}

// The flag block defines every assembly flag once, 1 when it is set and 0 when not, and
// nothing else: all sixteen combinations.
TEST( MainAssembly, FlagBlockDefinesEachFlagOnceWithItsValue )
{
	for( int bits = 0; bits < 16; ++bits )
	{
		fx::AssemblyFlags flags;
		flags.inertiaLag = ( bits & 1 ) != 0;
		flags.make3D = ( bits & 2 ) != 0;
		flags.motionReveal = ( bits & 4 ) != 0;
		flags.brand = ( bits & 8 ) != 0;
		const std::pair< const char*, bool > expected[] = {
			{ "FX_INERTIA_LAG", flags.inertiaLag },
			{ "FX_MAKE_3D", flags.make3D },
			{ "FX_MOTION_REVEAL", flags.motionReveal },
			{ "FX_BRAND", flags.brand },
		};
		std::istringstream lines( fx::FlagBlock( flags ) );
		std::map< std::string, std::string > defined;
		std::string line;
		int count = 0;
		while( std::getline( lines, line ) )
		{
			std::istringstream words( line );
			std::string directive, name, value, rest;
			words >> directive >> name >> value;
			EXPECT_EQ( directive, "#define" ) << line;
			EXPECT_FALSE( words >> rest ) << line;
			defined[ name ] = value;
			++count;
		}
		EXPECT_EQ( count, 4 ) << "flags " << bits;
		for( const auto& flag : expected )
			EXPECT_EQ( defined[ flag.first ], flag.second ? "1" : "0" ) << flag.first << ", flags " << bits;
	}
}

// A program built for fixed switches must hold exactly the steps the general program would
// run for the same frame: BeginFrame's decisions (held against the parameters in
// unit_begin_frame) and the effect's switch, whose value that is not a number keeps its step.
TEST( MainVariantChoice, FixesTheStepsTheUniformsWouldRun )
{
	const float nan = std::numeric_limits< float >::quiet_NaN();
	struct Case
	{
		const char* what;
		bool inertiaActive;
		bool inertiaLowPass;
		bool motionActive;
		float switchValue;
		int inertiaPath;
		int reveal;
		bool switchOff;
	};
	const Case cases[] = {
		{ "defaults", true, false, false, 0.0f, 1, 0, true },
		{ "large output", true, true, false, 0.0f, 2, 0, true },
		{ "no lag", false, false, false, 0.0f, 0, 0, true },
		{ "no lag on a large output", false, true, false, 0.0f, 0, 0, true },
		{ "motion on", true, false, true, 0.0f, 1, 1, true },
		{ "switch at its threshold", true, false, false, 0.001f, 1, 0, true },
		{ "switch on", true, false, false, 0.5f, 1, 0, false },
		{ "switch NaN", true, false, false, nan, 1, 0, false },
		{ "switch at minus infinity", true, false, false, -std::numeric_limits< float >::infinity(), 1, 0, true },
	};
	for( const Case& c : cases )
	{
		SCOPED_TRACE( c.what );
		fx::VariantInputs in;
		in.inertiaActive = c.inertiaActive;
		in.inertiaLowPass = c.inertiaLowPass;
		in.motionActive = c.motionActive;
		in.switchCount = 1;
		in.switchValues[ 0 ] = c.switchValue;
		in.switchLows[ 0 ] = -std::numeric_limits< float >::infinity();
		in.switchHighs[ 0 ] = 0.001f;
		const fx::MainVariant variant = fx::ChooseMainVariant( in );
		EXPECT_EQ( variant.inertiaPath, c.inertiaPath );
		EXPECT_EQ( variant.reveal, c.reveal );
		EXPECT_EQ( variant.switchesOff, c.switchOff ? 1u : 0u );
		EXPECT_FALSE( variant.IsGeneral() );
	}
}

TEST( MainVariantChoice, TheVariantBlockDefinesOnlyWhatIsFixed )
{
	const char* const names[] = { "Volume_3D", "Box" };
	EXPECT_EQ( fx::VariantBlock( fx::MainVariant(), names, 2 ), "" );
	fx::MainVariant variant;
	variant.inertiaPath = 2;
	variant.reveal = 0;
	variant.switchesOff = 2;
	EXPECT_EQ( fx::VariantBlock( variant, names, 2 ), "#define FX_INERTIA_PATH 2\n#define FX_REVEAL_ON 0\n#define FX_OFF_Box 1\n" );
	fx::AssemblyFlags flags;
	const std::string general = fx::AssembleMainText( "void main() {}\n", flags );
	const std::string fixed = fx::AssembleMainText( "void main() {}\n", flags, variant, names, 2 );
	EXPECT_EQ( general.find( "#define FX_INERTIA_PATH" ), std::string::npos );
	EXPECT_EQ( fixed.find( fx::FlagBlock( flags ) + "\n#define FX_INERTIA_PATH 2\n" ), 0u );
}

// Settings that keep changing build nothing: a variant is built only once the frames have
// wanted it eight times in a row.
TEST( MainVariantChoice, OnlySettledSettingsBuildAProgram )
{
	fx::MainVariants variants;
	fx::MainVariant settled;
	settled.inertiaPath = 1;
	fx::MainVariant other = settled;
	other.reveal = 1;
	for( int frame = 1; frame < fx::MainVariants::kSettleFrames; ++frame )
	{
		variants.NextFrame( settled );
		EXPECT_FALSE( variants.CanBuild() ) << frame;
	}
	variants.NextFrame( other );
	EXPECT_FALSE( variants.CanBuild() ) << "a change starts the count again";
	for( int frame = 1; frame < fx::MainVariants::kSettleFrames; ++frame )
		variants.NextFrame( other );
	EXPECT_TRUE( variants.CanBuild() );
	variants.SetSettleFrames( 1 );
	variants.NextFrame( settled );
	EXPECT_TRUE( variants.CanBuild() );
}

// The effect's i_uv must be writable in every program: the main program reads it as fxUV,
// and so do the variants, whose main sets fxUV (and fxUV0) from the input before calling
// the effect. An effect that moves its coordinate (its main is still compiled here, renamed)
// would otherwise assign to an input and fail to build.
TEST( VariantAssembly, StateAndPreReadTheEffectsCoordinateAsFxUV )
{
	const std::string effect = "vec4 fxState( vec2 uv ) { return vec4( i_uv, 0.0, 1.0 ); }\n"
	                           "vec4 fxPre( vec2 uv ) { return vec4( sqrt( uv.x ) ); }\n"
	                           "void main() { i_uv += vec2( 0.1 ); fragColor = vec4( 1.0 ); }\n";
	const std::string state = fx::AssembleStateText( effect );
	const std::string pre = fx::AssemblePreText( effect );
	EXPECT_EQ( state.rfind( Trimmed( kGlsl_state_head ) + "\n", 0 ), 0u );
	EXPECT_EQ( pre.rfind( Trimmed( kGlsl_pre_head ) + "\n", 0 ), 0u );
	for( const std::string* text : { &state, &pre } )
	{
		EXPECT_NE( text->find( "return vec4( fxUV, 0.0, 1.0 );" ), std::string::npos );
		EXPECT_NE( text->find( "void fxUnusedMainOrv() { fxUV += vec2( 0.1 );" ), std::string::npos );
		EXPECT_NE( text->find( "fxSqrt( uv.x )" ), std::string::npos );
		// Nothing but the variant's own main reads the input.
		const size_t variantMain = text->rfind( "\nvoid main()" );
		ASSERT_NE( variantMain, std::string::npos );
		EXPECT_EQ( text->substr( 0, variantMain ).find( "i_uv" ), std::string::npos );
	}
	EXPECT_NE( state.find( "\n" + Trimmed( kGlsl_state_main ) ), std::string::npos );
	EXPECT_NE( pre.find( "\n" + Trimmed( kGlsl_pre_main ) ), std::string::npos );
	// The variant's main gives the effect its coordinate before calling it.
	for( const char* variantMain : { kGlsl_state_main, kGlsl_pre_main } )
	{
		const std::string text = variantMain;
		const size_t set = text.find( "fxUV = i_uv; fxUV0 = i_uv;" );
		ASSERT_NE( set, std::string::npos ) << text;
		EXPECT_LT( set, text.find( "fragColor" ) ) << text;
	}
}

TEST( TextReplacement, FirstAndAll )
{
	std::string text = "void main() void main()";
	EXPECT_TRUE( fx::ReplaceFirst( text, "void main()", "void fxMainOrv()" ) );
	EXPECT_EQ( text, "void fxMainOrv() void main()" );
	EXPECT_FALSE( fx::ReplaceFirst( text, "void  main()", "x" ) );

	// Scanning continues after each replacement, so a replacement containing the pattern
	// does not loop.
	std::string coords = "i_uv+i_uvi_uv";
	fx::ReplaceAll( coords, "i_uv", "fxUV" );
	EXPECT_EQ( coords, "fxUV+fxUVfxUV" );
	std::string growing = "ab";
	fx::ReplaceAll( growing, "a", "aa" );
	EXPECT_EQ( growing, "aab" );
}
} // namespace
