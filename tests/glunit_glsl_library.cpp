// The shared GLSL library and the guarded maths, run on the GPU: each probe is one GLSL
// expression evaluated by a small program (the kit's header + guarded maths + rewritten
// library + a probe main) into one texel of an RGBA32F target, read back as floats. The
// framework's main runs here too, around a probe effect, on planted physics fields.
//
// Tolerances: llvmpipe computes in IEEE single precision. Results that only copy, clamp,
// select or mix representable values are compared exactly (tolerance 0). Results that pass
// through a division or a transcendental function (pow, exp, log, atan, sin/cos) are allowed
// 1e-6 relative to max(1, |expected|) where the chain is short, 1e-5 where an approximated
// transcendental is involved: both are far below the 1/255 of an 8-bit output step and far
// above single-precision rounding of these few operations.
#include "effect/VIVI_Dravik.h"
#include "fx/ShaderAssembly.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The kit's header in front of every fragment program, as the kit builds it for this
// effect: version, output, standard uniforms and one uniform per parameter.
const std::string& KitHeader()
{
	static const std::string header = VIVI_Dravik().CreateFragmentHeader();
	return header;
}

// The kit's effect vertex program in miniature: one oversized triangle, i_uv scaled by maxUV.
const char* const kVertexText =
	"#version 410 core\n"
	"uniform vec2 maxUV;\n"
	"out vec2 i_uv;\n"
	"void main()\n"
	"{\n"
	"	vec2 corner = vec2( float( ( gl_VertexID << 1 ) & 2 ), float( gl_VertexID & 2 ) );\n"
	"	i_uv = corner * maxUV;\n"
	"	gl_Position = vec4( corner * 2.0 - 1.0, 0.0, 1.0 );\n"
	"}\n";

// Values a compiler cannot fold: the guards must work on run-time data.
const char* const kProbeUniforms =
	"uniform float probeNaN;\n"
	"uniform float probeInf;\n"
	"uniform float probeZero;\n"
	"uniform float probeNeg;\n"
	"vec4 hudProbe( vec3 col, float alpha, vec4 hud ) { hudOver( col, alpha, hud ); return vec4( col, alpha ); }\n";

// Texture units of the probe programs.
enum Unit : GLint
{
	kUnitInput = 0,
	kUnitMaskField = 1,
	kUnitState = 2,
	kUnitPre = 3,
	kUnitPhysics = 4,
};

const float kResolution[ 2 ] = { 1920.0f, 1080.0f };
// The input is 8 texels wide of which 3.5 are visible (maxUV.x = 3.5 / 8): the picture's
// right edge runs through texel 3, so a read clamped to the picture lands on texel 3 and an
// unclamped one on the hidden texel 7.
const float kMaxUV[ 2 ] = { 0.4375f, 1.0f };

// Input texels, premultiplied: half-covered orange, transparent, a keyed-out pixel whose
// alpha is below the 1e-4 guard, opaque; the hidden texels are magenta, so that a read that
// forgets maxUV or the clamp shows.
const float kInputTexels[ 8 ][ 4 ] = {
	{ 0.4f, 0.2f, 0.1f, 0.5f },
	{ 0.0f, 0.0f, 0.0f, 0.0f },
	{ 0.00005f, 0.00005f, 0.0f, 0.00005f },
	{ 0.9f, 0.6f, 0.3f, 1.0f },
	{ 1.0f, 0.0f, 1.0f, 1.0f },
	{ 1.0f, 0.0f, 1.0f, 1.0f },
	{ 1.0f, 0.0f, 1.0f, 1.0f },
	{ 1.0f, 0.0f, 1.0f, 1.0f },
};

struct MaskSettings
{
	float scope;
	float maskSource;
	float lumaKey;
};

float Smoothstep( float a, float b, float x )
{
	float t = std::min( std::max( ( x - a ) / ( b - a ), 0.0f ), 1.0f );
	return t * t * ( 3.0f - 2.0f * t );
}

bool Near( float got, float want, float tolerance )
{
	return std::fabs( got - want ) <= tolerance * std::max( 1.0f, std::fabs( want ) );
}

std::string WithLineNumbers( const std::string& text )
{
	std::istringstream in( text );
	std::string line;
	std::string out;
	char number[ 16 ];
	for( int n = 1; std::getline( in, line ); ++n )
	{
		std::snprintf( number, sizeof( number ), "%5d  ", n );
		out += number + line + "\n";
	}
	return out;
}

// Kit header, guarded maths, then library and probe text through the rewrite, as the
// framework assembles an effect program.
std::string FragmentText( const std::string& probeText )
{
	return KitHeader() + fx::GuardedMathsText() + "\n" +
	       fx::RewriteGuardedMaths( std::string( fx::LibraryText() ) + "\n" + kProbeUniforms + probeText );
}

GLuint CompileStage( GLenum stage, const std::string& text, std::string* log )
{
	GLuint shader = glCreateShader( stage );
	const char* source = text.c_str();
	glShaderSource( shader, 1, &source, nullptr );
	glCompileShader( shader );
	GLint ok = GL_FALSE;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &ok );
	if( ok == GL_TRUE )
		return shader;
	GLint length = 0;
	glGetShaderiv( shader, GL_INFO_LOG_LENGTH, &length );
	std::string message( static_cast< size_t >( std::max( length, 1 ) ), '\0' );
	glGetShaderInfoLog( shader, length, nullptr, &message[ 0 ] );
	if( log )
		*log = message;
	glDeleteShader( shader );
	return 0;
}

