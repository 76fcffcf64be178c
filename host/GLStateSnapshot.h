// The GL state a host relies on around plugin calls, captured so that a test can prove a
// plugin hands it back untouched after codes 17, 18 and 19: bindings, viewport, the fixed
// function switches a pass could leave on, and the textures on the first 16 units.
#pragma once

#include <string>
#include <vector>

namespace host
{
struct GLStateSnapshot
{
	static constexpr int kTextureUnits = 16;

	int program = 0;
	int activeTexture = 0; // GL_TEXTURE0 + unit
	int textures2D[ kTextureUnits ] = {};
	int drawFramebuffer = 0;
	int readFramebuffer = 0;
	int viewport[ 4 ] = {};
	int vertexArray = 0;
	int arrayBuffer = 0;
	int elementArrayBuffer = 0;
	int uniformBuffer = 0;
	int drawIndirectBuffer = 0;
	int pixelPackBuffer = 0;
	int pixelUnpackBuffer = 0;
	int transformFeedbackBuffer = 0;
	bool blend = false;
	int blendEquationRgb = 0;
	int blendEquationAlpha = 0;
	int blendSourceRgb = 0;
	int blendDestinationRgb = 0;
	int blendSourceAlpha = 0;
	int blendDestinationAlpha = 0;
	bool depthTest = false;
	int depthFunction = 0;
	bool depthMask = false;
	bool cullFace = false;
	int frontFace = 0;
	bool colourMask[ 4 ] = {};
	int polygonMode = 0;

	// Reads the current context's state. Leaves it as found (the texture walk restores
	// the active unit).
	static GLStateSnapshot Capture();
	// The state a host expects after a plugin call (ffgl-abi: defaults everywhere), with
	// the host's own framebuffer bound and its viewport set.
	static GLStateSnapshot HostDefaults( unsigned framebuffer, int x, int y, int width, int height );
};

// Puts the current context into the state HostDefaults describes, as a host does before
// it calls a plugin.
void ApplyHostDefaults( unsigned framebuffer, int x, int y, int width, int height );

// One line per field that differs, "name: before -> after"; empty when equal.
std::vector< std::string > Differences( const GLStateSnapshot& before, const GLStateSnapshot& after );
std::string Describe( const GLStateSnapshot& state );
} // namespace host
