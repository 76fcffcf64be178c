// What the framework's setup call derives from an effect: its parameters, flags and texts.
#include "effect/VIVI_Dravik.h"
#include "fx/FXBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Adds the effect's own parameters (default 0.5, range 0 to 1) before SetupFramework runs, so they
// come first in the list, ahead of the framework's own.
class TestEffect : public FXBase
{
public:
	TestEffect( const std::vector< std::string >& ownParams, const std::string& text, bool want3D, int materialRow, int maskKind )
	{
		for( const std::string& name : ownParams )
			AddParam( ffglqs::ParamRange::Create( name, 0.5f, { 0.0f, 1.0f } ) );
		// The text is scanned here, so the flags and the main text depend only on these arguments
		// and on the parameters added above.
		SetupFramework( text, want3D, materialRow, maskKind );
	}
	FFResult Render( ProcessOpenGLStruct* ) override { return FF_SUCCESS; }
};

// Collects the names by index, from 0 to GetNumParams, so the result is in declaration order.
std::vector< std::string > Names( const CFFGLPluginManager& object )
{
	std::vector< std::string > names;
	for( unsigned int i = 0; i < object.GetNumParams(); ++i )
		names.push_back( object.FindParamInfo( i )->name );
	return names;
}

// An exact, case-sensitive search. When the name is missing, the helper records a non-fatal
// failure and returns -1, a value none of the expected defaults here uses.
float DefaultOf( const CFFGLPluginManager& object, const std::string& name )
{
	for( unsigned int i = 0; i < object.GetNumParams(); ++i )
	{
		if( object.FindParamInfo( i )->name == name )
			return object.FindParamInfo( i )->defaultValue;
	}
	ADD_FAILURE() << "no parameter " << name;
	return -1.0f;
}

// kAlways is declared for every effect and kMotion only when the effect owns none of its names, in
// the order given: motion group, optional Studio_3D, then kAlways.
const std::vector< std::string > kAlways = { "Debris", "Collide", "Ground", "Material", "Edge_Smooth", "Inertia",
	                                         "Scope", "Mask_Source", "Luma_Key", "Render_Scale" };
const std::vector< std::string > kMotion = { "Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay" };

// a is taken by value, so the caller's vector is left as it was.
std::vector< std::string > Join( std::vector< std::string > a, const std::vector< std::string >& b )
{
	a.insert( a.end(), b.begin(), b.end() );
	return a;
}

TEST( FrameworkSetup, DeclaresMotionParametersUnlessTheEffectOwnsThem )
{
	TestEffect bare( {}, "void main() {}", false, 0, 0 );
	EXPECT_EQ( Names( bare ), Join( kMotion, kAlways ) );
	EXPECT_TRUE( bare.HasMotionFeature() );

	TestEffect owner( { "Motion_Sens" }, "void main() {}", false, 0, 0 );
	EXPECT_EQ( Names( owner ), Join( { "Motion_Sens" }, kAlways ) );
	EXPECT_FALSE( owner.HasMotionFeature() );

	// Only the exact, case-sensitive whole name counts.
	for( const char* lookalike : { "motion_sens", "Motion_Sensitivity" } )
	{
		TestEffect other( { lookalike }, "void main() {}", false, 0, 0 );
		EXPECT_TRUE( other.HasMotionFeature() ) << lookalike;
		// 15 = one own parameter + the four motion parameters + the ten in kAlways.
		EXPECT_EQ( other.GetNumParams(), 15u ) << lookalike;
	}
}

