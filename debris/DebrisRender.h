// The debris render: each living piece drawn as one quad over its reach into half-float
// layers as wide as the output (pieces in front, pieces behind, glows; its whole height up to
// 1920 x 1080, else a band of its rows at a time), each low piece's
// floor shadow on a quad of its own, and one composite that lays the layers and the picture
// into the host's framebuffer. It reads the pieces' current copy and never writes it.
#pragma once

#include "debris/DebrisSimulation.h"
#include "ffgl/FFGLFramebuffer.h"
#include "ffgl/FFGLTexture.h"
#include "pass/FrameContext.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"
#include "pass/TextureList.h"

#include <string>

namespace debris
{
class DebrisRender
{
public:
	// The render's layers: pieces in front, pieces behind, the glow behind with the floor
	// shadow in its alpha, the glow in front. For the shapes that do not glow, only the first
	// two and the shadow alone (one half float a pixel) in the third.
	static const int kLayers = 4;
	// The slots Programs() hands out for one shape.
	static const int kPrograms = 4;
	// The most pixels the layers hold: up to a 1920 x 1080 output they are its size; a
	// larger one is drawn in bands of rows of equal height, each within this many pixels,
	// one after the other through the same layers (the same picture, a sixteenth of the
	// memory at 7680 x 4320).
	static const long long kLayerPixels = 1920LL * 1080LL;
	// The rows of one band for an output of width x height with layers of at most `pixels`
	// (at least one row): the whole height when it fits, else the height split into the
	// fewest bands that fit, rounded up. 0 for an empty output.
	static int LayerBandRows( int width, int height, long long pixels );

	// 1 for the shapes that glow (cloud, light, spark), which draw their glows into the third
	// and fourth layers; 0 for the others, whose third layer holds the shadow alone.
	static int GlowLayers( int shape );

	DebrisRender();
	// The program slots point into this object's texts.
	DebrisRender( const DebrisRender& ) = delete;
	DebrisRender& operator=( const DebrisRender& ) = delete;

	// Every program, each built on first need.
	void ListPrograms( pass::ProgramList& programs );
	// The picture, shadow and composite slots and the sprite slot of `shape`, for the stage
	// that builds them with the simulation's, all or none.
	void Programs( int shape, pass::ProgramSlot* slots[ kPrograms ] );
	// Every built sprite and composite program released, their failed flags kept (the
	// stage's all-or-none build after a failure).
	void ReleaseShapePrograms();
	bool ProgramsFailed() const;
	// Tests only: replaces the text of the sprite program of every shape before anything is
	// built.
	void UseSpriteText( const char* fragmentText );

	// The layers for an output of width x height (its width and one band's rows), with the
	// glows or without: false when they cannot be had this frame.
	bool EnsureLayers( int width, int height, bool glows );
	// Tests only: the layers' pixel budget (kLayerPixels unless set), to draw small outputs
	// in bands.
	void UseLayerPixels( long long pixels ) { layerPixels_ = pixels; }

	// The picture with the pieces of `pieces`' current copy in material row `row`, into the
	// host's framebuffer at its viewport: the layers, then the composite (the picture alone
	// when the layers could not be had), the pieces laid in at the frame's effect amount.
	// `aspect`: the working picture's.
	void Draw( const pass::FrameContext& frame, const DebrisSimulation& pieces, int row, float aspect );

	GLuint LayerTexture( int layer ) const { return layers_[ layer ].GetGLID(); }
	// The layers, for the memory figures.
	void ListTextures( pass::TextureList& textures ) const
	{
		for( const ffglex::Texture2D& layer : layers_ )
			textures.Add( layer, "debris layer" );
	}

	void Release();

private:
	bool LayersFit( int width, int height, bool glows ) const;
	void ReleaseLayers();

	// Texts first: the slots below keep pointers into them.
	static const int kShapes = 9;
	const std::string spriteVertexText_;
	// One sprite text per shape.
	const std::string spriteTexts_[ kShapes ];
	const std::string shadowText_;
	const std::string pictureText_;
	// The composite of the first three layers, and of all four for the shapes that glow.
	const std::string compositeTexts_[ 2 ];
	pass::ProgramSlot spritePrograms_[ kShapes ];
	pass::ProgramSlot shadowProgram_;
	// The composite: the picture alone over the whole viewport, then the layers laid in on
	// the sprites' quads and the floor's band.
	pass::ProgramSlot pictureProgram_;
	pass::ProgramSlot compositePrograms_[ 2 ];

	// Cleared and drawn by every Draw before the composite reads them; made again when the
	// output's size changes.
	ffglex::Texture2D layers_[ kLayers ];
	// Where the sprites draw: the first two layers, or all four for the shapes that glow.
	// The layers there are, to clear them, and the third alone, for the shadows.
	ffglex::Framebuffer layerTargets_[ 2 ];
	ffglex::Framebuffer clearTarget_;
	ffglex::Framebuffer shadowTarget_;
	bool glowLayers_ = false;
	long long layerPixels_ = kLayerPixels;
	ffglex::Framebuffer host_;
};
} // namespace debris
