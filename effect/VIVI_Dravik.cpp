#include "effect/VIVI_Dravik.h"

#include "GlslSources.h"

#include <limits>

std::vector< std::shared_ptr< ffglqs::Param > > VIVI_Dravik::CreateParams()
{
	using ffglqs::ParamOption;
	using ffglqs::ParamRange;
	return { ParamOption::Create( "Palette", { "Source", "Red", "Cyan", "White" }, 0 ),
		     ParamRange::Create( "Cell", 12.0f, { 3.0f, 30.0f } ),
		     ParamRange::Create( "Height", 0.85f, { 0.0f, 1.0f } ),
		     ParamRange::Create( "Angle", 60.0f, { 0.0f, 180.0f } ),
		     ParamRange::Create( "Gamma", 1.2f, { 0.3f, 3.0f } ),
		     ParamRange::Create( "Box", 0.0f, { 0.0f, 1.0f } ),
		     ParamRange::Create( "Volume_3D", 0.0f, { 0.0f, 1.0f } ),
		     ParamRange::Create( "Mix", 1.0f, { 0.0f, 1.0f } ) };
}

VIVI_Dravik::VIVI_Dravik()
{
	for( const auto& param : CreateParams() )
		AddParam( param );
	// The main program leaves out the relief while Volume_3D is off, and the blend back to
	// the input while Mix is 1 or more (where the blend hands back the effect alone).
	AddProgramSwitch( "Volume_3D", -std::numeric_limits< float >::infinity(), 0.001f );
	AddProgramSwitch( "Mix", 1.0f, std::numeric_limits< float >::infinity() );
	mix_ = GetParam( "Mix" );
	// No Studio 3D; debris "Auto" means the "Solid" row; the subject is a person keyed by
	// the input's alpha.
	SetupFramework( kGlsl_dravik, false, 1, 0 );
	// The block search reads each cell's colour and height from a table drawn once a frame.
	cells_.UseParams( GetParam( "Cell" ), GetParam( "Gamma" ), GetParam( "Palette" ), GetParam( "Height" ), GetParam( "Angle" ) );
	AddMainStage( cells_, "cells" );
}

VIVI_Dravik::~VIVI_Dravik() = default;

int VIVI_Dravik::EffectProgramForm() const
{
	// Form n: n samples per read of the quad table; one sample per read is the general form.
	const int samples = cells_.SamplesPerRead();
	return samples > 1 ? samples : 0;
}

float VIVI_Dravik::EffectAmount() const
{
	return mix_ ? mix_->GetValue() : 1.0f;
}