class GlslLibraryTest : public support::GLContextTest
{
protected:
	// The suite's context with the probes' inputs, made once.
	static void SetUpTestSuite()
	{
		GLContextTest::SetUpTestSuite();
		if( !MakeSuiteContextCurrent() )
			return;
		glGenVertexArrays( 1, &vertexArray_ );
		// Bound once, so that it exists (for the census of every test) before any test.
		glBindVertexArray( vertexArray_ );
		glBindVertexArray( 0 );
		std::vector< float > input( &kInputTexels[ 0 ][ 0 ], &kInputTexels[ 0 ][ 0 ] + 8 * 4 );
		inputTexture_ = MakeTexture( 8, 1, input );
		// A field with a sharp step in its blurs down the middle (x = 0.5) and luma rising
		// with y: every texel differs, and relief lighting has slopes to react to.
		std::vector< float > stepped;
		for( int y = 0; y < 16; ++y )
			for( int x = 0; x < 16; ++x )
			{
				float blur = x < 8 ? 0.2f : 0.9f;
				stepped.insert( stepped.end(), { 1.0f, blur, blur, 0.25f + y / 64.0f } );
			}
		steppedField_ = MakeTexture( 16, 16, stepped );
		// "Full Frame": subject everywhere, picture of uniform brightness.
		std::vector< float > flat;
		for( int i = 0; i < 16; ++i )
			flat.insert( flat.end(), { 1.0f, 1.0f, 1.0f, 0.5f } );
		uniformField_ = MakeTexture( 4, 4, flat );
		// Per-cell memories: texel (x, y) holds (x, y, id, 1), id telling the two apart.
		stateTexture_ = MakeTexture( 4, 4, CellTexels( 1.0f ) );
		preTexture_ = MakeTexture( 4, 4, CellTexels( 2.0f ) );
		glBindTexture( GL_TEXTURE_2D, 0 );
	}

	static void TearDownTestSuite()
	{
		if( MakeSuiteContextCurrent() )
		{
			GLuint textures[] = { inputTexture_, steppedField_, uniformField_, stateTexture_, preTexture_ };
			glDeleteTextures( 5, textures );
			glDeleteVertexArrays( 1, &vertexArray_ );
			EXPECT_EQ( glGetError(), static_cast< GLenum >( GL_NO_ERROR ) );
		}
		GLContextTest::TearDownTestSuite();
	}

	static std::vector< float > CellTexels( float id )
	{
		std::vector< float > texels;
		for( int y = 0; y < 4; ++y )
			for( int x = 0; x < 4; ++x )
				texels.insert( texels.end(), { float( x ), float( y ), id, 1.0f } );
		return texels;
	}

