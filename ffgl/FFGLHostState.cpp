/*
 * Saves the host's GL state that the passes depend on, forces each item to a fixed value, and
 * gives back the host's values on destruction. Two tables list the plain switches and pixel-store
 * parameters with the values passes expect, while per-draw-buffer blend state, single values and
 * bindings are handled by hand. The constructor saves fixed-function state, then bindings; the
 * destructor restores bindings first, then fixed-function state, mostly in reverse order. Most
 * items are written only when the host's value differs from ours.
 */
#include "ffgl/FFGLHostState.h"

namespace ffglex
{
namespace
{
// One glEnable/glDisable switch, paired with the value every pass draws with.
struct Switch
{
	GLenum name;
	GLboolean ours;
};

// Multisampling and dithering stay at GL's defaults (on): a host that calls in the default
// state then gets the same picture as one that leaves them off. Our vertex programs write no
// clip distance, so an enabled one would clip by an undefined value.
// The headers name clip distances up to 5; GL 4.1 has at least 8.
const Switch kSwitchTable[ ScopedHostGLState::kSwitches ] = {
	{ GL_CULL_FACE, GL_FALSE },
	{ GL_SCISSOR_TEST, GL_FALSE },
	{ GL_DEPTH_TEST, GL_FALSE },
	{ GL_STENCIL_TEST, GL_FALSE },
	{ GL_FRAMEBUFFER_SRGB, GL_FALSE },
	{ GL_RASTERIZER_DISCARD, GL_FALSE },
	{ GL_PRIMITIVE_RESTART, GL_FALSE },
	{ GL_MULTISAMPLE, GL_TRUE },
	{ GL_SAMPLE_ALPHA_TO_COVERAGE, GL_FALSE },
	{ GL_SAMPLE_COVERAGE, GL_FALSE },
	{ GL_SAMPLE_MASK, GL_FALSE },
	{ GL_DITHER, GL_TRUE },
	{ GL_COLOR_LOGIC_OP, GL_FALSE },
	{ GL_CLIP_DISTANCE0, GL_FALSE },
	{ GL_CLIP_DISTANCE1, GL_FALSE },
	{ GL_CLIP_DISTANCE2, GL_FALSE },
	{ GL_CLIP_DISTANCE3, GL_FALSE },
	{ GL_CLIP_DISTANCE4, GL_FALSE },
	{ GL_CLIP_DISTANCE5, GL_FALSE },
	{ GL_CLIP_DISTANCE0 + 6, GL_FALSE },
	{ GL_CLIP_DISTANCE0 + 7, GL_FALSE },
};

// A pixel-store parameter and the value our uploads and read-backs assume; with alignment 4, a
// 3-pixel RGB byte row of 9 bytes is stepped over as 12.
struct PixelStore
{
	GLenum name;
	GLint ours;
};

// Rows as our texture uploads and read-backs describe them.
const PixelStore kPixelStoreTable[ ScopedHostGLState::kPixelStores ] = {
	{ GL_PACK_ALIGNMENT, 4 },
	{ GL_PACK_ROW_LENGTH, 0 },
	{ GL_PACK_SKIP_PIXELS, 0 },
	{ GL_PACK_SKIP_ROWS, 0 },
	{ GL_PACK_IMAGE_HEIGHT, 0 },
	{ GL_UNPACK_ALIGNMENT, 4 },
	{ GL_UNPACK_ROW_LENGTH, 0 },
	{ GL_UNPACK_SKIP_PIXELS, 0 },
	{ GL_UNPACK_SKIP_ROWS, 0 },
	{ GL_UNPACK_IMAGE_HEIGHT, 0 },
};

// Picks glEnable or glDisable from a saved or wanted value, so both setting and restoring go
// through one call.
void SetSwitch( GLenum name, GLboolean on )
{
	if( on )
		glEnable( name );
	else
		glDisable( name );
}

// The indexed form, used for GL_BLEND on a single draw buffer.
void SetSwitch( GLenum name, GLuint index, GLboolean on )
{
	if( on )
		glEnablei( name, index );
	else
		glDisablei( name, index );
}

// Compares all four channels of two colour write masks.
bool SameMask( const GLboolean a[ 4 ], const GLboolean b[ 4 ] )
{
	return a[ 0 ] == b[ 0 ] && a[ 1 ] == b[ 1 ] && a[ 2 ] == b[ 2 ] && a[ 3 ] == b[ 3 ];
}

const GLboolean kAllChannels[ 4 ] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
} // namespace

ScopedHostGLState::ScopedHostGLState()
{
	SaveAndSetFixedFunction();
	SaveAndSetBindings();
}

ScopedHostGLState::~ScopedHostGLState()
{
	RestoreBindings();
	RestoreFixedFunction();
}

void ScopedHostGLState::SaveAndSetFixedFunction()
{
	for( int i = 0; i < kSwitches; ++i )
	{
		// Every switch is saved even when it already matches, because restore compares switches_
		// with the table to know whether it changed anything.
		switches_[ i ] = glIsEnabled( kSwitchTable[ i ].name );
		if( switches_[ i ] != kSwitchTable[ i ].ours )
			SetSwitch( kSwitchTable[ i ].name, kSwitchTable[ i ].ours );
	}

	for( GLuint i = 0; i < kDrawBuffers; ++i )
	{
		DrawBuffer& saved = drawBuffers_[ i ];
		// Blend state is per draw buffer, and only the first kDrawBuffers are saved and set.
		saved.blend = glIsEnabledi( GL_BLEND, i );
		glGetIntegeri_v( GL_BLEND_SRC_RGB, i, &saved.sourceRgb );
		glGetIntegeri_v( GL_BLEND_DST_RGB, i, &saved.destinationRgb );
		glGetIntegeri_v( GL_BLEND_SRC_ALPHA, i, &saved.sourceAlpha );
		glGetIntegeri_v( GL_BLEND_DST_ALPHA, i, &saved.destinationAlpha );
		glGetIntegeri_v( GL_BLEND_EQUATION_RGB, i, &saved.equationRgb );
		glGetIntegeri_v( GL_BLEND_EQUATION_ALPHA, i, &saved.equationAlpha );
		glGetBooleani_v( GL_COLOR_WRITEMASK, i, saved.colourMask );
		if( saved.blend )
			glDisablei( GL_BLEND, i );
		// Factors and equations matter only while a pass blends, and that pass sets its own.
		if( !SameMask( saved.colourMask, kAllChannels ) )
			glColorMaski( i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
	}
	glGetFloatv( GL_BLEND_COLOR, blendColour_ );
	// The blend colour is zeroed only when it differs, and restore uses the same test to know
	// whether it changed it.
	if( blendColour_[ 0 ] != 0.0f || blendColour_[ 1 ] != 0.0f || blendColour_[ 2 ] != 0.0f || blendColour_[ 3 ] != 0.0f )
		glBlendColor( 0.0f, 0.0f, 0.0f, 0.0f );

	glGetIntegerv( GL_CULL_FACE_MODE, &cullFace_ );
	if( cullFace_ != GL_BACK )
		glCullFace( GL_BACK );
	glGetIntegerv( GL_FRONT_FACE, &frontFace_ );
	if( frontFace_ != GL_CCW )
		glFrontFace( GL_CCW );
	glGetIntegerv( GL_DEPTH_FUNC, &depthFunction_ );
	if( depthFunction_ != GL_LESS )
		glDepthFunc( GL_LESS );
	glGetBooleanv( GL_DEPTH_WRITEMASK, &depthMask_ );
	if( depthMask_ != GL_TRUE )
		glDepthMask( GL_TRUE );
	// Some drivers answer front and back here even in the core profile: room for two.
	glGetIntegerv( GL_POLYGON_MODE, polygonMode_ );
	// Only the first entry is compared and restored; GL_FRONT_AND_BACK is used in both directions.
	if( polygonMode_[ 0 ] != GL_FILL )
		glPolygonMode( GL_FRONT_AND_BACK, GL_FILL );
	glGetIntegerv( GL_LOGIC_OP_MODE, &logicOp_ );
	if( logicOp_ != GL_COPY )
		glLogicOp( GL_COPY );
	// An all-ones 32-bit mask reads back as -1 through a GLint, so -1 means the mask already
	// equals the ~0u set below.
	glGetIntegeri_v( GL_SAMPLE_MASK_VALUE, 0, &sampleMask_ );
	if( sampleMask_ != -1 )
		glSampleMaski( 0, ~0u );
	glGetFloatv( GL_SAMPLE_COVERAGE_VALUE, &sampleCoverageValue_ );
	glGetBooleanv( GL_SAMPLE_COVERAGE_INVERT, &sampleCoverageInvert_ );
	if( sampleCoverageValue_ != 1.0f || sampleCoverageInvert_ != GL_FALSE )
		glSampleCoverage( 1.0f, GL_FALSE );

	// pixelStores_[ i ] pairs with kPixelStoreTable[ i ]; restore walks the same indices
	// backwards.
	for( int i = 0; i < kPixelStores; ++i )
	{
		glGetIntegerv( kPixelStoreTable[ i ].name, &pixelStores_[ i ] );
		if( pixelStores_[ i ] != kPixelStoreTable[ i ].ours )
			glPixelStorei( kPixelStoreTable[ i ].name, kPixelStoreTable[ i ].ours );
	}
}

void ScopedHostGLState::SaveAndSetBindings()
{
	// These bindings are saved unconditionally because passes rebind them freely, and
	// RestoreBindings writes each one back.
	glGetIntegerv( GL_CURRENT_PROGRAM, &program_ );
	glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_ );
	glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_ );
	glGetIntegerv( GL_VIEWPORT, viewport_ );
	glGetIntegerv( GL_SCISSOR_BOX, scissorBox_ );
	glGetIntegerv( GL_VERTEX_ARRAY_BINDING, &vertexArray_ );
	glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &arrayBuffer_ );
	// A bound pixel buffer would turn our texture allocations into reads from the host's
	// buffer (and our read-backs into writes to it).
	glGetIntegerv( GL_PIXEL_PACK_BUFFER_BINDING, &pixelPackBuffer_ );
	// Binding 0 only when the host had a buffer lets RestoreBindings skip the call when the saved
	// value is 0.
	if( pixelPackBuffer_ != 0 )
		glBindBuffer( GL_PIXEL_PACK_BUFFER, 0 );
	glGetIntegerv( GL_PIXEL_UNPACK_BUFFER_BINDING, &pixelUnpackBuffer_ );
	if( pixelUnpackBuffer_ != 0 )
		glBindBuffer( GL_PIXEL_UNPACK_BUFFER, 0 );

	// A sampler object on a unit overrides the filtering and wrapping our textures carry.
	glGetIntegerv( GL_ACTIVE_TEXTURE, &activeTexture_ );
	for( GLuint unit = 0; unit < kTextureUnits; ++unit )
	{
		// Each unit is made active in turn because the 2D texture binding is reported for the
		// active unit only; the host's active unit is reselected after the loop.
		glActiveTexture( GL_TEXTURE0 + unit );
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &textures_[ unit ] );
		glGetIntegerv( GL_SAMPLER_BINDING, &samplers_[ unit ] );
		if( samplers_[ unit ] != 0 )
			glBindSampler( unit, 0 );
	}
	glActiveTexture( static_cast< GLenum >( activeTexture_ ) );
}

