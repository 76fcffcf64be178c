// The debris stage: the pieces that break off the moving body (DebrisSimulation) and their
// render (DebrisRender), run once the main pass has drawn the picture they are cut from.
//
// A debris frame: EnsureTargets before the main pass (the frame driver then has the main
// pass draw into the debris colour target, which it owns), Run after it: one step of every
// piece, the atlas refresh, the flip of the current copy, then the render into the host's
// framebuffer.
#pragma once

#include "debris/DebrisRender.h"
#include "debris/DebrisSimulation.h"
#include "pass/Subsystem.h"

#include <GL/glew.h>

namespace debris
{
class Debris : public pass::Subsystem
{
public:
	static const int kPieces = DebrisSimulation::kPieces;
	static const int kStateTextures = DebrisSimulation::kStateTextures;
	static const int kAtlasWidth = DebrisSimulation::kAtlasWidth;
	static const int kAtlasHeight = DebrisSimulation::kAtlasHeight;
	static const int kLayers = DebrisRender::kLayers;
	static const long long kLayerPixels = DebrisRender::kLayerPixels;
	static int LayerBandRows( int width, int height, long long pixels ) { return DebrisRender::LayerBandRows( width, height, pixels ); }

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

	// Simulate, then Render, when Ready() and the main pass drew `frame.debrisPicture`; no
	// Render in a frame that passes the input through.
	void Run( pass::FrameContext& frame ) override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	// The two halves of Run, on their own for tests.
	// One step of every piece, the atlas refresh and the flip of the current copy.
	void Simulate( const pass::FrameContext& frame );
	// The picture with the pieces, into the host's framebuffer at its viewport: the layers,
	// then the composite (the picture alone when the layers could not be had), the pieces at
	// the frame's effect amount.
	void Render( const pass::FrameContext& frame );

	// The current copies, the frame's material row and step, and the clocks, for tests and
	// diagnostics.
	GLuint StateTexture( int index ) const { return simulation_.StateTexture( index ); }
	GLuint AtlasTexture() const { return simulation_.AtlasTexture(); }
	GLuint LayerTexture( int layer ) const { return render_.LayerTexture( layer ); }
	int MaterialRow() const { return row_; }
	float TimeStep() const { return simulation_.TimeStep(); }
	float Aspect() const { return height_ > 0 ? static_cast< float >( width_ ) / static_cast< float >( height_ ) : 1.0f; }
	bool ProgramsFailed() const { return simulation_.ProgramsFailed() || render_.ProgramsFailed(); }
	float Clock() const { return simulation_.Clock(); }
	unsigned int FrameCounter() const { return simulation_.FrameCounter(); }

	// Tests only: replaces the text of the sprite program of every shape before anything is
	// built (a text that does not compile shows how a failed build keeps the debris off).
	void UseSpriteText( const char* fragmentText ) { render_.UseSpriteText( fragmentText ); }
	// Tests only: the layers' pixel budget, to draw small outputs in bands.
	void UseLayerPixels( long long pixels ) { render_.UseLayerPixels( pixels ); }

private:
	// The simulation's programs and the render's for `shape`, all or none.
	bool BuildPrograms( int shape );

	DebrisSimulation simulation_;
	DebrisRender render_;
	bool ready_ = false;
	// The working size of the last preparation: the pieces' aspect.
	int width_ = 0;
	int height_ = 0;
	// The frame's material row, taken by its EnsureTargets and its Simulate, used by its
	// Render.
	int row_ = 0;
};
} // namespace debris
