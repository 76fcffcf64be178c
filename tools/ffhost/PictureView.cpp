/*
 * Draws the plugin's output texture into part of the window. FitPicture chooses the rectangle, a
 * program compiled from two stages draws it, and a four-vertex strip with an empty vertex array
 * covers that viewport. Create must succeed before Draw. Release frees what Create made and zeroes
 * the handles, so calling it again does nothing.
 */
#include "tools/ffhost/PictureView.h"

#include "PlayGlsl.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace ffhost
{
namespace
{
// Answers the shader, or 0 with the compile log in *error; a failed shader is deleted.
GLuint CompileStage( GLenum stage, const char* text, std::string* error )
{
	const GLuint shader = glCreateShader( stage );
	glShaderSource( shader, 1, &text, nullptr );
	glCompileShader( shader );
	GLint compiled = GL_FALSE;
	glGetShaderiv( shader, GL_COMPILE_STATUS, &compiled );
	if( compiled == GL_TRUE )
		return shader;
	char log[ 1024 ] = {};
	glGetShaderInfoLog( shader, sizeof( log ), nullptr, log );
	*error = std::string( "the picture's " ) + ( stage == GL_VERTEX_SHADER ? "vertex" : "fragment" ) + " shader does not compile: " + log;
	glDeleteShader( shader );
	return 0;
}
} // namespace

// A 1920x1080 picture in a 1000x800 area scales by min(0.521, 0.741), to 1000x563 (562.5 rounds
// up), and sits (800-563)/2 = 118 rows up. Any side of zero or less gives an empty rectangle at
// 0,0.
PictureRect FitPicture( int pictureWidth, int pictureHeight, int areaX, int areaY, int areaWidth, int areaHeight )
{
	PictureRect rect;
	if( pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0 )
		return rect;
	const double scale = std::min( double( areaWidth ) / pictureWidth, double( areaHeight ) / pictureHeight );
	rect.width = std::max( 1, std::min( areaWidth, int( std::lround( pictureWidth * scale ) ) ) );
	rect.height = std::max( 1, std::min( areaHeight, int( std::lround( pictureHeight * scale ) ) ) );
	rect.x = areaX + ( areaWidth - rect.width ) / 2;
	rect.y = areaY + ( areaHeight - rect.height ) / 2;
	return rect;
}

bool PictureView::Create( std::string* error )
{
	const GLuint vertex = CompileStage( GL_VERTEX_SHADER, kGlsl_picture_view_vertex, error );
	// The fragment stage is compiled only when the vertex stage is, so one test covers both
	// failures.
	const GLuint fragment = vertex ? CompileStage( GL_FRAGMENT_SHADER, kGlsl_picture_view_fragment, error ) : 0;
	if( !fragment )
	{
		if( vertex )
			glDeleteShader( vertex );
		return false;
	}
	program_ = glCreateProgram();
	glAttachShader( program_, vertex );
	glAttachShader( program_, fragment );
	glLinkProgram( program_ );
	// The linked program keeps what it needs, so the shaders are freed either way.
	glDeleteShader( vertex );
	glDeleteShader( fragment );
	GLint linked = GL_FALSE;
	glGetProgramiv( program_, GL_LINK_STATUS, &linked );
	if( linked != GL_TRUE )
	{
		*error = "the picture's program does not link";
		Release();
		return false;
	}
	pictureLocation_ = glGetUniformLocation( program_, "picture" );
	originLocation_ = glGetUniformLocation( program_, "origin" );
	checkerboardLocation_ = glGetUniformLocation( program_, "checkerboard" );
	// Holds no buffers, but GL core profiles draw only with a vertex array bound.
	glGenVertexArrays( 1, &vertexArray_ );
	return true;
}

void PictureView::Release()
{
	if( program_ )
		glDeleteProgram( program_ );
	if( vertexArray_ )
		glDeleteVertexArrays( 1, &vertexArray_ );
	program_ = 0;
	vertexArray_ = 0;
}

void PictureView::Draw( unsigned texture, const PictureRect& rect, bool checkerboard ) const
{
	glViewport( rect.x, rect.y, rect.width, rect.height );
	glUseProgram( program_ );
	// Sampler unit 0, matching the GL_TEXTURE0 bound below.
	glUniform1i( pictureLocation_, 0 );
	glUniform2f( originLocation_, float( rect.x ), float( rect.y ) );
	glUniform1f( checkerboardLocation_, checkerboard ? 1.0f : 0.0f );
	glActiveTexture( GL_TEXTURE0 );
	glBindTexture( GL_TEXTURE_2D, texture );
	glBindVertexArray( vertexArray_ );
	glDrawArrays( GL_TRIANGLE_STRIP, 0, 4 );
	// Bindings go back to zero, as the plugin and the panel expect.
	glBindVertexArray( 0 );
	glBindTexture( GL_TEXTURE_2D, 0 );
	glUseProgram( 0 );
}
} // namespace ffhost