void ScopedHostGLState::RestoreBindings()
{
	// Walks units 15 down to 0. Every unit's 2D texture is rebound because passes may change any
	// of them; a sampler is rebound only where one was removed.
	for( GLuint unit = kTextureUnits; unit-- > 0; )
	{
		glActiveTexture( GL_TEXTURE0 + unit );
		glBindTexture( GL_TEXTURE_2D, static_cast< GLuint >( textures_[ unit ] ) );
		if( samplers_[ unit ] != 0 )
			glBindSampler( unit, static_cast< GLuint >( samplers_[ unit ] ) );
	}
	// The loop left another unit active, so the host's active unit is reselected.
	glActiveTexture( static_cast< GLenum >( activeTexture_ ) );
	if( pixelUnpackBuffer_ != 0 )
		glBindBuffer( GL_PIXEL_UNPACK_BUFFER, static_cast< GLuint >( pixelUnpackBuffer_ ) );
	if( pixelPackBuffer_ != 0 )
		glBindBuffer( GL_PIXEL_PACK_BUFFER, static_cast< GLuint >( pixelPackBuffer_ ) );
	glBindBuffer( GL_ARRAY_BUFFER, static_cast< GLuint >( arrayBuffer_ ) );
	glBindVertexArray( static_cast< GLuint >( vertexArray_ ) );
	glViewport( viewport_[ 0 ], viewport_[ 1 ], viewport_[ 2 ], viewport_[ 3 ] );
	glScissor( scissorBox_[ 0 ], scissorBox_[ 1 ], scissorBox_[ 2 ], scissorBox_[ 3 ] );
	// Draw and read framebuffers are restored separately because the host may have had different
	// names bound to each.
	glBindFramebuffer( GL_DRAW_FRAMEBUFFER, static_cast< GLuint >( drawFramebuffer_ ) );
	glBindFramebuffer( GL_READ_FRAMEBUFFER, static_cast< GLuint >( readFramebuffer_ ) );
	glUseProgram( static_cast< GLuint >( program_ ) );
}

