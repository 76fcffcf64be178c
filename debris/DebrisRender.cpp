#include "debris/DebrisRender.h"

#include "GlslSources.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisText.h"
#include "ffgl/FFGLHostState.h"
#include "pass/PassDraw.h"

#include <algorithm>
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
const int kQuadInstances = 3 * DebrisSimulation::kPieces;

// The layers' blending for the sprite and shadow draws, turned off again after them: every
// other pass draws without it. (The host's own blending is given back by the kit around the
// whole call.) For the sprites, layers 0 and 1 take premultiplied "over" (a later piece over
// an earlier one), 2 and 3 add their glow; the shadows' target (layer 2 alone) keeps the
// largest shadow.
void SetLayerBlending( Quads quads )
{
	for( GLuint i = 0; i < DebrisRender::kLayers; ++i )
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
	for( GLuint i = 0; i < DebrisRender::kLayers; ++i )
		glDisablei( GL_BLEND, i );
}

// The scissor on one band's rows while it lives, when the layers come in bands; off again
// after it (every other pass draws without it; the kit gives the host its own test and box
// back around the whole call).
class ScopedBandScissor
{
public:
	ScopedBandScissor( bool on, GLint x, GLint y, GLsizei width, GLsizei height ) : on_( on )
	{
		if( !on_ )
			return;
		glEnable( GL_SCISSOR_TEST );
		glScissor( x, y, width, height );
	}
	~ScopedBandScissor()
	{
		if( on_ )
			glDisable( GL_SCISSOR_TEST );
	}
	ScopedBandScissor( const ScopedBandScissor& ) = delete;
	ScopedBandScissor& operator=( const ScopedBandScissor& ) = delete;

private:
	bool on_;
};

static_assert( DebrisRender::kLayers <= ffglex::ScopedHostGLState::kDrawBuffers, "every layer's blending is one the kit gives back" );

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

DebrisRender::DebrisRender() :
	spriteVertexText_( DebrisText( kGlsl_debris_sprite_vertex ) ),
	spriteTexts_{ DebrisText( "DEBRIS_SHAPE", 0, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 1, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 2, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 3, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 4, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 5, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 6, kGlsl_debris_sprites ), DebrisText( "DEBRIS_SHAPE", 7, kGlsl_debris_sprites ),
		          DebrisText( "DEBRIS_SHAPE", 8, kGlsl_debris_sprites ) },
	shadowText_( DebrisText( kGlsl_debris_shadow ) ),
	pictureText_( DebrisText( "DEBRIS_LAYERS", 0, kGlsl_debris_composite ) ),
	compositeTexts_{ DebrisText( "DEBRIS_LAYERS", 3, kGlsl_debris_composite ), DebrisText( "DEBRIS_LAYERS", 4, kGlsl_debris_composite ) },
	spritePrograms_{ { "debris sprites (shard)", spriteVertexText_.c_str(), spriteTexts_[ 0 ].c_str() },
		             { "debris sprites (polygon)", spriteVertexText_.c_str(), spriteTexts_[ 1 ].c_str() },
		             { "debris sprites (leaf)", spriteVertexText_.c_str(), spriteTexts_[ 2 ].c_str() },
		             { "debris sprites (drop)", spriteVertexText_.c_str(), spriteTexts_[ 3 ].c_str() },
		             { "debris sprites (cloud)", spriteVertexText_.c_str(), spriteTexts_[ 4 ].c_str() },
		             { "debris sprites (light)", spriteVertexText_.c_str(), spriteTexts_[ 5 ].c_str() },
		             { "debris sprites (spark)", spriteVertexText_.c_str(), spriteTexts_[ 6 ].c_str() },
		             { "debris sprites (grain)", spriteVertexText_.c_str(), spriteTexts_[ 7 ].c_str() },
		             { "debris sprites (pixel block)", spriteVertexText_.c_str(), spriteTexts_[ 8 ].c_str() } },
	shadowProgram_( "debris shadows", spriteVertexText_.c_str(), shadowText_.c_str() ),
	pictureProgram_( "debris picture", kGlsl_quad_vertex, pictureText_.c_str() ),
	compositePrograms_{ { "debris composite", spriteVertexText_.c_str(), compositeTexts_[ 0 ].c_str() },
		                { "debris composite (glows)", spriteVertexText_.c_str(), compositeTexts_[ 1 ].c_str() } }
{
}

int DebrisRender::GlowLayers( int shape )
{
	return shape == 4 || shape == 5 || shape == 6 ? 1 : 0;
}

