// The debris: up to 96 pieces of the effect's picture that break off the moving body, fly,
// bounce and fade. The pieces live on the GPU in four 96 x 1 float state textures (two
// copies each, read one, write the other) with a 384 x 256 atlas of their picture tiles (two
// copies as well); no piece data ever comes back to the CPU.
//
// A debris frame: EnsureTargets before the main pass (the frame driver then has the main
// pass draw into the debris colour target, which it owns), Run after it: one step of every
// piece, the atlas refresh, the flip of the current copy, and the render pass, which
// composites pieces and picture into the host's framebuffer.
#pragma once

#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLTexture.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

#include <GL/glew.h>

#include <string>

namespace debris
{
class Debris : public pass::Subsystem
{
public:
	static const int kPieces = 96;
	static const int kStateTextures = 4;
	static const int kAtlasWidth = 384;
	static const int kAtlasHeight = 256;
	// The grid over the output whose cells list the pieces that can touch them.
	static const int kBinColumns = 64;
	static const int kBinRows = 64;

	Debris();
	// The program slots point into this object's texts.
	Debris( const Debris& ) = delete;
	Debris& operator=( const Debris& ) = delete;

	// The row "Auto" stands for: the effect's default material row.
	void SetDefaultMaterialRow( int row ) { defaultRow_ = row; }

	// Every program is built on first need.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// When the parameters ask for debris: the programs on first need (a failed build
	// keeps the debris off until Clean) and the state and atlas textures, cleared at
	// creation. Always true: a frame goes on without debris; Ready(), published as the
	// frame's `debrisReady`, tells whether it runs.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The debris runs this frame: its parameters ask for it and everything is prepared.
	bool Ready() const { return ready_; }

	// Simulate, then Render, when Ready() and the main pass drew `frame.debrisPicture`.
	void Run( pass::FrameContext& frame ) override;
	void Clean() override;

	// The two halves of Run, on their own for tests.
	// One step of every piece, the atlas refresh and the flip of the current copy.
	void Simulate( const pass::FrameContext& frame );
	// The binning of the pieces over the output, then the picture with the pieces, into the
	// host's framebuffer at its viewport.
	void Render( const pass::FrameContext& frame );
	// The render pass alone, on the bins as they are (tests fill them by hand).
	void RenderPass( const pass::FrameContext& frame );

	// The current copies and the clocks, for tests and diagnostics.
	GLuint StateTexture( int index ) const { return state_[ current_ ][ index ].GetGLID(); }
	GLuint AtlasTexture() const { return atlas_[ current_ ].GetGLID(); }
	GLuint BinTexture() const { return bins_.GetGLID(); }
	bool ProgramsFailed() const
	{
		bool failed = simulateProgram_.Failed() || atlasProgram_.Failed() || binProgram_.Failed();
		for( const pass::ProgramSlot& slot : renderPrograms_ )
			failed = failed || slot.Failed();
		return failed;
	}
	float Clock() const { return clock_; }
	unsigned int FrameCounter() const { return frameCounter_; }

private:
	// The simulation, atlas and binning programs and the render program of `shape`.
	bool BuildPrograms( int shape );
	bool CreateTextures();
	void ReleaseTextures();
	bool TexturesComplete() const;

	// Texts first: the slots below keep pointers into them.
	const std::string simulateText_;
	static const int kShapes = 9;
	// One render text per shape.
	const std::string renderTexts_[ kShapes ];
	const std::string atlasText_;
	const std::string binText_;
	pass::ProgramSlot simulateProgram_;
	pass::ProgramSlot renderPrograms_[ kShapes ];
	pass::ProgramSlot atlasProgram_;
	pass::ProgramSlot binProgram_;
	int defaultRow_ = 0;

	ffglex::Texture2D state_[ 2 ][ kStateTextures ];
	ffglex::Texture2D atlas_[ 2 ];
	// Per copy: its four state textures as the colour attachments of one framebuffer, and
	// its atlas in a framebuffer of its own.
	ffglex::Framebuffer stateTarget_[ 2 ];
	ffglex::Framebuffer atlasTarget_[ 2 ];
	// Written by every Render before the render pass reads it: never cleared.
	ffglex::Texture2D bins_;
	ffglex::Framebuffer binTarget_;
	ffglex::Framebuffer host_;
	int current_ = 0;
	bool ready_ = false;
	// The working size of the last preparation: the pieces' aspect.
	int width_ = 0;
	int height_ = 0;

	// The frame's material row, chosen by its EnsureTargets and its Simulate, used by its
	// Render.
	int row_ = 0;
	float timeStep_ = 1.0f / 60.0f;
	float clock_ = 0.0f;
	unsigned int frameCounter_ = 0;
};
} // namespace debris
