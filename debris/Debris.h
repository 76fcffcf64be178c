// The debris: up to 96 pieces of the effect's picture that break off the moving body, fly,
// bounce and fade. The pieces live on the GPU in four 96 x 1 float state textures (two
// copies each, read one, write the other) with a 384 x 256 atlas of their picture tiles (two
// copies as well); no piece data ever comes back to the CPU.
//
// A debris frame: EnsureTargets before the main pass (the frame driver then has the main
// pass draw into the debris colour target, which it owns), Run after it: one step of every
// piece, the atlas refresh, the flip of the current copy, then the render: each living piece
// drawn as one quad over its reach into half-float layers the size of the output (pieces in
// front, pieces behind, glows), each low piece's contact shadow on a quad of its own, and
// one composite that lays the layers and the picture into the host's framebuffer.
#pragma once

#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLTexture.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TargetPair.h"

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
	// The render's layers: pieces in front, pieces behind, the glow behind with the floor
	// shadow in its alpha, the glow in front. For the shapes that do not glow, only the first
	// two and the shadow alone (one half float a pixel) in the third.
	static const int kLayers = 4;

	Debris();
	// The program slots point into this object's texts.
	Debris( const Debris& ) = delete;
	Debris& operator=( const Debris& ) = delete;

	// Every program is built on first need.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// When the frame's `debrisOn` says so: the programs of its material's shape on first
	// need (a failed build keeps the debris off until Clean), the state and atlas textures,
	// cleared at creation, and the render's layers at the host's viewport. Always true: a
	// frame goes on without debris; Ready(), published as the frame's `debrisReady`, tells
	// whether it runs.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The debris runs this frame: its parameters ask for it and everything is prepared.
	bool Ready() const { return ready_; }

	// Simulate, then Render, when Ready() and the main pass drew `frame.debrisPicture`.
	void Run( pass::FrameContext& frame ) override;
	void Clean() override;

	// The two halves of Run, on their own for tests.
	// One step of every piece, the atlas refresh and the flip of the current copy.
	void Simulate( const pass::FrameContext& frame );
	// The picture with the pieces, into the host's framebuffer at its viewport: the layers,
	// then the composite (the picture alone when the layers could not be had).
	void Render( const pass::FrameContext& frame );

	// The current copies, the frame's material row and step, and the clocks, for tests and
	// diagnostics.
	GLuint StateTexture( int index ) const { return copies_.Newest().state[ index ].GetGLID(); }
	GLuint AtlasTexture() const { return copies_.Newest().atlas.GetGLID(); }
	GLuint LayerTexture( int layer ) const { return layers_[ layer ].GetGLID(); }
	int MaterialRow() const { return row_; }
	float TimeStep() const { return timeStep_; }
	float Aspect() const { return height_ > 0 ? static_cast< float >( width_ ) / static_cast< float >( height_ ) : 1.0f; }
	bool ProgramsFailed() const
	{
		bool failed = simulateProgram_.Failed() || atlasProgram_.Failed() || pictureProgram_.Failed() || shadowProgram_.Failed();
		for( const pass::ProgramSlot& slot : spritePrograms_ )
			failed = failed || slot.Failed();
		for( const pass::ProgramSlot& slot : compositePrograms_ )
			failed = failed || slot.Failed();
		return failed;
	}
	float Clock() const { return clock_; }
	unsigned int FrameCounter() const { return frameCounter_; }

	// Tests only: replaces the text of the sprite program of every shape before anything is
	// built (a text that does not compile shows how a failed build keeps the debris off).
	void UseSpriteText( const char* fragmentText );

private:
	// 1 for the shapes that glow (cloud, light, spark), which draw their glows into the third
	// and fourth layers; 0 for the others, whose third layer holds the shadow alone.
	static int GlowLayers( int shape );
	// The simulation, atlas, picture, shadow and composite programs and the sprite program of
	// `shape`.
	bool BuildPrograms( int shape );
	bool CreateTextures();
	void ReleaseTextures();
	bool TexturesComplete() const;
	// The layers at the output's size, with the glows or without: false when they cannot be
	// had this frame.
	bool EnsureLayers( int width, int height, bool glows );
	bool LayersFit( int width, int height, bool glows ) const;
	void ReleaseLayers();

	// Texts first: the slots below keep pointers into them.
	const std::string simulateText_;
	static const int kShapes = 9;
	const std::string spriteVertexText_;
	// One sprite text per shape.
	const std::string spriteTexts_[ kShapes ];
	const std::string shadowText_;
	const std::string atlasText_;
	const std::string pictureText_;
	// The composite of the first three layers, and of all four for the shapes that glow.
	const std::string compositeTexts_[ 2 ];
	pass::ProgramSlot simulateProgram_;
	pass::ProgramSlot spritePrograms_[ kShapes ];
	pass::ProgramSlot shadowProgram_;
	pass::ProgramSlot atlasProgram_;
	// The composite: the picture alone over the whole viewport, then the layers laid in on
	// the sprites' quads and the floor's band.
	pass::ProgramSlot pictureProgram_;
	pass::ProgramSlot compositePrograms_[ 2 ];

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
	// Cleared and drawn by every Render before the composite reads them; made again when the
	// output's size changes.
	ffglex::Texture2D layers_[ kLayers ];
	// Where the sprites draw: the first two layers, or all four for the shapes that glow.
	// The layers there are, to clear them, and the third alone, for the shadows.
	ffglex::Framebuffer layerTargets_[ 2 ];
	ffglex::Framebuffer clearTarget_;
	ffglex::Framebuffer shadowTarget_;
	bool glowLayers_ = false;
	ffglex::Framebuffer host_;
	bool ready_ = false;
	// The working size of the last preparation: the pieces' aspect.
	int width_ = 0;
	int height_ = 0;

	// The frame's material row, taken by its EnsureTargets and its Simulate, used by its
	// Render.
	int row_ = 0;
	float timeStep_ = 1.0f / 60.0f;
	float clock_ = 0.0f;
	unsigned int frameCounter_ = 0;
};
} // namespace debris