void DebrisRender::ListPrograms( pass::ProgramList& programs )
{
	programs.Add( pictureProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( shadowProgram_, pass::ProgramNeed::kOnFirstNeed );
	for( pass::ProgramSlot& slot : compositePrograms_ )
		programs.Add( slot, pass::ProgramNeed::kOnFirstNeed );
	for( pass::ProgramSlot& slot : spritePrograms_ )
		programs.Add( slot, pass::ProgramNeed::kOnFirstNeed );
}

void DebrisRender::Programs( int shape, pass::ProgramSlot* slots[ kPrograms ] )
{
	slots[ 0 ] = &pictureProgram_;
	slots[ 1 ] = &shadowProgram_;
	slots[ 2 ] = &compositePrograms_[ GlowLayers( shape ) ];
	slots[ 3 ] = &spritePrograms_[ shape ];
}

void DebrisRender::ReleaseShapePrograms()
{
	for( pass::ProgramSlot& slot : spritePrograms_ )
		slot.Program().Release();
	for( pass::ProgramSlot& slot : compositePrograms_ )
		slot.Program().Release();
}

bool DebrisRender::ProgramsFailed() const
{
	bool failed = pictureProgram_.Failed() || shadowProgram_.Failed();
	for( const pass::ProgramSlot& slot : spritePrograms_ )
		failed = failed || slot.Failed();
	for( const pass::ProgramSlot& slot : compositePrograms_ )
		failed = failed || slot.Failed();
	return failed;
}

void DebrisRender::UseSpriteText( const char* fragmentText )
{
	for( pass::ProgramSlot& slot : spritePrograms_ )
		slot.SetTexts( spriteVertexText_.c_str(), fragmentText );
}

int DebrisRender::LayerBandRows( int width, int height, long long pixels )
{
	if( width <= 0 || height <= 0 )
		return 0;
	const long long all = static_cast< long long >( width ) * height;
	const long long budget = std::max( pixels, static_cast< long long >( width ) );
	if( all <= budget )
		return height;
	const long long bands = ( all + budget - 1 ) / budget;
	return static_cast< int >( ( height + bands - 1 ) / bands );
}

bool DebrisRender::LayersFit( int width, int height, bool glows ) const
{
	return clearTarget_.IsValid() && glowLayers_ == glows && layers_[ 0 ].GetWidth() == width && layers_[ 0 ].GetHeight() == height;
}

bool DebrisRender::EnsureLayers( int width, int height, bool glows )
{
	const int rows = LayerBandRows( width, height, layerPixels_ );
	if( LayersFit( width, rows, glows ) )
		return true;
	ReleaseLayers();
	// Half floats: the glows add up beyond 1, and a byte per channel would round every piece
	// laid over another. Without glows the third layer holds only the shadow, and there is
	// no fourth: 18 bytes a pixel instead of 32.
	const ffglex::TextureSampling exact{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	const int count = glows ? kLayers : kLayers - 1;
	bool created = true;
	for( int k = 0; k < count && created; ++k )
		created = layers_[ k ].Create( width, rows, k == 2 && !glows ? GL_R16F : GL_RGBA16F, exact );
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

void DebrisRender::ReleaseLayers()
{
	for( ffglex::Framebuffer& target : layerTargets_ )
		target.Release();
	clearTarget_.Release();
	shadowTarget_.Release();
	for( ffglex::Texture2D& layer : layers_ )
		layer.Release();
}

void DebrisRender::Draw( const pass::FrameContext& frame, const DebrisSimulation& pieces, int row, float aspect )
{
	// The sprite program of this frame's shape was built by this frame's EnsureTargets.
	const Material& material = kMaterials[ row ];
	pass::ProgramSlot& spriteProgram = spritePrograms_[ material.mShape ];
	const int layerSet = GlowLayers( material.mShape );
	pass::ProgramSlot& compositeProgram = compositePrograms_[ layerSet ];
	const ffglex::Framebuffer& layerTarget = layerTargets_[ layerSet ];
	const GLint* viewport = frame.hostViewport;
	if( !frame.quad || !frame.debrisPicture || !pieces.TexturesComplete() || !spriteProgram.IsReady() || !pictureProgram_.IsReady() ||
	    !shadowProgram_.IsReady() || !compositeProgram.IsReady() || viewport[ 2 ] <= 0 || viewport[ 3 ] <= 0 )
		return;
	// Without its layers (made by this frame's EnsureTargets) the frame still gets its
	// picture, only without pieces.
	const int bandRows = LayerBandRows( viewport[ 2 ], viewport[ 3 ], layerPixels_ );
	const bool layers = LayersFit( viewport[ 2 ], bandRows, layerSet == 1 );
	const ffglex::Texture2D* state = pieces.State();
	const GLuint atlas = pieces.AtlasTexture();
	const float viewSize[ 2 ] = { static_cast< float >( viewport[ 2 ] ), static_cast< float >( viewport[ 3 ] ) };
	// Where the quads of the pieces and of their shadows go, in the sprite, shadow and
	// composite passes alike.
	auto setQuadUniforms = [&]( ffglex::FFGLShader& program )
	{
		program.Set( "quadShape", material.mShape );
		program.Set( "viewSize", viewSize[ 0 ], viewSize[ 1 ] );
		program.Set( "lastDt", pieces.TimeStep() );
		program.Set( "aspect", aspect );
		program.Set( "ptime", pieces.Clock() );
		program.Set( "mLife", material.mLife );
		program.Set( "mStretch", material.mStretch );
		program.Set( "mExpand", material.mExpand );
		program.Set( "mTwinkle", material.mTwinkle );
		program.Set( "mQuant", material.mQuant );
		program.Set( "mFlutA", material.mFlutA );
		program.Set( "mFlutW", material.mFlutW );
	};

	// The picture over the whole of the host's viewport; the layers are laid in band by band
	// below, where the pieces' quads are.
	host_.Wrap( frame.hostFramebuffer, viewport );
	auto setComposite = [&]( ffglex::FFGLShader& program )
	{
		program.Set( "viewOrigin", static_cast< float >( viewport[ 0 ] ), static_cast< float >( viewport[ 1 ] ) );
		program.Set( "viewSize", viewSize[ 0 ], viewSize[ 1 ] );
	};
	pass::DrawPass( host_, pictureProgram_, *frame.quad, { { "fxTex", frame.debrisPicture, kRenderPicture } }, setComposite );
	if( !layers )
		return;

	// Band by band from the bottom row: the band's rows of the pieces, each where it can show,
	// into the layers, then the shadows, then the composite of those rows. The layers' row 0 is
	// the band's first row of the output; every pass sees the output's own coordinates (the
	// viewport reaches below the layers by the band's start, the scissor keeps to its rows).
	// One band covers the whole output up to the layers' pixel budget: no scissor then.
	const bool banded = bandRows < viewport[ 3 ];
	for( int bandStart = 0; bandStart < viewport[ 3 ]; bandStart += bandRows )
	{
		const int rows = std::min( bandRows, viewport[ 3 ] - bandStart );
		const GLint layerViewport[ 4 ] = { 0, -bandStart, viewport[ 2 ], viewport[ 3 ] };
		const float layerOrigin = static_cast< float >( bandStart );
		{
			ScopedBandScissor layerRows( banded, 0, 0, viewport[ 2 ], rows );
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
				           program.Set( "layerOrigin", 0.0f, layerOrigin );
				           program.Set( "mAdditive", material.mAdditive );
			           } );
			DrawQuads( shadowTarget_, layerViewport, shadowProgram_, *frame.quad,
			           { { "s0Tex", state[ 0 ].GetGLID(), kRenderState0 },
			             { "s1Tex", state[ 1 ].GetGLID(), kRenderState0 + 1 },
			             { "s2Tex", state[ 2 ].GetGLID(), kRenderState0 + 2 },
			             { "s3Tex", state[ 3 ].GetGLID(), kRenderState0 + 3 },
			             { "atlasTex", atlas, kRenderAtlasForQuads } },
			           Quads::kShadows, true,
			           [&]( ffglex::FFGLShader& program )
			           {
				           setQuadUniforms( program );
				           program.Set( "layerOrigin", 0.0f, layerOrigin );
				           program.Set( "shadowInAlpha", layerSet );
			           } );
		}
		ScopedBandScissor outputRows( banded, viewport[ 0 ], viewport[ 1 ] + bandStart, viewport[ 2 ], rows );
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
			           program.Set( "layerOrigin", 0.0f, layerOrigin );
			           program.Set( "pieceAmount", frame.effectAmount );
		           } );
	}
}

void DebrisRender::Release()
{
	ReleaseLayers();
	host_.Release();
	for( pass::ProgramSlot& slot : spritePrograms_ )
		slot.Release();
	pictureProgram_.Release();
	shadowProgram_.Release();
	for( pass::ProgramSlot& slot : compositePrograms_ )
		slot.Release();
}
} // namespace debris
