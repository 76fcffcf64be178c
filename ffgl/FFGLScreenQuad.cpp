/*
 * Keeps one vertex array and one buffer that hold a two-triangle quad; Initialise builds them and
 * the draw calls use the caller's program. Release deletes the names only when context_ reports
 * its context current; otherwise it just drops them.
 */
#include "ffgl/FFGLScreenQuad.h"

#include "ffgl/FFGLScoped.h"

namespace ffglex
{
namespace
{
// x, y, z, u, v per vertex.
const GLfloat kVertices[] = {
	-1.0f, -1.0f, 0.0f, 0.0f, 0.0f,
	1.0f, -1.0f, 0.0f, 1.0f, 0.0f,
	1.0f, 1.0f, 0.0f, 1.0f, 1.0f,
	-1.0f, -1.0f, 0.0f, 0.0f, 0.0f,
	1.0f, 1.0f, 0.0f, 1.0f, 1.0f,
	-1.0f, 1.0f, 0.0f, 0.0f, 1.0f,
};
} // namespace

bool FFGLScreenQuad::Initialise()
{
	// Drops any earlier names first, so calling Initialise twice still leaves only one pair.
	Release();
	glGenVertexArrays( 1, &vertexArray_ );
	glGenBuffers( 1, &buffer_ );
	context_.Remember();
	if( !vertexArray_ || !buffer_ )
	{
		Release();
		return false;
	}
	ScopedVAOBinding vertexArrayBinding( vertexArray_ );
	// This binding ends before the vertex array's, which does no harm because the attribute
	// pointers have already recorded buffer_.
	ScopedVBOBinding bufferBinding( buffer_ );
	glBufferData( GL_ARRAY_BUFFER, sizeof( kVertices ), kVertices, GL_STATIC_DRAW );
	// Five floats per vertex give a 20-byte stride; the texture coordinate follows the first three
	// floats, at byte 12.
	const GLsizei stride = 5 * sizeof( GLfloat );
	glEnableVertexAttribArray( 0 );
	glVertexAttribPointer( 0, 3, GL_FLOAT, GL_FALSE, stride, nullptr );
	glEnableVertexAttribArray( 1 );
	glVertexAttribPointer( 1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast< const void* >( 3 * sizeof( GLfloat ) ) );
	return true;
}

void FFGLScreenQuad::Draw() const
{
	if( !vertexArray_ )
		return;
	ScopedVAOBinding vertexArrayBinding( vertexArray_ );
	glDrawArrays( GL_TRIANGLES, 0, 6 );
}

void FFGLScreenQuad::DrawInstanced( GLsizei instances ) const
{
	if( !vertexArray_ || instances <= 0 )
		return;
	ScopedVAOBinding vertexArrayBinding( vertexArray_ );
	glDrawArraysInstanced( GL_TRIANGLES, 0, 6, instances );
}

void FFGLScreenQuad::Release()
{
	if( context_.IsCurrent() )
	{
		if( vertexArray_ )
			glDeleteVertexArrays( 1, &vertexArray_ );
		if( buffer_ )
			glDeleteBuffers( 1, &buffer_ );
	}
	vertexArray_ = 0;
	buffer_ = 0;
	context_.Forget();
}
} // namespace ffglex