	// Float texels read with nearest filtering, so every read is one exact stored value.
	static GLuint MakeTexture( int width, int height, const std::vector< float >& texels )
	{
		GLuint texture = 0;
		glGenTextures( 1, &texture );
		glBindTexture( GL_TEXTURE_2D, texture );
		glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, texels.data() );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE );
		return texture;
	}

	// Answers 0 and fills *log when the probe text does not build.
	static GLuint BuildProgram( const std::string& probeText, std::string* log )
	{
		return BuildFragment( FragmentText( probeText ), log );
	}

	static GLuint BuildFragment( const std::string& fragmentText, std::string* log )
	{
		GLuint vertex = CompileStage( GL_VERTEX_SHADER, kVertexText, log );
		GLuint fragment = vertex ? CompileStage( GL_FRAGMENT_SHADER, fragmentText, log ) : 0;
		GLuint program = 0;
		if( vertex && fragment )
		{
			program = glCreateProgram();
			glAttachShader( program, vertex );
			glAttachShader( program, fragment );
			glLinkProgram( program );
			GLint ok = GL_FALSE;
			glGetProgramiv( program, GL_LINK_STATUS, &ok );
			if( ok != GL_TRUE )
			{
				char message[ 4096 ] = {};
				glGetProgramInfoLog( program, sizeof( message ) - 1, nullptr, message );
				if( log )
					*log = message;
				glDeleteProgram( program );
				program = 0;
			}
			else
			{
				glDetachShader( program, vertex );
				glDetachShader( program, fragment );
			}
		}
		glDeleteShader( vertex );
		glDeleteShader( fragment );
		if( !program && log )
			*log += "\n" + WithLineNumbers( fragmentText );
		return program;
	}

	static void SetFloat( GLuint program, const char* name, float value )
	{
		glUniform1f( glGetUniformLocation( program, name ), value );
	}

	// Builds the probe text, draws it into a width x height RGBA32F target and answers the
	// texels, bottom row first. The mask settings and the mask field are those of the case.
	static std::vector< float > Run( const std::string& probeText, int width, int height,
		const MaskSettings& mask = { 1.0f, 0.0f, 0.5f }, GLuint maskField = 0 )
	{
		return Draw( FragmentText( probeText ), width, height, mask, maskField );
	}

	// Run for a whole fragment text, with a physics field and an Inertia of the caller's.
	static std::vector< float > Draw( const std::string& fragmentText, int width, int height, const MaskSettings& mask,
		GLuint maskField, GLuint physField = 0, float inertia = 1.0f )
	{
		std::vector< float > texels;
		std::string log;
		GLuint program = BuildFragment( fragmentText, &log );
		EXPECT_NE( program, 0u ) << log;
		if( !program )
			return texels;

		GLuint target = 0;
		GLuint framebuffer = 0;
		glGenTextures( 1, &target );
		glBindTexture( GL_TEXTURE_2D, target );
		glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr );
		glGenFramebuffers( 1, &framebuffer );
		glBindFramebuffer( GL_FRAMEBUFFER, framebuffer );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0 );
		EXPECT_EQ( glCheckFramebufferStatus( GL_FRAMEBUFFER ), static_cast< GLenum >( GL_FRAMEBUFFER_COMPLETE ) );

		glUseProgram( program );
		glUniform2f( glGetUniformLocation( program, "resolution" ), kResolution[ 0 ], kResolution[ 1 ] );
		glUniform2f( glGetUniformLocation( program, "maxUV" ), kMaxUV[ 0 ], kMaxUV[ 1 ] );
		glUniform2f( glGetUniformLocation( program, "fieldTexel" ), 1.0f / 480.0f, 1.0f / 270.0f );
		SetFloat( program, "time", 3.25f );
		SetFloat( program, "Inertia", inertia );
		// The lag's amount as BeginFrame hands it on (the callers' values are within 0..2).
		SetFloat( program, "fxInertia", inertia );
		SetFloat( program, "Scope", mask.scope );
		SetFloat( program, "Mask_Source", mask.maskSource );
		SetFloat( program, "Luma_Key", mask.lumaKey );
		SetFloat( program, "probeNaN", std::numeric_limits< float >::quiet_NaN() );
		SetFloat( program, "probeInf", std::numeric_limits< float >::infinity() );
		SetFloat( program, "probeZero", 0.0f );
		SetFloat( program, "probeNeg", -8.0f );
		glUniform1i( glGetUniformLocation( program, "inputTexture" ), kUnitInput );
		glUniform1i( glGetUniformLocation( program, "maskField" ), kUnitMaskField );
		glUniform1i( glGetUniformLocation( program, "stateTex" ), kUnitState );
		glUniform1i( glGetUniformLocation( program, "preTex" ), kUnitPre );
		glUniform1i( glGetUniformLocation( program, "physField" ), kUnitPhysics );

		const std::pair< GLint, GLuint > bindings[] = {
			{ kUnitInput, inputTexture_ },
			{ kUnitMaskField, maskField ? maskField : steppedField_ },
			{ kUnitState, stateTexture_ },
			{ kUnitPre, preTexture_ },
			{ kUnitPhysics, physField },
		};
		for( const auto& binding : bindings )
		{
			glActiveTexture( GL_TEXTURE0 + binding.first );
			glBindTexture( GL_TEXTURE_2D, binding.second );
		}

		glViewport( 0, 0, width, height );
		glBindVertexArray( vertexArray_ );
		glDrawArrays( GL_TRIANGLES, 0, 3 );
		texels.resize( static_cast< size_t >( width ) * height * 4 );
		glReadPixels( 0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data() );

		for( const auto& binding : bindings )
		{
			glActiveTexture( GL_TEXTURE0 + binding.first );
			glBindTexture( GL_TEXTURE_2D, 0 );
		}
		glActiveTexture( GL_TEXTURE0 );
		glBindVertexArray( 0 );
		glUseProgram( 0 );
		glBindFramebuffer( GL_FRAMEBUFFER, 0 );
		glDeleteFramebuffers( 1, &framebuffer );
		glDeleteTextures( 1, &target );
		glDeleteProgram( program );
		return texels;
	}

	static GLuint vertexArray_;
	static GLuint inputTexture_;
	static GLuint steppedField_;
	static GLuint uniformField_;
	static GLuint stateTexture_;
	static GLuint preTexture_;
};

GLuint GlslLibraryTest::vertexArray_ = 0;
GLuint GlslLibraryTest::inputTexture_ = 0;
GLuint GlslLibraryTest::steppedField_ = 0;
GLuint GlslLibraryTest::uniformField_ = 0;
GLuint GlslLibraryTest::stateTexture_ = 0;
GLuint GlslLibraryTest::preTexture_ = 0;

struct Probe
{
	const char* name;
	const char* expression; // a vec4
	float expected[ 4 ];
	float tolerance;
};

// uv of the visible input texels 0..3 (texel 3 at the picture's right edge).
#define TEXEL_UV( k ) "vec2( ( " #k ".0 + 0.5 ) / 3.5, 0.5 )"

