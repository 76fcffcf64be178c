// Scoped GL bindings that put back exactly what was bound before. A plugin lives inside the
// host's GL engine, which does not save its own state: whatever we bind, we restore.
#pragma once

#include <GL/glew.h>

namespace ffglex
{
// Binds a framebuffer for drawing and reading; restores the previous draw and read ones.
class ScopedFBOBinding
{
public:
	// Draw and read bindings are saved separately because binding GL_FRAMEBUFFER replaces both,
	// and the host may have had different ones.
	explicit ScopedFBOBinding( GLuint framebuffer )
	{
		glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw_ );
		glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &previousRead_ );
		glBindFramebuffer( GL_FRAMEBUFFER, framebuffer );
	}
	~ScopedFBOBinding() { EndScope(); }
	void EndScope()
	{
		// The flag makes an early EndScope safe: the destructor then does not bind the saved names
		// again over whatever the caller bound since.
		if( ended_ )
			return;
		ended_ = true;
		// Restoring each target on its own puts back a split draw/read pair exactly.
		glBindFramebuffer( GL_DRAW_FRAMEBUFFER, static_cast< GLuint >( previousDraw_ ) );
		glBindFramebuffer( GL_READ_FRAMEBUFFER, static_cast< GLuint >( previousRead_ ) );
	}
	ScopedFBOBinding( const ScopedFBOBinding& ) = delete;
	ScopedFBOBinding& operator=( const ScopedFBOBinding& ) = delete;

private:
	GLint previousDraw_ = 0;
	GLint previousRead_ = 0;
	bool ended_ = false;
};

class ScopedShaderBinding
{
public:
	// Saves the program in use, which may be 0, and restores it in EndScope or in the destructor.
	explicit ScopedShaderBinding( GLuint program )
	{
		glGetIntegerv( GL_CURRENT_PROGRAM, &previous_ );
		glUseProgram( program );
	}
	~ScopedShaderBinding() { EndScope(); }
	void EndScope()
	{
		if( ended_ )
			return;
		ended_ = true;
		glUseProgram( static_cast< GLuint >( previous_ ) );
	}
	ScopedShaderBinding( const ScopedShaderBinding& ) = delete;
	ScopedShaderBinding& operator=( const ScopedShaderBinding& ) = delete;

private:
	GLint previous_ = 0;
	bool ended_ = false;
};

// Makes a texture unit active; restores the previously active unit.
class ScopedSamplerActivation
{
public:
	explicit ScopedSamplerActivation( GLuint unit )
	{
		// GL_ACTIVE_TEXTURE answers the enum itself (GL_TEXTURE0 + n), so it is restored as is,
		// while the argument is a unit index: 1 makes GL_TEXTURE1 active.
		glGetIntegerv( GL_ACTIVE_TEXTURE, &previous_ );
		glActiveTexture( GL_TEXTURE0 + unit );
	}
	~ScopedSamplerActivation() { EndScope(); }
	void EndScope()
	{
		if( ended_ )
			return;
		ended_ = true;
		glActiveTexture( static_cast< GLenum >( previous_ ) );
	}
	ScopedSamplerActivation( const ScopedSamplerActivation& ) = delete;
	ScopedSamplerActivation& operator=( const ScopedSamplerActivation& ) = delete;

private:
	GLint previous_ = GL_TEXTURE0;
	bool ended_ = false;
};

// Binds a 2D texture on the active unit; restores what that unit held.
class Scoped2DTextureBinding
{
public:
	explicit Scoped2DTextureBinding( GLuint texture )
	{
		// The saved binding belongs to whichever unit is active now, so activate the unit first
		// and end this binding before the activation ends.
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous_ );
		glBindTexture( GL_TEXTURE_2D, texture );
	}
	~Scoped2DTextureBinding() { EndScope(); }
	void EndScope()
	{
		if( ended_ )
			return;
		ended_ = true;
		glBindTexture( GL_TEXTURE_2D, static_cast< GLuint >( previous_ ) );
	}
	Scoped2DTextureBinding( const Scoped2DTextureBinding& ) = delete;
	Scoped2DTextureBinding& operator=( const Scoped2DTextureBinding& ) = delete;

private:
	GLint previous_ = 0;
	bool ended_ = false;
};

class ScopedVAOBinding
{
public:
	explicit ScopedVAOBinding( GLuint vertexArray )
	{
		// Restoring the previous vertex array also brings back that array's element buffer and
		// attribute setup for the host.
		glGetIntegerv( GL_VERTEX_ARRAY_BINDING, &previous_ );
		glBindVertexArray( vertexArray );
	}
	~ScopedVAOBinding() { EndScope(); }
	void EndScope()
	{
		if( ended_ )
			return;
		ended_ = true;
		glBindVertexArray( static_cast< GLuint >( previous_ ) );
	}
	ScopedVAOBinding( const ScopedVAOBinding& ) = delete;
	ScopedVAOBinding& operator=( const ScopedVAOBinding& ) = delete;

private:
	GLint previous_ = 0;
	bool ended_ = false;
};

class ScopedVBOBinding
{
public:
	explicit ScopedVBOBinding( GLuint buffer )
	{
		// The array buffer binding is not part of vertex array state, so it needs its own save and
		// restore.
		glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &previous_ );
		glBindBuffer( GL_ARRAY_BUFFER, buffer );
	}
	~ScopedVBOBinding() { EndScope(); }
	void EndScope()
	{
		if( ended_ )
			return;
		ended_ = true;
		glBindBuffer( GL_ARRAY_BUFFER, static_cast< GLuint >( previous_ ) );
	}
	ScopedVBOBinding( const ScopedVBOBinding& ) = delete;
	ScopedVBOBinding& operator=( const ScopedVBOBinding& ) = delete;

private:
	GLint previous_ = 0;
	bool ended_ = false;
};

// Sets a viewport; restores the previous one.
class ScopedViewport
{
public:
	// There is no EndScope here: the saved viewport comes back only when the object is destroyed.
	ScopedViewport( GLint x, GLint y, GLsizei width, GLsizei height )
	{
		glGetIntegerv( GL_VIEWPORT, previous_ );
		glViewport( x, y, width, height );
	}
	~ScopedViewport() { glViewport( previous_[ 0 ], previous_[ 1 ], previous_[ 2 ], previous_[ 3 ] ); }
	ScopedViewport( const ScopedViewport& ) = delete;
	ScopedViewport& operator=( const ScopedViewport& ) = delete;

private:
	// Filled by the GL_VIEWPORT query in the order x, y, width, height, which is the order
	// glViewport takes back.
	GLint previous_[ 4 ] = {};
};
} // namespace ffglex
