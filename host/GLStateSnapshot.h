// The GL state a host relies on around plugin calls, captured so that a test can prove a
// plugin hands it back untouched after codes 17, 18 and 19: bindings, viewport, the textures
// and sampler objects on the first 16 units, and every fixed-function switch and value a
// pass could draw with or leave changed (blending and colour masks on each draw buffer,
// culling, scissor, depth, stencil, sample coverage, clip distances, pixel store ...).
// One table names every field, reads it, and writes it; the snapshot holds its values.
#pragma once

#include <string>
#include <vector>

namespace host
{
struct GLStateSnapshot
{
	static constexpr int kTextureUnits = 16;
	// GL 4.1's least number of draw buffers: a plugin's blending or colour mask on any of
	// them would reach the host's next multi-target draw.
	static constexpr int kDrawBuffers = 8;

	// Every field's values in the table's order.
	std::vector< double > values;

	// Reads the current context's state. Leaves it as found (the walks over units restore
	// the active unit).
	static GLStateSnapshot Capture();
	// The state a host expects after a plugin call (ffgl-abi: defaults everywhere), with
	// the host's own framebuffer bound and its viewport and scissor box set.
	static GLStateSnapshot HostDefaults( unsigned framebuffer, int x, int y, int width, int height );
};

// Puts the current context into the state HostDefaults describes, as a host does before
// it calls a plugin.
void ApplyHostDefaults( unsigned framebuffer, int x, int y, int width, int height );

// One line per field that differs, "name: before -> after"; empty when equal.
std::vector< std::string > Differences( const GLStateSnapshot& before, const GLStateSnapshot& after );
std::string Describe( const GLStateSnapshot& state );
} // namespace host
