// Counts the live GL objects of each kind in the current context by probing names. A plugin
// that releases everything at code 19 leaves the counts where they were before code 18, and
// a steady frame leaves them unchanged.
#pragma once

#include <GL/glew.h>

#include <string>

namespace host
{
struct GLObjectCensus
{
	int textures = 0;
	int framebuffers = 0;
	int renderbuffers = 0;
	int buffers = 0;
	int vertexArrays = 0;
	int programs = 0;
	int shaders = 0;
	int queries = 0;
	int samplers = 0;

	// Names are handed out from 1 upwards and reused; nothing that takes a census makes more
	// than this: the census probes names up to it.
	static const GLuint kHighestProbedName = 4096;

	static GLObjectCensus Take();
	bool operator==( const GLObjectCensus& other ) const;
	bool operator!=( const GLObjectCensus& other ) const { return !( *this == other ); }
	GLObjectCensus operator-( const GLObjectCensus& other ) const;
	// Every kind with its count.
	std::string Describe() const;
	// Only the kinds whose count is not zero ("none" when all are).
	std::string DescribeNonZero() const;
};
} // namespace host