void ScopedHostGLState::RestoreFixedFunction()
{
	// Pixel stores are undone in reverse order, and only those this object changed are written.
	for( int i = kPixelStores; i-- > 0; )
	{
		if( pixelStores_[ i ] != kPixelStoreTable[ i ].ours )
			glPixelStorei( kPixelStoreTable[ i ].name, pixelStores_[ i ] );
	}
	if( sampleCoverageValue_ != 1.0f || sampleCoverageInvert_ != GL_FALSE )
		glSampleCoverage( sampleCoverageValue_, sampleCoverageInvert_ );
	// A host mask such as 0x0F goes back as its bitfield value; the -1 case was never changed.
	if( sampleMask_ != -1 )
		glSampleMaski( 0, static_cast< GLbitfield >( sampleMask_ ) );
	if( logicOp_ != GL_COPY )
		glLogicOp( static_cast< GLenum >( logicOp_ ) );
	if( polygonMode_[ 0 ] != GL_FILL )
		glPolygonMode( GL_FRONT_AND_BACK, static_cast< GLenum >( polygonMode_[ 0 ] ) );
	if( depthMask_ != GL_TRUE )
		glDepthMask( depthMask_ );
	if( depthFunction_ != GL_LESS )
		glDepthFunc( static_cast< GLenum >( depthFunction_ ) );
	if( frontFace_ != GL_CCW )
		glFrontFace( static_cast< GLenum >( frontFace_ ) );
	if( cullFace_ != GL_BACK )
		glCullFace( static_cast< GLenum >( cullFace_ ) );
	if( blendColour_[ 0 ] != 0.0f || blendColour_[ 1 ] != 0.0f || blendColour_[ 2 ] != 0.0f || blendColour_[ 3 ] != 0.0f )
		glBlendColor( blendColour_[ 0 ], blendColour_[ 1 ], blendColour_[ 2 ], blendColour_[ 3 ] );

	// A pass that blends leaves its factors behind (it turns blending off, its only promise):
	// the factors and equations come back always, the switches and masks when they differ.
	for( GLuint i = 0; i < kDrawBuffers; ++i )
	{
		const DrawBuffer& saved = drawBuffers_[ i ];
		// Factors and equations are written back for every guarded draw buffer whatever their
		// value, because a blending pass leaves its own behind.
		glBlendFuncSeparatei( i, static_cast< GLenum >( saved.sourceRgb ), static_cast< GLenum >( saved.destinationRgb ),
		                      static_cast< GLenum >( saved.sourceAlpha ), static_cast< GLenum >( saved.destinationAlpha ) );
		glBlendEquationSeparatei( i, static_cast< GLenum >( saved.equationRgb ), static_cast< GLenum >( saved.equationAlpha ) );
		if( !SameMask( saved.colourMask, kAllChannels ) )
			glColorMaski( i, saved.colourMask[ 0 ], saved.colourMask[ 1 ], saved.colourMask[ 2 ], saved.colourMask[ 3 ] );
		// Blending was turned off at save only where it was on, so it is turned back on only
		// there.
		if( saved.blend )
			SetSwitch( GL_BLEND, i, GL_TRUE );
	}

	// The switches go back last, in reverse table order, and only those whose host value differed
	// from ours.
	for( int i = kSwitches; i-- > 0; )
	{
		if( switches_[ i ] != kSwitchTable[ i ].ours )
			SetSwitch( kSwitchTable[ i ].name, switches_[ i ] );
	}
}
} // namespace ffglex
