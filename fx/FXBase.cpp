#include "fx/FXBase.h"

#include "GlslSources.h"
#include "fx/PassDraw.h"
#include "fx/PassTiming.h"

#include <algorithm>

namespace
{
// Above this many working pixels the inertia displacement is low-passed once per frame at
// field size instead of nine taps per output pixel.
const long long kLargeOutputPixels = 4000000;

// Texture units of the main pass.
const GLuint kUnitInput = 0;
const GLuint kUnitMask = 1;
const GLuint kUnitPhysics = 5;
const GLuint kUnitInertia = 15;
} // namespace

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

void FXBase::SetupFramework( const std::string& fragmentText, bool want3D, int materialRow, int maskKind )
{
	defaultMaterialRow_ = std::min( 9, std::max( 0, materialRow ) );
	want3D_ = want3D;

	// An effect that declares its own "Motion_Sens" owns its motion controls.
	motionFeature_ = !GetParam( "Motion_Sens" );
	// An effect that mentions body velocity or inertia handles body motion itself.
	genericInertia_ = fragmentText.find( "bodyVel" ) == std::string::npos &&
	                  fragmentText.find( "inertia" ) == std::string::npos;

	DeclareFrameworkParams( want3D, maskKind );

	for( const auto& param : GetParams() )
	{
		std::string displayName = param->GetName();
		std::replace( displayName.begin(), displayName.end(), '_', ' ' );
		SetParamDisplayName( param->GetName(), displayName, false );
	}

	fx::AssemblyFlags flags;
	flags.genericInertia = genericInertia_;
	flags.make3D = want3D_;
	flags.motionReveal = motionFeature_;
	flags.brand = brand_;
	SetFragmentShader( fx::AssembleMainText( fragmentText, flags ) );
	if( stateOn_ )
		stateText_ = fx::AssembleStateText( fragmentText );
	if( preOn_ )
		preText_ = fx::AssemblePreText( fragmentText );
}

