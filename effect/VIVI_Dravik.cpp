#include "effect/VIVI_Dravik.h"

#include "GlslSources.h"

#include <limits>

VIVI_Dravik::VIVI_Dravik()
{
	using ffglqs::ParamOption;
	using ffglqs::ParamRange;
	AddParam( ParamOption::Create( "Palette", { "Source", "Red", "Cyan", "White" }, 0 ) );
	AddParam( ParamRange::Create( "Cell", 12.0f, { 3.0f, 30.0f } ) );
	AddParam( ParamRange::Create( "Height", 0.85f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Angle", 60.0f, { 0.0f, 180.0f } ) );
	AddParam( ParamRange::Create( "Gamma", 1.2f, { 0.3f, 3.0f } ) );
	AddParam( ParamRange::Create( "Box", 0.0f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Volume_3D", 0.0f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Mix", 1.0f, { 0.0f, 1.0f } ) );
	// The main program leaves out the relief while Volume_3D is off, and the blend back to
	// the input while Mix is exactly 1.
	AddProgramSwitch( "Volume_3D", -std::numeric_limits< float >::infinity(), 0.001f );
	AddProgramSwitch( "Mix", 1.0f, 1.0f );
	// No Studio 3D; debris "Auto" means the "Solid" row; the subject is a person keyed by
	// the input's alpha.
	SetupFramework( kGlsl_dravik, false, 1, 0 );
	// The block search reads each cell's colour and height from a table drawn once a frame.
	cells_.UseParams( GetParam( "Cell" ), GetParam( "Gamma" ), GetParam( "Palette" ) );
	AddMainStage( cells_ );
}

VIVI_Dravik::~VIVI_Dravik() = default;

int VIVI_Dravik::EffectProgramForm() const
{
	const std::shared_ptr< ffglqs::Param > height = GetParam( "Height" );
	if( !height )
		return 0;
	// Form n: n samples per read of the quad table; one sample per read is the general form.
	const int samples = cells_.SamplesPerRead( height->GetValue() );
	return samples > 1 ? samples : 0;
}
