// The host's GL state as a plugin living in someone else's engine meets it, through plugMain
// only. Engines keep their own habits set between their draws (alpha blending, back-face
// culling, scissor, sampler objects, pixel store ...) and many call plugins without clearing
// them. Whatever the host leaves set, our picture is the one a clean host gets, to the bit,
// and after every call the host finds exactly the state it left.
#include "host/DemoInput.h"
#include "host/GLStateSnapshot.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "support/EffectFrames.h"
#include "support/PluginFixture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const kDemoClock = ::testing::AddGlobalTestEnvironment( new support::DemoClockEnvironment );

// Wide and low: the analysis field is 480 wide and as tall as the aspect makes it, and its
// passes are most of a frame's cost here.
const int kWidth = 192;
const int kHeight = 48;
// Frames 0 .. kFrames - 2 come from the host with its habit set; the last from a clean host,
// after which only what the plugin kept between frames could still differ.
const int kFrames = 20;
// The demo's dancer jumps and throws an arm from its frame 15 on (at 30 frames a second);
// at twice its pace pieces break off it within the frames here.
const int kFirstDemoFrame = 12;
const float kDemoSpeed = 2.0f;

std::string Joined( const std::vector< std::string >& lines )
{
	std::string text;
	for( const std::string& line : lines )
		text += "  " + line + "\n";
	return text;
}

