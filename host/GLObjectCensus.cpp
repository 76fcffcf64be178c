/*
 * Counts the live GL objects of nine kinds in the current context by asking the matching glIs*
 * call about every name from 1 to kHighestProbedName, so a name above that bound goes uncounted.
 * Take needs a current context with GLEW already loaded. The kKinds table pairs each label with a
 * pointer to its member, so comparison, subtraction and both descriptions walk the same kinds in
 * the same order.
 */
#include "host/GLObjectCensus.h"

#include <GL/glew.h>

#include <cstdio>

namespace host
{
namespace
{
int CountNames( GLboolean ( *isObject )( GLuint ) )
{
	int count = 0;
	// Name 0 is never an object, so probing starts at 1; each kind costs kHighestProbedName calls.
	for( GLuint name = 1; name <= GLObjectCensus::kHighestProbedName; ++name )
		count += isObject( name ) == GL_TRUE ? 1 : 0;
	return count;
}

// GLEW's entry points are pointers that only exist after glewInit: wrap them for CountNames.
GLboolean IsTexture( GLuint name ) { return glIsTexture( name ); }
GLboolean IsFramebuffer( GLuint name ) { return glIsFramebuffer( name ); }
GLboolean IsRenderbuffer( GLuint name ) { return glIsRenderbuffer( name ); }
GLboolean IsBuffer( GLuint name ) { return glIsBuffer( name ); }
GLboolean IsVertexArray( GLuint name ) { return glIsVertexArray( name ); }
GLboolean IsProgram( GLuint name ) { return glIsProgram( name ); }
GLboolean IsShader( GLuint name ) { return glIsShader( name ); }
GLboolean IsQuery( GLuint name ) { return glIsQuery( name ); }
GLboolean IsSampler( GLuint name ) { return glIsSampler( name ); }

struct Kind
{
	const char* name;
	// A pointer to member: this->*count and other.*count pick out the same field on any census.
	int GLObjectCensus::*count;
};
const Kind kKinds[] = {
	{ "textures", &GLObjectCensus::textures },
	{ "framebuffers", &GLObjectCensus::framebuffers },
	{ "renderbuffers", &GLObjectCensus::renderbuffers },
	{ "buffers", &GLObjectCensus::buffers },
	{ "vertex arrays", &GLObjectCensus::vertexArrays },
	{ "programs", &GLObjectCensus::programs },
	{ "shaders", &GLObjectCensus::shaders },
	{ "queries", &GLObjectCensus::queries },
	{ "samplers", &GLObjectCensus::samplers },
};
} // namespace

GLObjectCensus GLObjectCensus::Take()
{
	GLObjectCensus census;
	census.textures = CountNames( IsTexture );
	census.framebuffers = CountNames( IsFramebuffer );
	census.renderbuffers = CountNames( IsRenderbuffer );
	census.buffers = CountNames( IsBuffer );
	census.vertexArrays = CountNames( IsVertexArray );
	census.programs = CountNames( IsProgram );
	census.shaders = CountNames( IsShader );
	census.queries = CountNames( IsQuery );
	census.samplers = CountNames( IsSampler );
	return census;
}

bool GLObjectCensus::operator==( const GLObjectCensus& other ) const
{
	for( const Kind& kind : kKinds )
	{
		if( this->*kind.count != other.*kind.count )
			return false;
	}
	return true;
}

GLObjectCensus GLObjectCensus::operator-( const GLObjectCensus& other ) const
{
	GLObjectCensus difference;
	for( const Kind& kind : kKinds )
		difference.*kind.count = this->*kind.count - other.*kind.count;
	return difference;
}

std::string GLObjectCensus::Describe() const
{
	std::string text;
	for( const Kind& kind : kKinds )
	{
		char item[ 64 ];
		std::snprintf( item, sizeof( item ), "%s%s %d", text.empty() ? "" : ", ", kind.name, this->*kind.count );
		text += item;
	}
	return text;
}

std::string GLObjectCensus::DescribeNonZero() const
{
	std::string text;
	for( const Kind& kind : kKinds )
	{
		// Only exact zeros are dropped, so negative counts from a difference stay: textures 2 and
		// buffers -1 read "textures 2, buffers -1".
		if( this->*kind.count == 0 )
			continue;
		char item[ 64 ];
		std::snprintf( item, sizeof( item ), "%s%s %d", text.empty() ? "" : ", ", kind.name, this->*kind.count );
		text += item;
	}
	return text.empty() ? "none" : text;
}
} // namespace host