const Probe kProbes[] = {
	// Coordinates at 1920 x 1080.
	{ "toP(1,1)", "vec4( toP( vec2( 1.0 ) ), 0.0, 0.0 )", { 1920.0f / 1080.0f, 1.0f, 0.0f, 0.0f }, 1e-6f },
	{ "toUV(toP(1,1))", "vec4( toUV( toP( vec2( 1.0 ) ) ), 0.0, 0.0 )", { 1.0f, 1.0f, 0.0f, 0.0f }, 1e-6f },
	{ "rot2 +90deg", "vec4( rot2( 0.5 * PI ) * vec2( 1.0, 0.0 ), 0.0, 0.0 )", { 0.0f, 1.0f, 0.0f, 0.0f }, 1e-6f },

	// Colours and output guards.
	{ "hex", "vec4( hex( 0xFF8000 ), 0.0 )", { 1.0f, 128.0f / 255.0f, 0.0f, 0.0f }, 1e-6f },
	{ "grad4 0.2", "vec4( grad4( 0.2, vec3( 1, 0, 0 ), vec3( 0, 1, 0 ), vec3( 0, 0, 1 ), vec3( 1 ) ), 0.0 )", { 0.4f, 0.6f, 0.0f, 0.0f }, 1e-6f },
	{ "grad4 0.5", "vec4( grad4( 0.5, vec3( 1, 0, 0 ), vec3( 0, 1, 0 ), vec3( 0, 0, 1 ), vec3( 1 ) ), 0.0 )", { 0.0f, 0.5f, 0.5f, 0.0f }, 1e-6f },
	{ "grad4 2.0", "vec4( grad4( 2.0, vec3( 1, 0, 0 ), vec3( 0, 1, 0 ), vec3( 0, 0, 1 ), vec3( 1 ) ), 0.0 )", { 1.0f, 1.0f, 1.0f, 0.0f }, 1e-6f },
	{ "outPM", "outPM( vec3( 2.0, 0.5, -1.0 ), 0.5 )", { 0.5f, 0.25f, 0.0f, 0.5f }, 0.0f },
	{ "safePM channel above alpha", "safePM( vec4( 0.8, 0.2, 0.1, 0.5 ) )", { 0.5f, 0.2f, 0.1f, 0.5f }, 0.0f },
	{ "safePM out of range", "safePM( vec4( -0.5, 2.0, 0.3, 1.5 ) )", { 0.0f, 1.0f, 0.3f, 1.0f }, 0.0f },
	{ "safePM NaN channel", "safePM( vec4( 0.8, probeNaN, 0.1, 0.5 ) )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
	{ "safePM inf alpha", "safePM( vec4( 0.2, 0.2, 0.2, probeInf ) )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
	{ "safePM -inf channel", "safePM( vec4( -probeInf, 0.2, 0.2, 1.0 ) )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
	{ "over", "over( vec4( 0.5, 0.0, 0.0, 0.5 ), vec4( 0.0, 0.0, 1.0, 1.0 ) )", { 0.5f, 0.0f, 0.5f, 1.0f }, 0.0f },
	{ "hudOver transparent hud", "hudProbe( vec3( 0.2, 0.4, 0.6 ), 0.7, vec4( 0.0 ) )", { 0.2f, 0.4f, 0.6f, 0.7f }, 1e-6f },
	{ "hudOver onto transparent", "hudProbe( vec3( 0.9 ), 0.0, vec4( 0.3, 0.15, 0.0, 0.5 ) )", { 0.6f, 0.3f, 0.0f, 0.5f }, 1e-6f },
	{ "hudOver both transparent", "hudProbe( vec3( 0.9, 0.8, 0.7 ), 0.0, vec4( 0.0 ) )", { 0.9f, 0.8f, 0.7f, 0.0f }, 0.0f },

	// Guarded maths, reached through the rewrite of plain calls.
	{ "normalize zero vec2", "vec4( normalize( vec2( probeZero ) ), 0.0, 0.0 )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
	{ "normalize zero vec3", "vec4( normalize( vec3( probeZero ) ), 0.0 )", { 0.0f, 0.0f, 1.0f, 0.0f }, 0.0f },
	{ "normalize zero vec4", "normalize( vec4( probeZero ) )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
	{ "normalize (3,4)", "vec4( normalize( vec2( 3.0, 4.0 ) + probeZero ), 0.0, 0.0 )", { 0.6f, 0.8f, 0.0f, 0.0f }, 1e-6f },
	{ "smoothstep a == b", "vec4( smoothstep( 0.5, 0.5, vec3( 0.4, 0.5, 0.6 ) + probeZero ), 0.0 )", { 0.0f, 1.0f, 1.0f, 0.0f }, 0.0f },
	{ "smoothstep a > b", "vec4( smoothstep( 1.0, 0.0, 0.25 + probeZero ), 0.0, 0.0, 0.0 )", { 0.84375f, 0.0f, 0.0f, 0.0f }, 1e-6f },
	{ "smoothstep vector edges", "vec4( smoothstep( vec2( 0.0, 1.0 ), vec2( 1.0 ), vec2( 0.5, 0.9 ) + probeZero ), 0.0, 0.0 )", { 0.5f, 0.0f, 0.0f, 0.0f }, 1e-6f },
	{ "pow negative and zero base", "vec4( pow( probeNeg, 2.0 ), pow( probeNeg, 1.0 / 3.0 ), pow( probeZero, 0.0 ), pow( 2.0 + probeZero, 10.0 ) )", { 0.0f, 1e-10f, 1.0f, 1024.0f }, 1e-5f },
	{ "atan", "vec4( atan( probeZero, probeZero ), atan( 1.0 + probeZero, probeZero ), atan( 1.0 + probeZero ), 0.0 )", { 0.0f, 1.5707963f, 0.7853982f, 0.0f }, 1e-5f },
	{ "sqrt log log2 of bad input", "vec4( sqrt( probeNeg ), log( probeNeg ), log2( probeZero ), 0.0 )", { 0.0f, -69.0775528f, -99.6578428f, 0.0f }, 1e-5f },

	// The input picture: maxUV applied, uv clamped, straight colour guarded.
	{ "srcPM texel 0", "srcPM( " TEXEL_UV( 0 ) " )", { 0.4f, 0.2f, 0.1f, 0.5f }, 0.0f },
	{ "srcPM texel 3 (maxUV)", "srcPM( " TEXEL_UV( 3 ) " )", { 0.9f, 0.6f, 0.3f, 1.0f }, 0.0f },
	{ "srcPM right of picture", "srcPM( vec2( 3.0, 0.5 ) )", { 0.9f, 0.6f, 0.3f, 1.0f }, 0.0f },
	{ "srcRGB half covered", "vec4( srcRGB( " TEXEL_UV( 0 ) " ), 0.0 )", { 0.8f, 0.4f, 0.2f, 0.0f }, 1e-6f },
	{ "srcRGB alpha below 1e-4", "vec4( srcRGB( " TEXEL_UV( 2 ) " ), 0.0 )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },

	// Fields and relief.
	{ "field clamped", "field( vec2( -2.0, 0.5 ) )", { 1.0f, 0.2f, 0.2f, 0.375f }, 0.0f },
	{ "vol3D amt 0", "vec4( vol3D( vec3( 0.1, 0.7, 1.3 ) + probeZero, vec2( 0.5 ), probeZero ), 0.0 )", { 0.1f, 0.7f, 1.3f, 0.0f }, 0.0f },
	{ "vol3D amt -5", "vec4( vol3D( vec3( 0.1, 0.7, 1.3 ) + probeZero, vec2( 0.5 ), -5.0 + probeZero ), 0.0 )", { 0.1f, 0.7f, 1.3f, 0.0f }, 0.0f },
	{ "make3DPM all amounts 0", "make3DPM( vec4( 0.2, 0.1, 0.05, 0.4 ), vec2( 0.5 ), probeZero, probeZero, probeZero )", { 0.2f, 0.1f, 0.05f, 0.4f }, 1e-6f },
	{ "make3DPM keyed-out pixel", "make3DPM( vec4( 0.00004, 0.00002, 0.0, 0.00005 ), vec2( 0.5 ), probeZero, probeZero, probeZero )", { 0.0f, 0.0f, 0.0f, 0.00005f }, 0.0f },

	// Per-cell memories: one texel, clamped to the texture.
	{ "stateCell outside", "stateCell( vec2( -0.5, 2.0 ) )", { 0.0f, 3.0f, 1.0f, 1.0f }, 0.0f },
	{ "stateCell inside", "stateCell( vec2( 0.3, 0.6 ) )", { 1.0f, 2.0f, 1.0f, 1.0f }, 0.0f },
	{ "preCell inside", "preCell( vec2( 0.99, 0.01 ) )", { 3.0f, 0.0f, 2.0f, 1.0f }, 0.0f },

	// The brand kit, unbound: nothing anywhere.
	{ "brandScreen unset", "brandScreen( vec4( 0.1, 0.2, 0.3, 0.4 ), vec2( 0.5 ) )", { 0.1f, 0.2f, 0.3f, 0.4f }, 0.0f },
	{ "brand text unset", "vec4( brandText( 0, vec2( 0.55 ), vec2( 0.5 ), 0.1 ), brandC( 0, vec2( 0.55 ), vec2( 0.5 ), 0.1 ), brandLB( 0, vec2( 0.55 ), vec2( 0.5 ), 0.1, 1.0 ), brandW( 0 ) )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
	{ "brand logo unset", "brandLogoAt( vec2( 0.55 ), vec2( 0.5 ), 0.1 ) + brandLogoBeside( vec2( 0.55 ), vec2( 0.5 ), 0.1 ) + brandLogoPM( vec2( 0.5 ) )", { 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
};

TEST_F( GlslLibraryTest, ProbesMatchTheirExpectedValues )
{
	const int count = static_cast< int >( sizeof( kProbes ) / sizeof( kProbes[ 0 ] ) );
	std::string text = "void main()\n{\n\tint probe = int( gl_FragCoord.x );\n\tvec4 r = vec4( -7.0 );\n";
	for( int i = 0; i < count; ++i )
		text += "\tif( probe == " + std::to_string( i ) + " ) r = " + kProbes[ i ].expression + ";\n";
	text += "\tfragColor = r;\n}\n";

	std::vector< float > texels = Run( text, count, 1 );
	ASSERT_EQ( texels.size(), static_cast< size_t >( count ) * 4 );
	for( int i = 0; i < count; ++i )
	{
		const Probe& probe = kProbes[ i ];
		for( int c = 0; c < 4; ++c )
			EXPECT_TRUE( Near( texels[ i * 4 + c ], probe.expected[ c ], probe.tolerance ) )
				<< probe.name << " [" << c << "]: got " << texels[ i * 4 + c ] << ", want " << probe.expected[ c ];
	}
}

// maskAt at the four visible input texels under each mask setting, against the rule written
// out on the CPU. Option values are tested with the 0.5 threshold the host protocol implies.
TEST_F( GlslLibraryTest, MaskAtFollowsScopeAndMaskSource )
{
	const MaskSettings kSettings[] = {
		{ 0.0f, 1.0f, 0.5f }, // Full Frame whatever the source says
		{ 1.0f, 0.0f, 0.5f }, // Person, alpha
		{ 1.0f, 1.0f, 0.55f }, // Person, luma key above the orange, below the opaque pixel
		{ 1.0f, 1.0f, 0.5f }, // key inside the orange's soft edge
		{ 0.6f, 1.4f, 0.0f }, // fractional options; key 0: only the transparent pixels fail
		{ 1.0f, 2.0f, 0.5f }, // Person, motion: the mask field's
		{ 1.0f, 1.6f, 0.5f }, // a fraction that rounds to motion
	};
	std::string text = "void main()\n{\n\tfragColor = vec4( maskAt( " TEXEL_UV( 0 ) " ), maskAt( " TEXEL_UV( 1 ) " ), maskAt( " TEXEL_UV( 2 ) " ), maskAt( " TEXEL_UV( 3 ) " ) );\n}\n";
	for( const MaskSettings& settings : kSettings )
	{
		std::vector< float > texels = Run( text, 1, 1, settings );
		ASSERT_EQ( texels.size(), 4u );
		for( int k = 0; k < 4; ++k )
		{
			const float* t = kInputTexels[ k ];
			float want = 1.0f;
			if( settings.scope >= 0.5f )
			{
				if( int( settings.maskSource + 0.5f ) >= 2 )
				{
					// The subject from motion exists at field size only: the field's r (1 all
					// over the stepped field), whatever the input's alpha.
					want = 1.0f;
				}
				else if( int( settings.maskSource + 0.5f ) == 1 )
				{
					float luma = 0.0f;
					if( t[ 3 ] > 1e-4f )
						luma = ( 0.299f * t[ 0 ] + 0.587f * t[ 1 ] + 0.114f * t[ 2 ] ) / t[ 3 ];
					want = t[ 3 ] >= 1e-4f ? Smoothstep( settings.lumaKey - 0.04f, settings.lumaKey + 0.04f, luma ) : 0.0f;
				}
				else
				{
					want = t[ 3 ];
				}
			}
			EXPECT_NEAR( texels[ k ], want, 1e-5f ) << "Scope " << settings.scope << " Mask_Source " << settings.maskSource
			                                         << " Luma_Key " << settings.lumaKey << " texel " << k;
		}
	}
}

// Over a uniform field (Full Frame, constant luma) nothing has a slope, so vol3D at full
// amount keeps every colour. The same program over the stepped field must change colours,
// or the first half would prove nothing.
TEST_F( GlslLibraryTest, Vol3DKeepsColoursOfAFlatField )
{
	const float kColour[ 3 ] = { 0.2f, 0.5f, 0.9f };
	const int width = 32;
	const int height = 18;
	std::string text = "void main()\n{\n\tvec2 uv = gl_FragCoord.xy / vec2( 32.0, 18.0 );\n"
	                   "\tfragColor = vec4( vol3D( vec3( 0.2, 0.5, 0.9 ), uv, 1.0 ), 0.0 );\n}\n";

	std::vector< float > flat = Run( text, width, height, { 1.0f, 0.0f, 0.5f }, uniformField_ );
	ASSERT_EQ( flat.size(), static_cast< size_t >( width * height * 4 ) );
	float flatChange = 0.0f;
	for( int i = 0; i < width * height; ++i )
		for( int c = 0; c < 3; ++c )
			flatChange = std::max( flatChange, std::fabs( flat[ i * 4 + c ] - kColour[ c ] ) );
	// The flat-normal terms cancel through a division and a pow: 1e-5.
	EXPECT_LE( flatChange, 1e-5f );

	std::vector< float > stepped = Run( text, width, height, { 1.0f, 0.0f, 0.5f }, steppedField_ );
	ASSERT_EQ( stepped.size(), flat.size() );
	float steppedChange = 0.0f;
	for( int i = 0; i < width * height; ++i )
		for( int c = 0; c < 3; ++c )
			steppedChange = std::max( steppedChange, std::fabs( stepped[ i * 4 + c ] - kColour[ c ] ) );
	EXPECT_GT( steppedChange, 0.05f );
}

// Noises and hashes over a 160 x 90 grid of points 0.05 apart, negative and positive
// coordinates, far from the origin too. Ranges as the library promises them; a minimum spread
// so a constant cannot pass; and for the noises a bound on the step between neighbouring
// points. Honest steps here are below 0.3 for snoise and 0.15 for the others; a wrong simplex
// corner, offset or gradient sign (tried by hand) jumps by 0.5 to 1.5 somewhere on the grid.
TEST_F( GlslLibraryTest, NoisesAndHashesStayInTheirRanges )
{
	struct GridProbe
	{
		const char* name;
		const char* expression; // a float of the point p
		float low;
		float high;
		float minSpread;
		float maxNeighbourStep; // 0: not continuous
	};
	const GridProbe kGridProbes[] = {
		// p spans 8 x 4.5 units: many noise cells, steps of 0.05.
		{ "fbm2", "fbm2( p )", 0.0f, 1.0f, 0.4f, 0.25f },
		{ "fbm2 far", "fbm2( p + vec2( 3000.0, -2000.0 ) )", 0.0f, 1.0f, 0.4f, 0.25f },
		{ "vnoise", "vnoise( p * 2.0 )", 0.0f, 1.0f, 0.6f, 0.25f },
		// fbm3 is 'close to' 0..1: simplex noise reaches about +-1.
		{ "fbm3", "fbm3( vec3( p, 1.7 ) )", -0.05f, 1.05f, 0.4f, 0.3f },
		{ "snoise", "snoise( vec3( p, 0.35 * p.x - 2.1 ) )", -1.05f, 1.05f, 1.0f, 0.4f },
		{ "hash11", "hash11( p.x * 37.0 + p.y * 1013.0 )", 0.0f, 1.0f, 0.9f, 0.0f },
		{ "hash21", "hash21( p * 13.0 )", 0.0f, 1.0f, 0.9f, 0.0f },
		{ "hash22.x", "hash22( p * 13.0 ).x", 0.0f, 1.0f, 0.9f, 0.0f },
		{ "hash22.y", "hash22( p * 13.0 ).y", 0.0f, 1.0f, 0.9f, 0.0f },
		{ "hash32.x", "hash32( p * 13.0 ).x", 0.0f, 1.0f, 0.9f, 0.0f },
		{ "hash32.z", "hash32( p * 13.0 ).z", 0.0f, 1.0f, 0.9f, 0.0f },
	};
	const int width = 160;
	const int height = 90;
	for( const GridProbe& probe : kGridProbes )
	{
		std::string text = std::string( "void main()\n{\n\tvec2 p = ( gl_FragCoord.xy - vec2( 80.0, 45.0 ) ) * 0.05;\n" ) +
		                   "\tfragColor = vec4( " + probe.expression + ", 0.0, 0.0, 1.0 );\n}\n";
		std::vector< float > texels = Run( text, width, height );
		ASSERT_EQ( texels.size(), static_cast< size_t >( width * height * 4 ) ) << probe.name;
		float low = texels[ 0 ];
		float high = texels[ 0 ];
		float step = 0.0f;
		for( int y = 0; y < height; ++y )
			for( int x = 0; x < width; ++x )
			{
				float v = texels[ ( y * width + x ) * 4 ];
				ASSERT_TRUE( std::isfinite( v ) ) << probe.name;
				low = std::min( low, v );
				high = std::max( high, v );
				if( x > 0 )
					step = std::max( step, std::fabs( v - texels[ ( y * width + x - 1 ) * 4 ] ) );
				if( y > 0 )
					step = std::max( step, std::fabs( v - texels[ ( ( y - 1 ) * width + x ) * 4 ] ) );
			}
		EXPECT_GE( low, probe.low ) << probe.name;
		EXPECT_LE( high, probe.high ) << probe.name;
		EXPECT_GE( high - low, probe.minSpread ) << probe.name;
		if( probe.maxNeighbourStep > 0.0f )
		{
			EXPECT_LE( step, probe.maxNeighbourStep ) << probe.name;
		}
		std::printf( "%-10s range %.4f .. %.4f, largest neighbour step %.4f\n", probe.name, low, high, step );
	}
}

// The guarded forms are the only forms: a call the guarded maths does not offer must stop the
// build instead of silently reaching an unguarded built-in. The compiling twin of each row
// shows the failure comes from the form, not from the harness.
TEST_F( GlslLibraryTest, CallsWithoutAGuardedFormDoNotCompile )
{
	struct Row
	{
		const char* expression;
		bool compiles;
	};
	const Row kRows[] = {
		{ "vec4( log( vec2( 2.0 ) ), 0.0, 1.0 )", false },
		{ "vec4( log( vec3( 2.0 ) ), 1.0 )", true },
		{ "vec4( log2( vec2( 2.0 ) ), 0.0, 1.0 )", false },
		{ "vec4( atan( vec2( 1.0 ), vec2( 2.0 ) ), 0.0, 1.0 )", false },
		{ "vec4( atan( 1.0, 2.0 ) )", true },
	};
	for( const Row& row : kRows )
	{
		std::string log;
		GLuint program = BuildProgram( std::string( "void main()\n{\n\tfragColor = " ) + row.expression + ";\n}\n", &log );
		EXPECT_EQ( program != 0, row.compiles ) << row.expression << "\n" << ( row.compiles ? log : "" );
		if( program )
			glDeleteProgram( program );
	}
}
} // namespace

// The framework's main on a small output takes the inertia displacement in place: nine taps
// on a golden-angle disc of radius 0.04 picture heights, round on screen, then no more than
// 0.02 in length and nothing below 0.0015. An effect that draws its displaced coordinate
// shows what the main applied, on physics fields planted here.
TEST_F( GlslLibraryTest, SmallOutputsTakeTheInertiaDisplacementFromANineTapDisc )
{
	using Displacement = std::array< float, 2 >;
	struct PlantedCase
	{
		const char* what;
		float inertia;
		Displacement ( *field )( float u, float v );
		float applied; // the length of the displacement every pixel gets; negative where it varies
	};
	const PlantedCase cases[] = {
		// Waves about as long as the disc is wide (20 across, 12 up): every tap's place and
		// weight changes the average, on both axes.
		{ "waves about as long as the disc is wide", 1.0f,
			[]( float u, float v ) { return Displacement{ { 0.012f * std::sin( 125.66371f * u ), 0.01f * std::cos( 75.398224f * v ) } }; },
			-1.0f },
		// Every length from none through the jitter band and the limit to 0.1.
		{ "a length growing from 0 to 0.1 across the picture, Inertia 1.5", 1.5f,
			[]( float u, float ) { return Displacement{ { 0.08f * u, -0.06f * u } }; }, -1.0f },
		{ "0.1 stored, Inertia 2: 0.02 x Inertia applied", 2.0f, []( float, float ) { return Displacement{ { 0.08f, -0.06f } }; }, 0.04f },
		{ "a length of 0.0014: none applied", 1.0f, []( float, float ) { return Displacement{ { 0.001f, -0.001f } }; }, 0.0f },
		{ "a length of 0.0028: part applied", 1.0f, []( float, float ) { return Displacement{ { 0.002f, 0.002f } }; }, -1.0f },
	};
	const int kFieldWidth = 480;
	const int kFieldHeight = 270;
	const int width = 160;
	const int height = 90;
	fx::AssemblyFlags flags;
	flags.inertiaLag = true;
	const std::string text =
		KitHeader() + fx::AssembleMainText( "void main()\n{\n\tfragColor = vec4( fxUV - fxUV0, 0.0, 1.0 );\n}\n", flags );

	for( const PlantedCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		std::vector< float > texels;
		for( int y = 0; y < kFieldHeight; ++y )
			for( int x = 0; x < kFieldWidth; ++x )
			{
				const Displacement d = c.field( ( x + 0.5f ) / kFieldWidth, ( y + 0.5f ) / kFieldHeight );
				texels.insert( texels.end(), { 0.0f, 0.0f, d[ 0 ], d[ 1 ] } );
			}
		// Filtered as the physics field is.
		const GLuint physField = MakeTexture( kFieldWidth, kFieldHeight, texels );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR );
		glBindTexture( GL_TEXTURE_2D, 0 );
		const std::vector< float > out = Draw( text, width, height, { 1.0f, 0.0f, 0.5f }, 0, physField, c.inertia );
		glDeleteTextures( 1, &physField );
		ASSERT_EQ( out.size(), size_t( width ) * height * 4 );

		auto stored = [ & ]( float u, float v, int axis ) {
			const float x = std::min( 1.0f, std::max( 0.0f, u ) ) * kFieldWidth - 0.5f;
			const float y = std::min( 1.0f, std::max( 0.0f, v ) ) * kFieldHeight - 0.5f;
			const int x0 = int( std::floor( x ) );
			const int y0 = int( std::floor( y ) );
			const float fx = x - float( x0 );
			const float fy = y - float( y0 );
			auto texel = [ & ]( int tx, int ty ) {
				tx = std::min( kFieldWidth - 1, std::max( 0, tx ) );
				ty = std::min( kFieldHeight - 1, std::max( 0, ty ) );
				return texels[ ( size_t( ty ) * kFieldWidth + size_t( tx ) ) * 4 + 2 + size_t( axis ) ];
			};
			return ( texel( x0, y0 ) * ( 1 - fx ) + texel( x0 + 1, y0 ) * fx ) * ( 1 - fy ) +
			       ( texel( x0, y0 + 1 ) * ( 1 - fx ) + texel( x0 + 1, y0 + 1 ) * fx ) * fy;
		};
		const float aspectYX = kResolution[ 1 ] / kResolution[ 0 ];
		float worst = 0.0f;
		float shortest = 1.0f;
		float longest = 0.0f;
		for( int y = 0; y < height; ++y )
		{
			for( int x = 0; x < width; ++x )
			{
				const float u = ( x + 0.5f ) / width;
				const float v = ( y + 0.5f ) / height;
				float sum[ 2 ] = { 0.0f, 0.0f };
				for( int k = 0; k < 9; ++k )
				{
					const float angle = 2.39996f * float( k );
					const float radius = k == 0 ? 0.0f : 0.04f * std::sqrt( float( k ) / 8.0f );
					const float weight = k == 0 ? 2.0f : 1.0f;
					for( int axis = 0; axis < 2; ++axis )
						sum[ axis ] += weight * stored( u + std::cos( angle ) * radius * aspectYX, v + std::sin( angle ) * radius, axis );
				}
				float dm[ 2 ] = { sum[ 0 ] / 10.0f, sum[ 1 ] / 10.0f };
				const float length = std::hypot( dm[ 0 ], dm[ 1 ] );
				const float scale = ( length > 0.02f ? 0.02f / length : 1.0f ) * Smoothstep( 0.0015f, 0.005f, length );
				const float* got = &out[ ( size_t( y ) * width + size_t( x ) ) * 4 ];
				for( int axis = 0; axis < 2; ++axis )
					worst = std::max( worst, std::fabs( got[ axis ] - ( -dm[ axis ] * scale * c.inertia * kMaxUV[ axis ] ) ) );
				const float applied = std::hypot( got[ 0 ] / kMaxUV[ 0 ], got[ 1 ] / kMaxUV[ 1 ] );
				shortest = std::min( shortest, applied );
				longest = std::max( longest, applied );
			}
		}
		// llvmpipe filters float textures in float (seen: within 1e-7 of the model); 2e-5
		// leaves room for a driver's 8-bit filter weights and is still far below what a tap
		// moved by a twentieth of the radius changes here.
		EXPECT_LT( worst, 2e-5f );
		EXPECT_LE( longest, 0.02f * c.inertia + 1e-6f );
		if( c.applied >= 0.0f )
		{
			EXPECT_NEAR( shortest, c.applied, 1e-6f );
			EXPECT_NEAR( longest, c.applied, 1e-6f );
		}
	}
}

namespace
{
// The Studio 3D drop shadow falls only where the picture is transparent and is never
// darker than alpha 0.9 x shadow, nor than 0.9 however large the amount a host sends; over
// the stepped field's high side (wide blur 0.9) it reaches that bound, so the test cannot
// pass on a shadow that is simply missing. An opaque pixel gets none of it.
TEST_F( GlslLibraryTest, Make3DShadowAlphaNeverExceedsNineTenths )
{
	const int width = 32;
	const int height = 18;
	for( float shadow : { 0.25f, 0.7f, 1.0f, 5.0f, 1.0e6f } )
	{
		for( float relief : { 0.0f, 0.9f } )
		{
			char text[ 512 ];
			std::snprintf( text, sizeof( text ),
				"void main()\n{\n\tvec2 uv = gl_FragCoord.xy / vec2( 32.0, 18.0 );\n"
				"\tvec4 clear = make3DPM( vec4( probeZero ), uv, %.9g, 0.0, %.9g );\n"
				"\tvec4 opaque = make3DPM( vec4( 0.3, 0.2, 0.1, 1.0 ), uv, %.9g, 0.0, %.9g );\n"
				"\tfragColor = vec4( clear.a, opaque.a, 0.0, 1.0 );\n}\n",
				double( relief ), double( shadow ), double( relief ), double( shadow ) );
			std::vector< float > texels = Run( text, width, height );
			ASSERT_EQ( texels.size(), static_cast< size_t >( width * height * 4 ) );
			const float bound = std::min( 0.9f, 0.9f * shadow );
			float darkest = 0.0f;
			for( int i = 0; i < width * height; ++i )
			{
				darkest = std::max( darkest, texels[ i * 4 ] );
				ASSERT_LE( texels[ i * 4 ], bound + 1e-6f ) << "shadow " << shadow << ", relief " << relief << ", texel " << i;
				ASSERT_EQ( texels[ i * 4 + 1 ], 1.0f ) << "shadow " << shadow << ", relief " << relief << ", texel " << i;
			}
			EXPECT_GE( darkest, bound - 1e-5f ) << "shadow " << shadow << ", relief " << relief;
		}
	}
}
} // namespace