// What a busy host keeps of its own: a program, a vertex array and buffer, textures on the
// units the plugin uses and on one it does not, sampler objects, pixel buffers.
class HostObjects
{
public:
	bool Create( std::string* error )
	{
		const char* vertexText = "#version 410 core\nvoid main()\n{\n\tgl_Position = vec4( 0.0, 0.0, 0.0, 1.0 );\n}\n";
		const char* fragmentText = "#version 410 core\nout vec4 colour;\nvoid main()\n{\n\tcolour = vec4( 1.0 );\n}\n";
		const GLuint vertex = glCreateShader( GL_VERTEX_SHADER );
		const GLuint fragment = glCreateShader( GL_FRAGMENT_SHADER );
		glShaderSource( vertex, 1, &vertexText, nullptr );
		glShaderSource( fragment, 1, &fragmentText, nullptr );
		glCompileShader( vertex );
		glCompileShader( fragment );
		program = glCreateProgram();
		glAttachShader( program, vertex );
		glAttachShader( program, fragment );
		glLinkProgram( program );
		glDeleteShader( vertex );
		glDeleteShader( fragment );
		GLint linked = GL_FALSE;
		glGetProgramiv( program, GL_LINK_STATUS, &linked );
		if( linked != GL_TRUE )
		{
			*error = "the host's own program does not link";
			return false;
		}
		glGenVertexArrays( 1, &vertexArray );
		glGenBuffers( 1, &vertexBuffer );
		glGenTextures( kTextureCount, textures );
		// Nearest and repeating: the opposite of what our passes' textures carry.
		glGenSamplers( host::GLStateSnapshot::kTextureUnits, samplers );
		for( GLuint sampler : samplers )
		{
			glSamplerParameteri( sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
			glSamplerParameteri( sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
			glSamplerParameteri( sampler, GL_TEXTURE_WRAP_S, GL_REPEAT );
			glSamplerParameteri( sampler, GL_TEXTURE_WRAP_T, GL_REPEAT );
		}
		// Pixel buffers of a few bytes: a texture allocated while one is bound reads from it
		// and fails, being too short.
		glGenBuffers( 2, pixelBuffers );
		const unsigned char bytes[ 16 ] = {};
		for( GLuint buffer : pixelBuffers )
		{
			glBindBuffer( GL_COPY_WRITE_BUFFER, buffer );
			glBufferData( GL_COPY_WRITE_BUFFER, sizeof( bytes ), bytes, GL_STATIC_DRAW );
		}
		glBindBuffer( GL_COPY_WRITE_BUFFER, 0 );
		return true;
	}

	void Release()
	{
		glDeleteTextures( kTextureCount, textures );
		glDeleteSamplers( host::GLStateSnapshot::kTextureUnits, samplers );
		glDeleteBuffers( 2, pixelBuffers );
		glDeleteBuffers( 1, &vertexBuffer );
		glDeleteVertexArrays( 1, &vertexArray );
		glDeleteProgram( program );
		program = vertexArray = vertexBuffer = 0;
	}

	static const int kTextureCount = 5;
	GLuint program = 0;
	GLuint vertexArray = 0;
	GLuint vertexBuffer = 0;
	GLuint textures[ kTextureCount ] = {};
	GLuint samplers[ host::GLStateSnapshot::kTextureUnits ] = {};
	GLuint pixelBuffers[ 2 ] = {};
};

// One habit of a host's engine, set over the host's clean state.
struct Habit
{
	const char* what;
	void ( *set )( const HostObjects& objects );
};

const Habit kHabits[] = {
	{ "blending on, alpha-over factors",
		[]( const HostObjects& ) {
			glEnable( GL_BLEND );
			glBlendFuncSeparate( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA );
		} },
	{ "blending on, separate equations (reverse subtract, max)",
		[]( const HostObjects& ) {
			glEnable( GL_BLEND );
			glBlendEquationSeparate( GL_FUNC_REVERSE_SUBTRACT, GL_MAX );
		} },
	{ "blending on draw buffers 1-3 only, additive",
		[]( const HostObjects& ) {
			for( GLuint i = 1; i < 4; ++i )
			{
				glEnablei( GL_BLEND, i );
				glBlendFunci( i, GL_ONE, GL_ONE );
			}
		} },
	{ "blending on with a blend colour and constant factors",
		[]( const HostObjects& ) {
			glEnable( GL_BLEND );
			glBlendColor( 0.5f, 0.25f, 0.75f, 0.5f );
			glBlendFunc( GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_ALPHA );
		} },
	{ "face culling on, clockwise front faces",
		[]( const HostObjects& ) {
			glEnable( GL_CULL_FACE );
			glFrontFace( GL_CW );
		} },
	{ "face culling on, front faces culled",
		[]( const HostObjects& ) {
			glEnable( GL_CULL_FACE );
			glCullFace( GL_FRONT );
		} },
	{ "scissor test on over the left half",
		[]( const HostObjects& ) {
			glEnable( GL_SCISSOR_TEST );
			glScissor( 0, 0, kWidth / 2, kHeight );
		} },
	{ "depth test on, function never, writes off",
		[]( const HostObjects& ) {
			glEnable( GL_DEPTH_TEST );
			glDepthFunc( GL_NEVER );
			glDepthMask( GL_FALSE );
		} },
	{ "stencil test on, never passing",
		[]( const HostObjects& ) {
			glEnable( GL_STENCIL_TEST );
			glStencilFunc( GL_NEVER, 0, 0xFF );
		} },
	{ "alpha writes off", []( const HostObjects& ) { glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE ); } },
	{ "red writes off on draw buffer 1", []( const HostObjects& ) { glColorMaski( 1, GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE ); } },
	{ "polygons as lines", []( const HostObjects& ) { glPolygonMode( GL_FRONT_AND_BACK, GL_LINE ); } },
	{ "sRGB framebuffer conversion on", []( const HostObjects& ) { glEnable( GL_FRAMEBUFFER_SRGB ); } },
	{ "rasterizer discard on", []( const HostObjects& ) { glEnable( GL_RASTERIZER_DISCARD ); } },
	{ "primitive restart on", []( const HostObjects& ) { glEnable( GL_PRIMITIVE_RESTART ); } },
	{ "multisampling off", []( const HostObjects& ) { glDisable( GL_MULTISAMPLE ); } },
	{ "alpha to coverage on", []( const HostObjects& ) { glEnable( GL_SAMPLE_ALPHA_TO_COVERAGE ); } },
	{ "sample coverage on, 0.25 inverted",
		[]( const HostObjects& ) {
			glEnable( GL_SAMPLE_COVERAGE );
			glSampleCoverage( 0.25f, GL_TRUE );
		} },
	{ "sample mask on, no sample",
		[]( const HostObjects& ) {
			glEnable( GL_SAMPLE_MASK );
			glSampleMaski( 0, 0u );
		} },
	{ "dithering off", []( const HostObjects& ) { glDisable( GL_DITHER ); } },
	{ "colour logic op on, xor",
		[]( const HostObjects& ) {
			glEnable( GL_COLOR_LOGIC_OP );
			glLogicOp( GL_XOR );
		} },
	{ "clip distances 0-7 on",
		[]( const HostObjects& ) {
			for( GLenum i = 0; i < 8; ++i )
				glEnable( GL_CLIP_DISTANCE0 + i );
		} },
	{ "pixel store: rows of another picture",
		[]( const HostObjects& ) {
			for( GLenum prefix : { GLenum( 0 ), GLenum( 1 ) } )
			{
				glPixelStorei( prefix ? GL_UNPACK_ALIGNMENT : GL_PACK_ALIGNMENT, 1 );
				glPixelStorei( prefix ? GL_UNPACK_ROW_LENGTH : GL_PACK_ROW_LENGTH, 3 );
				glPixelStorei( prefix ? GL_UNPACK_SKIP_PIXELS : GL_PACK_SKIP_PIXELS, 2 );
				glPixelStorei( prefix ? GL_UNPACK_SKIP_ROWS : GL_PACK_SKIP_ROWS, 1 );
				glPixelStorei( prefix ? GL_UNPACK_IMAGE_HEIGHT : GL_PACK_IMAGE_HEIGHT, 5 );
			}
		} },
	{ "pixel pack and unpack buffers bound",
		[]( const HostObjects& objects ) {
			glBindBuffer( GL_PIXEL_PACK_BUFFER, objects.pixelBuffers[ 0 ] );
			glBindBuffer( GL_PIXEL_UNPACK_BUFFER, objects.pixelBuffers[ 1 ] );
		} },
	{ "sampler objects on units 0-15 (nearest, repeat)",
		[]( const HostObjects& objects ) {
			for( GLuint unit = 0; unit < GLuint( host::GLStateSnapshot::kTextureUnits ); ++unit )
				glBindSampler( unit, objects.samplers[ unit ] );
		} },
	// A plugin that resets to 0 instead of restoring what it found shows here.
	{ "bindings: program, vertex array and buffer, textures on units 0, 1, 3, 5, 15, unit 3 active",
		[]( const HostObjects& objects ) {
			glUseProgram( objects.program );
			glBindVertexArray( objects.vertexArray );
			glBindBuffer( GL_ARRAY_BUFFER, objects.vertexBuffer );
			const int units[ HostObjects::kTextureCount ] = { 0, 1, 3, 5, 15 };
			for( int i = 0; i < HostObjects::kTextureCount; ++i )
			{
				glActiveTexture( GLenum( GL_TEXTURE0 + units[ i ] ) );
				glBindTexture( GL_TEXTURE_2D, objects.textures[ i ] );
			}
			glActiveTexture( GL_TEXTURE3 );
		} },
};

struct Look
{
	const char* what;
	bool debris; // "Material" "Solid", "Debris" 1
	float renderScale; // below 0: left at its default ("Auto", full size here)
};

const Look kLooks[] = {
	{ "default parameters", false, -1.0f },
	{ "Solid debris", true, -1.0f },
};

int g_logCalls = 0;
void CountLog( char* )
{
	++g_logCalls;
}

class HostStateTest : public support::GLPluginTest
{
protected:
	void SetUp() override
	{
		support::GLPluginTest::SetUp();
		std::string error;
		ASSERT_TRUE( input_.Create( kWidth, kHeight, &error ) ) << error;
		ASSERT_TRUE( output_.Create( kWidth, kHeight, &error ) ) << error;
		ASSERT_TRUE( objects_.Create( &error ) ) << error;
	}
	void TearDown() override
	{
		host::ApplyHostDefaults( 0, 0, 0, kWidth, kHeight );
		objects_.Release();
		output_.Release();
		input_.Release();
		support::GLPluginTest::TearDown();
	}

