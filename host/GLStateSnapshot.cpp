#include "host/GLStateSnapshot.h"

#include <GL/glew.h>

#include <cstdio>
#include <utility>

namespace host
{
namespace
{
int GetInt( GLenum name )
{
	GLint value = 0;
	glGetIntegerv( name, &value );
	return value;
}

std::string Text( int value )
{
	return std::to_string( value );
}

std::string Text( bool value )
{
	return value ? "on" : "off";
}

// GL enums as hex: the numbers a reader looks up in the GL headers.
std::string EnumText( int value )
{
	char text[ 16 ];
	std::snprintf( text, sizeof( text ), "0x%04X", unsigned( value ) );
	return text;
}

template< typename T >
std::string ListText( const T* values, int count )
{
	std::string text;
	for( int i = 0; i < count; ++i )
	{
		if( i )
			text += ",";
		text += Text( values[ i ] );
	}
	return text;
}

using NamedValues = std::vector< std::pair< std::string, std::string > >;

NamedValues Fields( const GLStateSnapshot& s )
{
	NamedValues fields = {
		{ "current program", Text( s.program ) },
		{ "active texture unit", Text( s.activeTexture - int( GL_TEXTURE0 ) ) },
	};
	for( int unit = 0; unit < GLStateSnapshot::kTextureUnits; ++unit )
		fields.emplace_back( "2D texture on unit " + std::to_string( unit ), Text( s.textures2D[ unit ] ) );
	NamedValues rest = {
		{ "draw framebuffer", Text( s.drawFramebuffer ) },
		{ "read framebuffer", Text( s.readFramebuffer ) },
		{ "viewport", ListText( s.viewport, 4 ) },
		{ "vertex array", Text( s.vertexArray ) },
		{ "array buffer", Text( s.arrayBuffer ) },
		{ "element array buffer", Text( s.elementArrayBuffer ) },
		{ "uniform buffer", Text( s.uniformBuffer ) },
		{ "draw indirect buffer", Text( s.drawIndirectBuffer ) },
		{ "pixel pack buffer", Text( s.pixelPackBuffer ) },
		{ "pixel unpack buffer", Text( s.pixelUnpackBuffer ) },
		{ "transform feedback buffer", Text( s.transformFeedbackBuffer ) },
		{ "blend", Text( s.blend ) },
		{ "blend equation rgb", EnumText( s.blendEquationRgb ) },
		{ "blend equation alpha", EnumText( s.blendEquationAlpha ) },
		{ "blend source rgb", EnumText( s.blendSourceRgb ) },
		{ "blend destination rgb", EnumText( s.blendDestinationRgb ) },
		{ "blend source alpha", EnumText( s.blendSourceAlpha ) },
		{ "blend destination alpha", EnumText( s.blendDestinationAlpha ) },
		{ "depth test", Text( s.depthTest ) },
		{ "depth function", EnumText( s.depthFunction ) },
		{ "depth mask", Text( s.depthMask ) },
		{ "cull face", Text( s.cullFace ) },
		{ "front face", EnumText( s.frontFace ) },
		{ "colour mask", ListText( s.colourMask, 4 ) },
		{ "polygon mode", EnumText( s.polygonMode ) },
	};
	fields.insert( fields.end(), rest.begin(), rest.end() );
	return fields;
}
} // namespace

GLStateSnapshot GLStateSnapshot::Capture()
{
	GLStateSnapshot s;
	s.program = GetInt( GL_CURRENT_PROGRAM );
	s.activeTexture = GetInt( GL_ACTIVE_TEXTURE );
	for( int unit = 0; unit < kTextureUnits; ++unit )
	{
		glActiveTexture( GLenum( GL_TEXTURE0 + unit ) );
		s.textures2D[ unit ] = GetInt( GL_TEXTURE_BINDING_2D );
	}
	glActiveTexture( GLenum( s.activeTexture ) );
	s.drawFramebuffer = GetInt( GL_DRAW_FRAMEBUFFER_BINDING );
	s.readFramebuffer = GetInt( GL_READ_FRAMEBUFFER_BINDING );
	glGetIntegerv( GL_VIEWPORT, s.viewport );
	s.vertexArray = GetInt( GL_VERTEX_ARRAY_BINDING );
	s.arrayBuffer = GetInt( GL_ARRAY_BUFFER_BINDING );
	s.elementArrayBuffer = GetInt( GL_ELEMENT_ARRAY_BUFFER_BINDING );
	s.uniformBuffer = GetInt( GL_UNIFORM_BUFFER_BINDING );
	s.drawIndirectBuffer = GetInt( GL_DRAW_INDIRECT_BUFFER_BINDING );
	s.pixelPackBuffer = GetInt( GL_PIXEL_PACK_BUFFER_BINDING );
	s.pixelUnpackBuffer = GetInt( GL_PIXEL_UNPACK_BUFFER_BINDING );
	s.transformFeedbackBuffer = GetInt( GL_TRANSFORM_FEEDBACK_BUFFER_BINDING );
	s.blend = glIsEnabled( GL_BLEND ) == GL_TRUE;
	s.blendEquationRgb = GetInt( GL_BLEND_EQUATION_RGB );
	s.blendEquationAlpha = GetInt( GL_BLEND_EQUATION_ALPHA );
	s.blendSourceRgb = GetInt( GL_BLEND_SRC_RGB );
	s.blendDestinationRgb = GetInt( GL_BLEND_DST_RGB );
	s.blendSourceAlpha = GetInt( GL_BLEND_SRC_ALPHA );
	s.blendDestinationAlpha = GetInt( GL_BLEND_DST_ALPHA );
	s.depthTest = glIsEnabled( GL_DEPTH_TEST ) == GL_TRUE;
	s.depthFunction = GetInt( GL_DEPTH_FUNC );
	GLboolean depthMask = GL_FALSE;
	glGetBooleanv( GL_DEPTH_WRITEMASK, &depthMask );
	s.depthMask = depthMask == GL_TRUE;
	s.cullFace = glIsEnabled( GL_CULL_FACE ) == GL_TRUE;
	s.frontFace = GetInt( GL_FRONT_FACE );
	GLboolean colourMask[ 4 ] = {};
	glGetBooleanv( GL_COLOR_WRITEMASK, colourMask );
	for( int c = 0; c < 4; ++c )
		s.colourMask[ c ] = colourMask[ c ] == GL_TRUE;
	// Some drivers answer front and back here even in the core profile: leave room for two.
	GLint polygonMode[ 2 ] = {};
	glGetIntegerv( GL_POLYGON_MODE, polygonMode );
	s.polygonMode = polygonMode[ 0 ];
	return s;
}

GLStateSnapshot GLStateSnapshot::HostDefaults( unsigned framebuffer, int x, int y, int width, int height )
{
	GLStateSnapshot s;
	s.activeTexture = GL_TEXTURE0;
	s.drawFramebuffer = int( framebuffer );
	s.readFramebuffer = int( framebuffer );
	s.viewport[ 0 ] = x;
	s.viewport[ 1 ] = y;
	s.viewport[ 2 ] = width;
	s.viewport[ 3 ] = height;
	s.blendEquationRgb = GL_FUNC_ADD;
	s.blendEquationAlpha = GL_FUNC_ADD;
	s.blendSourceRgb = GL_ONE;
	s.blendDestinationRgb = GL_ZERO;
	s.blendSourceAlpha = GL_ONE;
	s.blendDestinationAlpha = GL_ZERO;
	s.depthFunction = GL_LESS;
	s.depthMask = true;
	s.frontFace = GL_CCW;
	for( bool& channel : s.colourMask )
		channel = true;
	s.polygonMode = GL_FILL;
	return s;
}

void ApplyHostDefaults( unsigned framebuffer, int x, int y, int width, int height )
{
	glUseProgram( 0 );
	for( int unit = GLStateSnapshot::kTextureUnits - 1; unit >= 0; --unit )
	{
		glActiveTexture( GLenum( GL_TEXTURE0 + unit ) );
		glBindTexture( GL_TEXTURE_2D, 0 );
	}
	glBindFramebuffer( GL_FRAMEBUFFER, framebuffer );
	glViewport( x, y, width, height );
	glBindVertexArray( 0 );
	const GLenum buffers[] = { GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_UNIFORM_BUFFER, GL_DRAW_INDIRECT_BUFFER,
		GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER };
	for( GLenum buffer : buffers )
		glBindBuffer( buffer, 0 );
	glDisable( GL_BLEND );
	glBlendEquation( GL_FUNC_ADD );
	glBlendFunc( GL_ONE, GL_ZERO );
	glDisable( GL_DEPTH_TEST );
	glDepthFunc( GL_LESS );
	glDepthMask( GL_TRUE );
	glDisable( GL_CULL_FACE );
	glFrontFace( GL_CCW );
	glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	glPolygonMode( GL_FRONT_AND_BACK, GL_FILL );
}

std::vector< std::string > Differences( const GLStateSnapshot& before, const GLStateSnapshot& after )
{
	const NamedValues a = Fields( before );
	const NamedValues b = Fields( after );
	std::vector< std::string > differences;
	for( size_t i = 0; i < a.size(); ++i )
	{
		if( a[ i ].second != b[ i ].second )
			differences.push_back( a[ i ].first + ": " + a[ i ].second + " -> " + b[ i ].second );
	}
	return differences;
}

std::string Describe( const GLStateSnapshot& state )
{
	std::string text;
	for( const auto& field : Fields( state ) )
		text += field.first + ": " + field.second + "\n";
	return text;
}
} // namespace host
