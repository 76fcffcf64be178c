// The debris: up to 96 pieces of the effect's picture that break off the moving body, fly,
// bounce and fade. The pieces live on the GPU in four 96 x 1 float state textures (two
// copies each, read one, write the other) with a 384 x 256 atlas of their picture tiles (two
// copies as well); no piece data ever comes back to the CPU.
//
// A debris frame: Prepare before the main pass (which then draws into ColourTarget()),
// Simulate after it (one step of every piece, the atlas refresh, the flip of the current
// copy), then Render, which composites pieces and picture into the host's framebuffer.
#pragma once

#include "ffgl/FFGLFBO.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fx/SharedTargets.h"

#include <GL/glew.h>

#include <string>

namespace debris
{
// What a debris frame reads besides its own state. Parameter values arrive as the host
// sent them; the step keeps them within their ranges.
struct DebrisFrame
{
	GLuint maskField = 0;
	GLuint physicsField = 0;
	GLuint motionField = 0; // 0 while the motion field is not maintained
	float timeStep = 1.0f / 60.0f;
	float amount = 0.0f;   // "Debris"
	float collide = 1.0f;  // "Collide"
	float ground = 1.0f;   // "Ground"
	float inertia = 1.0f;  // "Inertia"
	float material = 0.0f; // "Material", the option's index as a float
	int defaultRow = 1;    // the row "Auto" stands for
	GLuint hostFramebuffer = 0;
	GLint hostViewport[ 4 ] = { 0, 0, 0, 0 };
	const ffglex::FFGLScreenQuad* quad = nullptr;
};

class Debris
{
public:
	static const int kPieces = 96;
	static const int kStateTextures = 4;
	static const int kAtlasWidth = 384;
	static const int kAtlasHeight = 256;

	Debris();

	// Makes everything a debris frame at this working size needs: the three programs on
	// first need (a failed build keeps the debris off until Clean), the shared colour target
	// of the working size, the state and atlas textures cleared at creation. False: this frame
	// goes without debris. A change of working size keeps every piece.
	bool Prepare( int workingWidth, int workingHeight );
	// The target the main pass draws into in a debris frame; valid after Prepare succeeded.
	ffglex::FFGLFBO* ColourTarget() const { return colourTarget_.Target(); }

	// One step of every piece, the atlas refresh and the flip of the current copy.
	void Simulate( const DebrisFrame& frame );
	// The effect's picture with the pieces, into the host's framebuffer at its viewport.
	void Render( const DebrisFrame& frame );

	void Clean();

	bool Failed() const { return failed_; }
	// The current copies, for tests and diagnostics.
	GLuint StateTexture( int index ) const { return state_[ current_ ][ index ]; }
	GLuint AtlasTexture() const { return atlas_[ current_ ]; }
	float Clock() const { return clock_; }
	unsigned int FrameCounter() const { return frameCounter_; }

private:
	bool BuildPrograms();
	bool CreateTextures();
	void ReleaseTextures();
	bool ResourcesComplete() const;

	std::string simulateText_;
	std::string atlasText_;
	std::string renderText_;
	ffglex::FFGLShader simulateProgram_;
	ffglex::FFGLShader renderProgram_;
	ffglex::FFGLShader atlasProgram_;
	bool failed_ = false;

	fx::SharedTargetSlot colourTarget_;
	GLuint state_[ 2 ][ kStateTextures ] = {};
	GLuint atlas_[ 2 ] = {};
	// Per copy: the four state textures as the colour attachments of one framebuffer, and
	// the atlas in a framebuffer of its own.
	GLuint stateFramebuffer_[ 2 ] = {};
	GLuint atlasFramebuffer_[ 2 ] = {};
	int current_ = 0;
	int width_ = 0;
	int height_ = 0;

	// Chosen by the frame's Simulate, used by its Render.
	int row_ = 0;
	float timeStep_ = 1.0f / 60.0f;
	float clock_ = 0.0f;
	unsigned int frameCounter_ = 0;
};
} // namespace debris