// Text containing lowercase "inertia" (even inside a comment) or a call to bodyVel turns the lag
// off. "Inertia2" does not, because the match is case-sensitive.
TEST( FrameworkSetup, GenericInertiaAndStudio3D )
{
	struct Case
	{
		const char* text;
		bool inertiaLag;
	};
	const Case cases[] = {
		{ "void main() { fragColor = vec4( 1.0 ); }", true },
		{ "// no inertia here\nvoid main() {}", false },     // comments count
		{ "void main() { vec2 v = bodyVel( fxUV ); }", false },
		{ "void main() { float Inertia2 = 0.0; }", true },    // case-sensitive
	};
	for( const Case& c : cases )
	{
		TestEffect effect( {}, c.text, false, 0, 0 );
		EXPECT_EQ( effect.HasInertiaLag(), c.inertiaLag ) << c.text;
		// rfind with position 0 finds a match only at index 0, so this checks that the main text
		// starts with the define.
		EXPECT_EQ( effect.GetMainText().rfind( std::string( "#define FX_INERTIA_LAG " ) + ( c.inertiaLag ? "1" : "0" ), 0 ), 0u );
	}

	TestEffect studio( {}, "void main() {}", true, 0, 0 );
	EXPECT_EQ( Names( studio ), Join( Join( kMotion, { "Studio_3D" } ), kAlways ) );
	// Studio_3D goes between the motion group and kAlways.
	EXPECT_NE( studio.GetMainText().find( "#define FX_MAKE_3D 1" ), std::string::npos );
}

TEST( FrameworkSetup, MaskKindAndMaterialRowDefaults )
{
	struct Case
	{
		int maskKind;
		float scope;
		float maskSource;
	};
	// Kind 2 gives Scope 0, kind 1 gives Mask_Source 1, and kinds 0 and 7 both give Scope 1 and
	// Mask_Source 0.
	for( const Case& c : { Case{ 2, 0.0f, 0.0f }, Case{ 1, 1.0f, 1.0f }, Case{ 0, 1.0f, 0.0f }, Case{ 7, 1.0f, 0.0f } } )
	{
		TestEffect effect( {}, "void main() {}", false, 0, c.maskKind );
		EXPECT_EQ( DefaultOf( effect, "Scope" ), c.scope ) << c.maskKind;
		EXPECT_EQ( DefaultOf( effect, "Mask_Source" ), c.maskSource ) << c.maskKind;
	}
	// The material row is held to the range 0 to 9: -3 becomes 0, 12 becomes 9, and 4 stays 4.
	EXPECT_EQ( TestEffect( {}, "void main() {}", false, -3, 0 ).GetDefaultMaterialRow(), 0 );
	EXPECT_EQ( TestEffect( {}, "void main() {}", false, 12, 0 ).GetDefaultMaterialRow(), 9 );
	EXPECT_EQ( TestEffect( {}, "void main() {}", false, 4, 0 ).GetDefaultMaterialRow(), 4 );
}

TEST( FrameworkSetup, BlockReliefEffect )
{
	VIVI_Dravik effect;
	const std::vector< std::string > own = { "Palette", "Cell", "Height", "Angle", "Gamma", "Box", "Volume_3D", "Mix" };
	EXPECT_EQ( Names( effect ), Join( Join( own, kMotion ), kAlways ) );
	EXPECT_TRUE( effect.HasMotionFeature() );
	EXPECT_TRUE( effect.HasInertiaLag() );
	EXPECT_FALSE( effect.Wants3D() );
	EXPECT_EQ( effect.GetDefaultMaterialRow(), 1 );
	EXPECT_EQ( effect.GetMainText().rfind( "#define FX_INERTIA_LAG 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0\n", 0 ),
	           0u );
	EXPECT_TRUE( effect.GetStateText().empty() );
	EXPECT_TRUE( effect.GetPreText().empty() );
	// Display names show underscores as spaces.
	EXPECT_EQ( effect.FindParamInfo( 11 )->displayName, "Motion Decay" );
	EXPECT_EQ( effect.FindParamInfo( 6 )->displayName, "Volume 3D" );
	// The kit's header ends its parameter lines with the last framework parameter.
	const std::string header = effect.CreateFragmentHeader();
	EXPECT_NE( header.find( "uniform float Render_Scale;\n" ), std::string::npos );
	// The gap from the last match to the end equals the line's own length, so nothing follows that
	// line.
	EXPECT_EQ( header.size() - header.rfind( "uniform float Render_Scale;\n" ), std::string( "uniform float Render_Scale;\n" ).size() );
}
} // namespace
