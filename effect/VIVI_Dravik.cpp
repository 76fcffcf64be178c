#include "effect/VIVI_Dravik.h"

#include "GlslSources.h"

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
	// The relief's work is left out of the main program while Volume_3D is off.
	AddProgramSwitch( "Volume_3D", 0.001f );
	// No Studio 3D; debris "Auto" means the "Solid" row; the subject is a person keyed by
	// the input's alpha.
	SetupFramework( kGlsl_dravik, false, 1, 0 );
	// The block search reads each cell's colour and height from a table drawn once a frame.
	cells_.UseParams( GetParam( "Cell" ), GetParam( "Gamma" ), GetParam( "Palette" ) );
	AddMainStage( cells_ );
}

VIVI_Dravik::~VIVI_Dravik() = default;
