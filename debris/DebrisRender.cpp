// The debris render: each living piece drawn as one quad over its reach into half-float
// layers the size of the output, each low piece's floor shadow on a quad of its own, and one
// composite that lays the layers and the picture into the host's framebuffer. The
// simulation that moves the pieces is in Debris.cpp.
#include "debris/Debris.h"

#include "debris/DebrisMaterials.h"
#include "ffgl/FFGLHostState.h"
#include "pass/PassDraw.h"

#include <utility>

namespace debris
{
namespace
{
// Units of the render. The sprites read the picture, the atlas and the state; the composite
// the picture, the layers and the state (its quads are the sprites').
const GLuint kRenderPicture = 0;
const GLuint kRenderAtlas = 1;
const GLuint kRenderLayer0 = 1;
const GLuint kRenderState0 = 5;
// The quads are placed by a program that also reads the atlas: the composite binds it too.
const GLuint kRenderAtlasForQuads = 9;

// What a quads draw puts its instances over (the vertex program's `quadKind`).
enum class Quads
{
	kPieces = 0,
	kShadows = 1,
	kFloorBand = 2,
};

// Instances of a quads draw: three for each piece, in the pieces' order.
const int kQuadInstances = 3 * Debris::kPieces;

// The layers' blending for the sprite and shadow draws, turned off again after them: every
// other pass draws without it. (The host's own blending is given back by the kit around the
// whole call.) For the sprites, layers 0 and 1 take premultiplied "over" (a later piece over
// an earlier one), 2 and 3 add their glow; the shadows' target (layer 2 alone) keeps the
// largest shadow.
void SetLayerBlending( Quads quads )
{
	for( GLuint i = 0; i < Debris::kLayers; ++i )
		glEnablei( GL_BLEND, i );
	if( quads == Quads::kShadows )
	{
		// The shadow in the alpha beside the glow behind, whose colour it leaves as it is
		// (it writes none, and a glow is never negative), or in the layer's only channel.
		glBlendEquationi( 0, GL_MAX );
		glBlendFunci( 0, GL_ONE, GL_ONE );
		return;
	}
	for( GLuint i = 0; i < 2; ++i )
	{
		glBlendEquationi( i, GL_FUNC_ADD );
		glBlendFunci( i, GL_ONE, GL_ONE_MINUS_SRC_ALPHA );
	}
	glBlendEquationSeparatei( 2, GL_FUNC_ADD, GL_MAX );
	glBlendFunci( 2, GL_ONE, GL_ONE );
	glBlendEquationi( 3, GL_FUNC_ADD );
	glBlendFunci( 3, GL_ONE, GL_ONE );
}

void EndLayerBlending()
{
	for( GLuint i = 0; i < Debris::kLayers; ++i )
		glDisablei( GL_BLEND, i );
}

static_assert( Debris::kLayers <= ffglex::ScopedHostGLState::kDrawBuffers, "every layer's blending is one the kit gives back" );

// The quads of `quads` drawn into `target` at `viewport`, with the layers' blending when
// asked; the composite also draws the floor's band.
template< typename SetUniforms >
void DrawQuads( const ffglex::Framebuffer& target, const GLint viewport[ 4 ], pass::ProgramSlot& slot, const ffglex::FFGLScreenQuad& quad,
                std::initializer_list< pass::PassTexture > inputs, Quads quads, bool blend, SetUniforms&& setUniforms )
{
	ffglex::FFGLShader& program = slot.Program();
	pass::DrawProgramInViewport( target, viewport, program, slot.Name(), inputs.begin(), inputs.size(),
	                             std::forward< SetUniforms >( setUniforms ),
	                             [&program, &quad, quads, blend]
	                             {
		                             program.Set( "quadKind", static_cast< int >( quads ) );
		                             if( !blend )
		                             {
			                             quad.DrawInstanced( kQuadInstances );
			                             // The shadows lie in the band; one quad over it costs
			                             // less than theirs, which overlap along the floor.
			                             program.Set( "quadKind", static_cast< int >( Quads::kFloorBand ) );
			                             quad.DrawInstanced( 1 );
			                             return;
		                             }
		                             SetLayerBlending( quads );
		                             quad.DrawInstanced( kQuadInstances );
		                             EndLayerBlending();
	                             } );
}
} // namespace

bool Debris::LayersFit( int width, int height, bool glows ) const
{
	return clearTarget_.IsValid() && glowLayers_ == glows && layers_[ 0 ].GetWidth() == width && layers_[ 0 ].GetHeight() == height;
}

bool Debris::EnsureLayers( int width, int height, bool glows )
{
	if( LayersFit( width, height, glows ) )
		return true;
	ReleaseLayers();
	// Half floats: the glows add up beyond 1, and a byte per channel would round every piece
	// laid over another. Without glows the third layer holds only the shadow, and there is
	// no fourth: 18 bytes a pixel instead of 32.
	const ffglex::TextureSampling exact{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	const int count = glows ? kLayers : kLayers - 1;
	bool created = true;
	for( int k = 0; k < count && created; ++k )
		created = layers_[ k ].Create( width, height, k == 2 && !glows ? GL_R16F : GL_RGBA16F, exact );
	const ffglex::Texture2D* layers[ kLayers ] = { &layers_[ 0 ], &layers_[ 1 ], &layers_[ 2 ], &layers_[ 3 ] };
	ffglex::Framebuffer& spriteTarget = layerTargets_[ glows ? 1 : 0 ];
	created = created && spriteTarget.Create( layers, glows ? kLayers : 2, "debris layers" ) == ffglex::FramebufferStatus::kComplete &&
	          clearTarget_.Create( layers, count, "debris layers" ) == ffglex::FramebufferStatus::kComplete &&
	          shadowTarget_.Create( { &layers_[ 2 ] }, "debris shadows" ) == ffglex::FramebufferStatus::kComplete;
	if( !created )
		ReleaseLayers();
	glowLayers_ = glows;
	return created;
}

void Debris::ReleaseLayers()
{
	for( ffglex::Framebuffer& target : layerTargets_ )
		target.Release();
	clearTarget_.Release();
	shadowTarget_.Release();
	for( ffglex::Texture2D& layer : layers_ )
		layer.Release();
}

void Debris::Render( const pass::FrameContext& frame )
{
	// The sprite program of this frame's shape was built by this frame's EnsureTargets.
	const Material& material = kMaterials[ row_ ];
	pass::ProgramSlot& spriteProgram = spritePrograms_[ material.mShape ];
	const int layerSet = GlowLayers( material.mShape );
	pass::ProgramSlot& compositeProgram = compositePrograms_[ layerSet ];
	const ffglex::Framebuffer& layerTarget = layerTargets_[ layerSet ];
	const GLint* viewport = frame.hostViewport;
	if( !frame.quad || !frame.debrisPicture || !TexturesComplete() || !spriteProgram.IsReady() || !pictureProgram_.IsReady() ||
	    !shadowProgram_.IsReady() || !compositeProgram.IsReady() || width_ <= 0 || height_ <= 0 || viewport[ 2 ] <= 0 || viewport[ 3 ] <= 0 )
		return;
	// Without its layers (made by this frame's EnsureTargets) the frame still gets its
	// picture, only without pieces.
	const bool layers = LayersFit( viewport[ 2 ], viewport[ 3 ], layerSet == 1 );
	const float aspect = static_cast< float >( width_ ) / static_cast< float >( height_ );
	const ffglex::Texture2D* state = copies_.Newest().state;
	const GLuint atlas = copies_.Newest().atlas.GetGLID();
	const GLint layerViewport[ 4 ] = { 0, 0, viewport[ 2 ], viewport[ 3 ] };
	const float viewSize[ 2 ] = { static_cast< float >( viewport[ 2 ] ), static_cast< float >( viewport[ 3 ] ) };
	// Where the quads of the pieces and of their shadows go, in the sprite, shadow and
	// composite passes alike.
	auto setQuadUniforms = [&]( ffglex::FFGLShader& program )
	{
		program.Set( "quadShape", material.mShape );
		program.Set( "viewSize", viewSize[ 0 ], viewSize[ 1 ] );
		program.Set( "lastDt", timeStep_ );
		program.Set( "aspect", aspect );
		program.Set( "ptime", clock_ );
		program.Set( "mLife", material.mLife );
		program.Set( "mStretch", material.mStretch );
		program.Set( "mExpand", material.mExpand );
		program.Set( "mTwinkle", material.mTwinkle );
		program.Set( "mQuant", material.mQuant );
		program.Set( "mFlutA", material.mFlutA );
		program.Set( "mFlutW", material.mFlutW );
	};

	// The pieces, each where it can show, into the layers, then the shadows.
	if( layers )
		clearTarget_.Clear();
	DrawQuads( layerTarget, layerViewport, spriteProgram, *frame.quad,
	           { { "fxTex", frame.debrisPicture, kRenderPicture },
	             { "atlasTex", atlas, kRenderAtlas },
	             { "s0Tex", state[ 0 ].GetGLID(), kRenderState0 },
	             { "s1Tex", state[ 1 ].GetGLID(), kRenderState0 + 1 },
	             { "s2Tex", state[ 2 ].GetGLID(), kRenderState0 + 2 },
	             { "s3Tex", state[ 3 ].GetGLID(), kRenderState0 + 3 } },
	           Quads::kPieces, true,
	           [&]( ffglex::FFGLShader& program )
	           {
		           setQuadUniforms( program );
		           program.Set( "mAdditive", material.mAdditive );
	           } );
	DrawQuads( shadowTarget_, layerViewport, shadowProgram_, *frame.quad, { { "s0Tex", state[ 0 ].GetGLID(), kRenderState0 },
	             { "s1Tex", state[ 1 ].GetGLID(), kRenderState0 + 1 },
	             { "s2Tex", state[ 2 ].GetGLID(), kRenderState0 + 2 },
	             { "s3Tex", state[ 3 ].GetGLID(), kRenderState0 + 3 },
	             { "atlasTex", atlas, kRenderAtlasForQuads } },
	           Quads::kShadows, true,
	           [&]( ffglex::FFGLShader& program )
	           {
		           setQuadUniforms( program );
		           program.Set( "shadowInAlpha", layerSet );
	           } );

	// The picture over the whole of the host's viewport, then the layers laid in where the
	// pieces' quads are.
	host_.Wrap( frame.hostFramebuffer, viewport );
	auto setComposite = [&]( ffglex::FFGLShader& program )
	{
		program.Set( "viewOrigin", static_cast< float >( viewport[ 0 ] ), static_cast< float >( viewport[ 1 ] ) );
		program.Set( "viewSize", viewSize[ 0 ], viewSize[ 1 ] );
	};
	pass::DrawPass( host_, pictureProgram_, *frame.quad, { { "fxTex", frame.debrisPicture, kRenderPicture } }, setComposite );
	if( !layers )
		return;
	DrawQuads( host_, viewport, compositeProgram, *frame.quad,
	           { { "fxTex", frame.debrisPicture, kRenderPicture },
	             { "frontLayer", layers_[ 0 ].GetGLID(), kRenderLayer0 },
	             { "backLayer", layers_[ 1 ].GetGLID(), kRenderLayer0 + 1 },
	             { "glowBehindLayer", layers_[ 2 ].GetGLID(), kRenderLayer0 + 2 },
	             { "glowFrontLayer", layers_[ 3 ].GetGLID(), kRenderLayer0 + 3 },
	             { "atlasTex", atlas, kRenderAtlasForQuads },
	             { "s0Tex", state[ 0 ].GetGLID(), kRenderState0 },
	             { "s1Tex", state[ 1 ].GetGLID(), kRenderState0 + 1 },
	             { "s2Tex", state[ 2 ].GetGLID(), kRenderState0 + 2 },
	             { "s3Tex", state[ 3 ].GetGLID(), kRenderState0 + 3 } },
	           Quads::kPieces, false,
	           [&]( ffglex::FFGLShader& program )
	           {
		           setQuadUniforms( program );
		           setComposite( program );
	           } );
}
} // namespace debris