	void CleanHost() { host::ApplyHostDefaults( output_.Framebuffer(), 0, 0, kWidth, kHeight ); }

	// Sets the habit (none for a clean host) over the clean state and answers the state the
	// host then has.
	host::GLStateSnapshot HostWith( const Habit* habit )
	{
		CleanHost();
		if( habit )
			habit->set( objects_ );
		return host::GLStateSnapshot::Capture();
	}

	// The host finds exactly `state` after `call`.
	void ExpectState( const host::GLStateSnapshot& state, const std::string& call )
	{
		const std::vector< std::string > differences = host::Differences( state, host::GLStateSnapshot::Capture() );
		EXPECT_TRUE( differences.empty() ) << "after " << call << ":\n" << Joined( differences );
	}

	// The kFrames pictures of one instance of `look`, drawn with `habit` set for all calls
	// but the last frame and code 19 (null: a clean host throughout), checking the host's
	// state after each call.
	std::vector< std::vector< uint8_t > > Run( const Look& look, const Habit* habit )
	{
		std::vector< std::vector< uint8_t > > pictures;
		host::GLStateSnapshot state = HostWith( habit );
		FFInstanceID instance = Instantiate( kWidth, kHeight );
		ExpectState( state, "code 18" );
		if( !instance )
			return pictures;
		CleanHost();
		if( look.renderScale >= 0.0f )
		{
			EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kRenderScale, look.renderScale ), FF_SUCCESS );
		}
		if( look.debris )
		{
			EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kMaterial, 3.0f ), FF_SUCCESS );
			EXPECT_EQ( Plugin().SetFloatParameter( instance, support::kDebris, 1.0f ), FF_SUCCESS );
		}
		EXPECT_EQ( Plugin().SetBeatInfo( instance, 128.0f, 0.25f ), FF_SUCCESS );
		for( int frame = 0; frame < kFrames; ++frame )
		{
			host::RenderDemoFrame( kFirstDemoFrame + frame, kWidth, kHeight, demo_, host::DemoMotion::kThrow, kDemoSpeed );
			input_.Upload( demo_.data() );
			output_.Clear( 1.0f, 1.0f, 1.0f, 0.0f );
			const bool last = frame == kFrames - 1;
			state = HostWith( last ? nullptr : habit );
			EXPECT_EQ( Plugin().SetTime( instance, 5.0 + frame / 30.0 ), FF_SUCCESS );
			// Frames come as code 17 with the host's framebuffer named and bound, the
			// first without a code 21 before it (the instance connects itself).
			FFGLTextureStruct texture = input_.Description();
			FFGLTextureStruct* textures[ 1 ] = { &texture };
			const ProcessOpenGLStruct record = { 1, textures, output_.Framebuffer() };
			EXPECT_EQ( Plugin().ProcessOpenGL( instance, record ), FF_SUCCESS );
			ExpectState( state, "code 17, frame " + std::to_string( frame ) );
			CleanHost();
			pictures.push_back( output_.ReadPixels() );
		}
		state = HostWith( habit );
		EXPECT_EQ( Deinstantiate( instance ), FF_SUCCESS );
		ExpectState( state, "code 19" );
		return pictures;
	}

	host::InputTexture input_;
	host::OutputTarget output_;
	HostObjects objects_;
	std::vector< uint8_t > demo_;
};

