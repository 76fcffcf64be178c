/*
 * Runs the per-frame analysis passes of one instance through fx::DrawPass on the shared quad.
 * Stabilise copies the host texture into a ping-pong pair, and RunMaskPasses turns the current
 * input into a raw field, blurs it horizontally and then vertically, and blends the result with
 * the previous mask field. Each pair has a warm-up counter that keeps blending off until both of
 * its targets hold fresh frames, and Clean restores every target, program and counter.
 */
#include "fields/AnalysisFields.h"

#include "GlslSources.h"
#include "fields/HostValue.h"
#include "fx/PassDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace fields
{
namespace
{
const float kEdgeSmoothOff = 0.001f;
const float kDefaultLumaKey = 0.12f;

bool BuildProgram( ffglex::FFGLShader& program, const char* fragment )
{
	return program.Compile( kGlsl_quad_vertex, fragment );
}

// Clamps an unsigned size into 1..INT_MAX for the int-based targets: 0 becomes 1, and 4000000000
// becomes INT_MAX.
int SideOf( unsigned int allocated )
{
	return static_cast< int >( std::min( static_cast< unsigned int >( INT_MAX ), std::max( 1u, allocated ) ) );
}
} // namespace

bool AnalysisFields::BuildMaskPrograms()
{
	return BuildProgram( maskProgram_, kGlsl_field_mask ) && BuildProgram( blurProgram_, kGlsl_field_blur );
}

bool AnalysisFields::BuildTemporalPrograms()
{
	return BuildProgram( stabiliseProgram_, kGlsl_field_stabilise ) && BuildProgram( smoothProgram_, kGlsl_field_smooth );
}

bool AnalysisFields::EnsureTargets( FieldSize size )
{
	// Only rawField_ and blurScratch_ are checked, because the mask pair is created and released
	// together with them.
	if( size == fieldSize_ && rawField_.IsValid() && blurScratch_.IsValid() )
		return true;
	ReleaseFieldTargets();
	const bool created = rawField_.Create( size.width, size.height, GL_RGBA16F ) &&
	                     blurScratch_.Create( size.width, size.height, GL_RGBA16F ) &&
	                     maskField_[ 0 ].Create( size.width, size.height, GL_RGBA16F ) &&
	                     maskField_[ 1 ].Create( size.width, size.height, GL_RGBA16F );
	if( !created )
	{
		ReleaseFieldTargets();
		return false;
	}
	fieldSize_ = size;
	// New targets hold no history, so smoothing waits through the warm-up frames again.
	fieldWarmUp_ = kWarmUpFrames;
	return true;
}

float AnalysisFields::MaskMode( float maskSource, float scope )
{
	// Written as a negation so that a NaN scope also gives full-frame mode 2.
	if( !( scope >= 0.5f ) )
		return 2.0f;
	return ClampedOr( maskSource, 0.0f, 2.0f, 0.0f );
}

float AnalysisFields::BlendFloor( float edgeSmooth, float previousDt )
{
	const float base = ClampedOr( 0.9f * edgeSmooth, 0.0f, 1.0f, 0.0f );
	float exponent = 60.0f * previousDt;
	// A zero, negative or non-finite step falls back to exponent 1, the value for a 1/60 s frame.
	// For Edge_Smooth 0.5 and dt 1/30: base 0.45, exponent 2, floor 1 - 0.2025 = 0.7975.
	if( !( exponent > 0.0f ) || !std::isfinite( exponent ) )
		exponent = 1.0f;
	return 1.0f - std::pow( base, exponent );
}

GLuint AnalysisFields::Stabilise( const StabiliseInput& input, const ffglex::FFGLScreenQuad& quad )
{
	passRanThisFrame_ = false;
	stabilisedRecreated_ = false;

	// Runs for Person scope with edge smoothing above the off threshold, or whenever motion
	// detection needs stabilised frames.
	const bool runs = ( input.scope >= 0.5f && input.edgeSmooth > kEdgeSmoothOff ) || input.motionActive;
	if( !runs )
	{
		stabiliseRan_ = false;
		reveal_ = false;
		return input.hostTexture;
	}
	// Switching the stabilisation (or the reveal) on after frames without it: the previous
	// targets hold a stale picture, so blend with them only after two fresh frames.
	if( !stabiliseRan_ )
	{
		stabiliseWarmUp_ = kWarmUpFrames;
		revealWarmUp_ = kWarmUpFrames;
	}
	// Switching motion detection on while stabilisation was already running also restarts the
	// reveal history.
	if( input.motionActive && !reveal_ )
		revealWarmUp_ = kWarmUpFrames;
	stabiliseRan_ = true;
	reveal_ = input.motionActive;

	FieldSize size{ SideOf( input.allocatedWidth ), SideOf( input.allocatedHeight ) };
	if( input.renderScale < 0.999f )
	{
		// A reduced render scale draws everything smaller; the stabilised copy need not be
		// larger than the picture that reads it.
		size.width = std::min( size.width, std::max( 1, input.workingWidth ) );
		size.height = std::min( size.height, std::max( 1, input.workingHeight ) );
	}
	// On failure the host texture is used, and passRanThisFrame_ stays false.
	if( !EnsureStabilisedTargets( size ) || !stabiliseProgram_.IsReady() )
		return input.hostTexture;

	const float amin = ClampedOr( input.amin, 0.0f, 1.0f, 1.0f );
	// warm is 0 for the first two frames after a reset (counter 2, then 1) and 1 from the third
	// frame on.
	const float warm = stabiliseWarmUp_ <= 0 ? 1.0f : 0.0f;
	// Draws into the older target while reading the newest as prevTex. With index 0 it writes
	// stabilised_[1] from stabilised_[0], and the flip then makes stabilised_[1] the newest.
	fx::DrawPass( stabilised_[ 1 - stabilisedIndex_ ], stabiliseProgram_, quad,
	              { { "inputTexture", input.hostTexture, 0 }, { "prevTex", NewestStabilised(), 1 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "amin", amin );
		              program.Set( "warm", warm );
	              } );
	stabilisedIndex_ = 1 - stabilisedIndex_;
	if( stabiliseWarmUp_ > 0 )
		--stabiliseWarmUp_;
	passRanThisFrame_ = true;
	return NewestStabilised();
}

bool AnalysisFields::EnsureStabilisedTargets( FieldSize size )
{
	if( size == stabilisedSize_ && stabilised_[ 0 ].IsValid() )
		return true;
	ReleaseStabilisedTargets();
	// The reveal targets follow the stabilised size: tell the reveal pass, and let both
	// histories start over.
	stabilisedRecreated_ = true;
	stabiliseWarmUp_ = kWarmUpFrames;
	revealWarmUp_ = kWarmUpFrames;
	// Both targets are created as RGBA8 at the stabilised size; if either fails, both are released
	// and the size is cleared so that the next frame tries again.
	if( !stabilised_[ 0 ].Create( size.width, size.height, GL_RGBA8 ) || !stabilised_[ 1 ].Create( size.width, size.height, GL_RGBA8 ) )
	{
		ReleaseStabilisedTargets();
		return false;
	}
	stabilisedSize_ = size;
	return true;
}

void AnalysisFields::RunMaskPasses( GLuint currentInput, float maxU, float maxV, float maskMode, float lumaKey, float amin,
                                    float edgeSmooth, const ffglex::FFGLScreenQuad& quad )
{
	if( !rawField_.IsValid() || !maskProgram_.IsReady() || !blurProgram_.IsReady() || !smoothProgram_.IsReady() )
		return;
	// One field texel in UV units is the blur step: a 256-wide field gives about 0.0039.
	const float texelX = 1.0f / static_cast< float >( fieldSize_.width );
	const float texelY = 1.0f / static_cast< float >( fieldSize_.height );
	const float safeMaxU = ClampedOr( maxU, 0.0f, 1.0f, 1.0f );
	const float safeMaxV = ClampedOr( maxV, 0.0f, 1.0f, 1.0f );
	const float mode = ClampedOr( maskMode, 0.0f, 2.0f, 0.0f );
	// Beyond these bounds the key already keeps everything or nothing; NaN reads as the
	// parameter's default.
	const float key = ClampedOr( lumaKey, -1.0f, 2.0f, kDefaultLumaKey );

	fx::DrawPass( rawField_, maskProgram_, quad, { { "inputTexture", currentInput, 0 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "maxUV", safeMaxU, safeMaxV );
		              program.Set( "fieldTexel", texelX, texelY );
		              program.Set( "maskMode", mode );
		              program.Set( "lumaKey", key );
	              } );
	// Horizontal blur into the scratch target, then vertical blur back into rawField_, so the
	// smoothing below reads the blurred field.
	fx::DrawPass( blurScratch_, blurProgram_, quad, { { "src", rawField_.GetTextureHandle(), 0 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "dir", texelX, 0.0f );
		              program.Set( "passIndex", 0.0f );
	              } );
	fx::DrawPass( rawField_, blurProgram_, quad, { { "src", blurScratch_.GetTextureHandle(), 0 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "dir", 0.0f, texelY );
		              program.Set( "passIndex", 1.0f );
	              } );

	// With edge smoothing off, the floor is forced to 1 instead of the frame's amin.
	const float blendFloor = edgeSmooth > kEdgeSmoothOff ? ClampedOr( amin, 0.0f, 1.0f, 1.0f ) : 1.0f;
	const float warm = fieldWarmUp_ <= 0 ? 1.0f : 0.0f;
	fx::DrawPass( maskField_[ 1 - maskIndex_ ], smoothProgram_, quad,
	              { { "curTex", rawField_.GetTextureHandle(), 0 }, { "prevTex", NewestMaskField(), 1 } },
	              [&]( ffglex::FFGLShader& program )
	              {
		              program.Set( "amin", blendFloor );
		              program.Set( "warm", warm );
	              } );
	// Flips the index so that NewestMaskField names the target just written.
	maskIndex_ = 1 - maskIndex_;
	if( fieldWarmUp_ > 0 )
		--fieldWarmUp_;
}

void AnalysisFields::ReleaseFieldTargets()
{
	rawField_.Release();
	blurScratch_.Release();
	maskField_[ 0 ].Release();
	maskField_[ 1 ].Release();
	fieldSize_ = FieldSize{ 0, 0 };
}

void AnalysisFields::ReleaseStabilisedTargets()
{
	stabilised_[ 0 ].Release();
	stabilised_[ 1 ].Release();
	stabilisedSize_ = FieldSize{ 0, 0 };
}

void AnalysisFields::Clean()
{
	ReleaseFieldTargets();
	ReleaseStabilisedTargets();
	maskProgram_.FreeGLResources();
	blurProgram_.FreeGLResources();
	stabiliseProgram_.FreeGLResources();
	smoothProgram_.FreeGLResources();
	// Indices go back to 0 and every warm-up counter to its full count, as in a new instance.
	maskIndex_ = 0;
	stabilisedIndex_ = 0;
	fieldWarmUp_ = kWarmUpFrames;
	stabiliseWarmUp_ = kWarmUpFrames;
	revealWarmUp_ = kWarmUpFrames;
	stabiliseRan_ = false;
	reveal_ = false;
	passRanThisFrame_ = false;
	stabilisedRecreated_ = false;
}
} // namespace fields