void FXBase::DeclareFrameworkParams( bool want3D, int maskKind )
{
	using ffglqs::ParamOption;
	using ffglqs::ParamRange;
	if( motionFeature_ )
	{
		AddParam( ParamOption::Create( "Motion_Mode", { "No Motion", "Motion" }, 0 ) );
		AddParam( ParamRange::Create( "Motion", 1.0f, { 0.0f, 1.0f } ) );
		AddParam( ParamRange::Create( "Motion_Sens", 0.6f, { 0.0f, 1.0f } ) );
		AddParam( ParamRange::Create( "Motion_Decay", 0.92f, { 0.0f, 0.99f } ) );
	}
	if( want3D )
		AddParam( ParamRange::Create( "Studio_3D", 0.0f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Debris", 0.35f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Collide", 1.0f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Ground", 1.0f, { 0.0f, 1.0f } ) );
	AddParam( ParamOption::Create( "Material",
	                               { "None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
	                                 "Sparks", "Sand Dust", "Digital" },
	                               0 ) );
	AddParam( ParamRange::Create( "Edge_Smooth", 0.8f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Inertia", 1.0f, { 0.0f, 2.0f } ) );
	AddParam( ParamOption::Create( "Scope", { "Full Frame", "Person" }, maskKind == 2 ? 0u : 1u ) );
	AddParam( ParamOption::Create( "Mask_Source", { "Alpha (OrvAlpha)", "Luma Key" }, maskKind == 1 ? 1u : 0u ) );
	AddParam( ParamRange::Create( "Luma_Key", 0.12f, { 0.0f, 1.0f } ) );
	AddParam( ParamOption::Create( "Render_Scale", { "Auto", "Full", "75%", "50%" }, 0 ) );
}

float FXBase::ParamValue( const char* name, float fallback ) const
{
	auto param = GetParam( name );
	return param ? param->GetValue() : fallback;
}

FFResult FXBase::Init()
{
	// Fixed programs in a fixed order; the first failure fails the instantiation.
	if( !analysis_.BuildMaskPrograms() )
		return FF_FAIL;
	if( !physics_.BuildPhysicsProgram() )
		return FF_FAIL;
	if( !analysis_.BuildTemporalPrograms() )
		return FF_FAIL;
	if( genericInertia_ && !physics_.BuildInertiaProgram() )
		return FF_FAIL;
	return FF_SUCCESS;
}

void FXBase::Clean()
{
	analysis_.Clean();
	physics_.Clean();
	fx::ReleaseShared( reducedTarget_ );
	copyProgram_.FreeGLResources();
	copyFailed_ = false;
	currentInput_ = 0;
	perfLog_.Release();
}

FFResult FXBase::Render( ProcessOpenGLStruct* frame )
{
	if( !frame || frame->numInputTextures == 0 || !frame->inputTextures || !frame->inputTextures[ 0 ] )
		return FF_FAIL;
	const FFGLTextureStruct& input = *frame->inputTextures[ 0 ];

	const fields::FieldSize fieldSize = fields::ComputeFieldSize( GetViewportWidth(), GetViewportHeight() );
	if( !analysis_.EnsureTargets( fieldSize ) || !physics_.EnsureTargets( fieldSize, genericInertia_ ) )
		return FF_FAIL;

	const MaskSettings mask = ReadMaskSettings();

	FrameSizes sizes;
	glGetIntegerv( GL_VIEWPORT, sizes.hostViewport );
	perfLog_.StartPerfSample();
	sizes.renderScale = fx::ComputeRenderScale( ParamValue( "Render_Scale", 0.0f ), sizes.hostViewport[ 2 ], sizes.hostViewport[ 3 ] );
	sizes.working = fx::ComputeWorkingSize( sizes.hostViewport[ 2 ], sizes.hostViewport[ 3 ], sizes.renderScale );
	sizes.largeOutput = genericInertia_ && static_cast< long long >( sizes.working.width ) * sizes.working.height > kLargeOutputPixels;
	// The visible part of the host's texture; a host that reports no allocation gets the
	// whole texture rather than a division by zero.
	sizes.maxU = input.HardwareWidth ? static_cast< float >( input.Width ) / static_cast< float >( input.HardwareWidth ) : 1.0f;
	sizes.maxV = input.HardwareHeight ? static_cast< float >( input.Height ) / static_cast< float >( input.HardwareHeight ) : 1.0f;

	fx::OpenSegment( fx::kSegmentStab );
	RunStabilisation( input, mask, sizes );

	fx::OpenSegment( fx::kSegmentFields );
	RunFieldPasses( mask, sizes );
	glViewport( sizes.hostViewport[ 0 ], sizes.hostViewport[ 1 ], sizes.hostViewport[ 2 ], sizes.hostViewport[ 3 ] );
	AfterAnalysis();

	// Echo history, pre and state passes: this effect switches none of them on, but their
	// segments still open so that the timing report keeps its columns.
	fx::OpenSegment( fx::kSegmentHistory );
	fx::OpenSegment( fx::kSegmentPre );
	fx::OpenSegment( fx::kSegmentState );

	fx::OpenSegment( fx::kSegmentMain );
	ffglex::FFGLFBO* offscreen = ChooseMainTarget( sizes );
	RunMainPass( sizes, offscreen );

	fx::OpenSegment( fx::kSegmentBlit );
	if( offscreen )
		Blit( sizes );

	fx::OpenSegment( fx::kSegmentDebris );

	fx::FinishPassTiming();
	perfLog_.FinishPerfSample( sizes.hostViewport[ 2 ], sizes.hostViewport[ 3 ], sizes.renderScale );
	return FF_SUCCESS;
}

FXBase::MaskSettings FXBase::ReadMaskSettings() const
{
	MaskSettings mask;
	mask.scope = ParamValue( "Scope", 1.0f );
	mask.maskMode = fields::AnalysisFields::MaskMode( ParamValue( "Mask_Source", 0.0f ), mask.scope );
	mask.lumaKey = ParamValue( "Luma_Key", 0.12f );
	mask.edgeSmooth = ParamValue( "Edge_Smooth", 0.8f );
	mask.amin = fields::AnalysisFields::BlendFloor( mask.edgeSmooth, physics_.PreviousTimeStep() );
	return mask;
}

void FXBase::RunStabilisation( const FFGLTextureStruct& input, const MaskSettings& mask, const FrameSizes& sizes )
{
	// The input, with its alpha steadied over time, at input resolution.
	fields::StabiliseInput stabilise;
	stabilise.hostTexture = input.Handle;
	stabilise.allocatedWidth = input.HardwareWidth;
	stabilise.allocatedHeight = input.HardwareHeight;
	stabilise.workingWidth = sizes.working.width;
	stabilise.workingHeight = sizes.working.height;
	stabilise.renderScale = sizes.renderScale;
	stabilise.scope = mask.scope;
	stabilise.edgeSmooth = mask.edgeSmooth;
	stabilise.amin = mask.amin;
	stabilise.motionActive = false;
	currentInput_ = analysis_.Stabilise( stabilise, quad_ );
}

void FXBase::RunFieldPasses( const MaskSettings& mask, const FrameSizes& sizes )
{
	// Everything at the 480-wide field size.
	analysis_.RunMaskPasses( currentInput_, sizes.maxU, sizes.maxV, mask.maskMode, mask.lumaKey, mask.amin, mask.edgeSmooth, quad_ );
	const float aspectYX = static_cast< float >( GetViewportHeight() ) / static_cast< float >( std::max( 1u, GetViewportWidth() ) );
	physics_.Step( hostTime_, analysis_.NewestMaskField(), analysis_.GetFieldSize(), ParamValue( "Inertia", 1.0f ), sizes.largeOutput,
	               aspectYX, quad_ );
}

ffglex::FFGLFBO* FXBase::ChooseMainTarget( const FrameSizes& sizes )
{
	if( sizes.renderScale < 0.999f && EnsureCopyProgram() && fx::AcquireShared( reducedTarget_, sizes.working.width, sizes.working.height ) )
		return reducedTarget_.Target();
	return nullptr;
}

void FXBase::RunMainPass( const FrameSizes& sizes, ffglex::FFGLFBO* offscreen )
{
	if( !offscreen )
	{
		DrawMainPass( sizes, false );
		return;
	}
	// Shared targets hold another instance's frame: start from transparent black.
	offscreen->Clear();
	ffglex::ScopedFBOBinding targetBinding( offscreen->GetGLID() );
	glViewport( 0, 0, sizes.working.width, sizes.working.height );
	DrawMainPass( sizes, true );
	targetBinding.EndScope();
	glViewport( sizes.hostViewport[ 0 ], sizes.hostViewport[ 1 ], sizes.hostViewport[ 2 ], sizes.hostViewport[ 3 ] );
}

bool FXBase::EnsureCopyProgram()
{
	if( copyProgram_.IsReady() )
		return true;
	if( copyFailed_ )
		return false;
	if( !copyProgram_.Compile( kGlsl_quad_vertex, kGlsl_copy ) )
		copyFailed_ = true;
	return !copyFailed_;
}

void FXBase::DrawMainPass( const FrameSizes& sizes, bool offscreen )
{
	ffglex::ScopedShaderBinding programBinding( shader_.GetGLID() );

	// A bar phase that falls by more than half a bar counts as a new bar.
	if( lastPhase_ - 0.5f > barPhase_ )
		++barCount_;
	lastPhase_ = barPhase_;

	const fields::FieldSize field = analysis_.GetFieldSize();
	const bool bindInertia = genericInertia_ && sizes.largeOutput;
	fx::PassTexture inputs[ 4 ] = {
		{ "inputTexture", currentInput_, kUnitInput },
		{ "maskField", analysis_.NewestMaskField(), kUnitMask },
		{ "physField", physics_.NewestPhysicsField(), kUnitPhysics },
		{ "inertiaField", physics_.InertiaField(), kUnitInertia },
	};
	fx::ScopedPassTextures textures( shader_, inputs, bindInertia ? 4 : 3 );
	shader_.Set( "maxUV", sizes.maxU, sizes.maxV );
	shader_.Set( "fieldTexel", 1.0f / 480.0f, 1.0f / static_cast< float >( std::max( 1, field.height ) ) );
	if( offscreen )
		shader_.Set( "resolution", static_cast< float >( sizes.working.width ), static_cast< float >( sizes.working.height ) );
	shader_.Set( "beatClock", static_cast< float >( barCount_ ) + barPhase_ );
	if( genericInertia_ )
		shader_.Set( "fxInertiaPre", bindInertia ? 1.0f : 0.0f );

	if( brand_ )
		BindBrand( shader_.GetGLID() );
	BeforeMainDraw();
	quad_.Draw();
	AfterMainDraw();
	if( brand_ )
		UnbindBrand();
}

void FXBase::Blit( const FrameSizes& sizes )
{
	ffglex::FFGLFBO* source = reducedTarget_.Target();
	if( !source || !copyProgram_.IsReady() )
		return;
	glViewport( sizes.hostViewport[ 0 ], sizes.hostViewport[ 1 ], sizes.hostViewport[ 2 ], sizes.hostViewport[ 3 ] );
	ffglex::ScopedShaderBinding programBinding( copyProgram_.GetGLID() );
	fx::ScopedPassTextures textures( copyProgram_, { { "src", source->GetTextureHandle(), 0 } } );
	quad_.Draw();
}
