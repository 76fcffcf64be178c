#include "fx/FXBase.h"

#include "fx/PassDraw.h"

#include <algorithm>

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
	return FF_SUCCESS;
}

FFResult FXBase::Render( ProcessOpenGLStruct* frame )
{
	if( !frame || frame->numInputTextures == 0 || !frame->inputTextures || !frame->inputTextures[ 0 ] )
		return FF_FAIL;
	const FFGLTextureStruct& input = *frame->inputTextures[ 0 ];
	const float maxU = input.HardwareWidth ? static_cast< float >( input.Width ) / static_cast< float >( input.HardwareWidth ) : 1.0f;
	const float maxV = input.HardwareHeight ? static_cast< float >( input.Height ) / static_cast< float >( input.HardwareHeight ) : 1.0f;

	ffglex::ScopedShaderBinding programBinding( shader_.GetGLID() );
	shader_.Set( "maxUV", maxU, maxV );
	{
		fx::ScopedPassTextures textures( shader_, { { "inputTexture", input.Handle, 0 } } );
		BeforeMainDraw();
		quad_.Draw();
		AfterMainDraw();
	}
	return FF_SUCCESS;
}

void FXBase::Clean()
{
}