// Every habit, one row each, against the clean host's pictures of the same frames: the same
// to the bit in every frame the habit was set and in the clean frame after it (our temporal
// state, the stabiliser's history, the fields, the body and the debris, is all our own), and
// after every call the host finds its own state, not our defaults. With default parameters,
// with Solid debris (the one pass that blends) and through the reduced-size target and its
// blit. Nothing goes through the host's log callback.
TEST_F( HostStateTest, AHostsHabitsNeitherReachThePictureNorGetLost )
{
	ASSERT_TRUE( Plugin().SetLogCallback( CountLog ) );
	g_logCalls = 0;
	// Every habit at once, after the rows one by one.
	static const Habit kEveryHabit = { "every habit at once", []( const HostObjects& objects ) {
		                                  for( const Habit& habit : kHabits )
			                                  habit.set( objects );
	                                  } };
	std::vector< const Habit* > rows;
	for( const Habit& habit : kHabits )
		rows.push_back( &habit );
	rows.push_back( &kEveryHabit );

	std::vector< std::vector< uint8_t > > withoutDebris;
	for( const Look& look : kLooks )
	{
		SCOPED_TRACE( look.what );
		const std::vector< std::vector< uint8_t > > clean = Run( look, nullptr );
		ASSERT_EQ( clean.size(), size_t( kFrames ) );
		if( !look.debris )
			withoutDebris = clean;
		else if( look.renderScale < 0.0f )
		{
			ASSERT_NE( clean.back(), withoutDebris.back() ) << "the debris must show";
		}
		for( const std::vector< uint8_t >& picture : clean )
		{
			std::string firstInvalid;
			ASSERT_EQ( support::CountInvalidPremultiplied( picture, kWidth, &firstInvalid ), 0u ) << firstInvalid;
		}
		ASSERT_NE( clean.front(), clean.back() ) << "the figure must move";

		for( const Habit* habit : rows )
		{
			SCOPED_TRACE( habit->what );
			const std::vector< std::vector< uint8_t > > pictures = Run( look, habit );
			ASSERT_EQ( pictures.size(), size_t( kFrames ) );
			for( int frame = 0; frame < kFrames; ++frame )
			{
				size_t differing = 0;
				size_t first = 0;
				for( size_t p = 0; p < clean[ size_t( frame ) ].size(); p += 4 )
				{
					bool same = true;
					for( size_t c = 0; c < 4; ++c )
						same = same && clean[ size_t( frame ) ][ p + c ] == pictures[ size_t( frame ) ][ p + c ];
					if( !same && differing++ == 0 )
						first = p / 4;
				}
				EXPECT_EQ( differing, 0u ) << "pixels of frame " << frame << " that differ from the clean host's, the first at ("
				                           << first % kWidth << ", " << first / kWidth << ")";
				if( differing )
					break;
			}
		}
	}
	EXPECT_EQ( g_logCalls, 0 ) << "nothing is sent through the host's log callback";
	Plugin().SetLogCallback( nullptr );
}
} // namespace
