// The debris pieces and their step: up to 96 pieces of the effect's picture that break off
// the moving body, fly, bounce and fade. They live on the GPU in four 96 x 1 float state
// textures with a 384 x 256 atlas of their picture tiles, two copies of each (the step
// reads one and writes the other); no piece data ever comes back to the CPU.
#pragma once

#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLTexture.h"
#include "pass/FrameContext.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"
#include "pass/TextureList.h"

#include <GL/glew.h>

#include <string>

namespace debris
{
class DebrisSimulation
{
public:
	static const int kPieces = 96;
	static const int kStateTextures = 4;
	static const int kAtlasWidth = 384;
	static const int kAtlasHeight = 256;
	// The slots Programs() hands out.
	static const int kPrograms = 2;

	DebrisSimulation();
	// The program slots point into this object's texts.
	DebrisSimulation( const DebrisSimulation& ) = delete;
	DebrisSimulation& operator=( const DebrisSimulation& ) = delete;

	// The step's and the atlas refresh's slots, both built on first need.
	void ListPrograms( pass::ProgramList& programs );
	// Both slots, for the stage that builds them with the render's, all or none.
	void Programs( pass::ProgramSlot* slots[ kPrograms ] );
	bool ProgramsFailed() const { return simulateProgram_.Failed() || atlasProgram_.Failed(); }

	// Both copies of the state and the atlas, cleared at creation (every piece dead, every
	// tile transparent); false when they cannot be had, with nothing left behind.
	bool EnsureTextures();
	bool TexturesComplete() const { return copies_.Newest().IsValid() && copies_.Older().IsValid(); }

	// One step of every piece for a working picture of `width` x `height` (the pieces live
	// in uv; the size gives their aspect), the atlas refresh, and the flip of the current
	// copy. False when it cannot run (nothing prepared, no size): nothing moved.
	bool Step( const pass::FrameContext& frame, int width, int height );

	// The current copy.
	const ffglex::Texture2D* State() const { return copies_.Newest().state; }
	GLuint StateTexture( int index ) const { return copies_.Newest().state[ index ].GetGLID(); }
	GLuint AtlasTexture() const { return copies_.Newest().atlas.GetGLID(); }
	// Both copies' state and atlas textures, for the memory figures.
	void ListTextures( pass::TextureList& textures ) const;
	// The last step's time step, and the clocks the pieces' looks follow.
	float TimeStep() const { return timeStep_; }
	float Clock() const { return clock_; }
	unsigned int FrameCounter() const { return frameCounter_; }

	// Releases the textures and the programs; the clocks go on.
	void Release();

private:
	// Texts first: the slots below keep pointers into them.
	const std::string simulateText_;
	const std::string atlasText_;
	pass::ProgramSlot simulateProgram_;
	pass::ProgramSlot atlasProgram_;

	// One copy of the pieces: their four state textures as the colour attachments of one
	// framebuffer, and their atlas in a framebuffer of its own. Cleared, every piece is dead
	// (life 0) and every tile transparent.
	struct PieceCopy
	{
		ffglex::Texture2D state[ kStateTextures ];
		ffglex::Texture2D atlas;
		ffglex::Framebuffer stateTarget;
		ffglex::Framebuffer atlasTarget;

		bool Create();
		void Release();
		bool IsValid() const { return stateTarget.IsValid() && atlasTarget.IsValid(); }
		void Clear() const
		{
			stateTarget.Clear();
			atlasTarget.Clear();
		}
	};
	// The step reads the newest copy and writes the older, then the pair swaps.
	pass::TargetPair< PieceCopy > copies_;

	float timeStep_ = 1.0f / 60.0f;
	float clock_ = 0.0f;
	unsigned int frameCounter_ = 0;
};
} // namespace debris
