#include "MemoryTestEffect.h"

#include "MemoryGlslSources.h"

MemoryTestEffect::MemoryTestEffect()
{
	using ffglqs::ParamOption;
	using ffglqs::ParamRange;
	AddParam( ParamOption::Create( "View", { "All", "Source", "Echo", "Echo Age", "State", "Pre" }, kViewAll ) );
	// The echo interval in seconds: an effect parameter of this name sets it.
	AddParam( ParamRange::Create( "Delay", 0.1f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Wave", 0.0f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Echo_Mix", 0.7f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Trail", 0.9f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Glow", 0.8f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Pre_Mix", 0.5f, { 0.0f, 1.0f } ) );
	AddParam( ParamRange::Create( "Mix", 1.0f, { 0.0f, 1.0f } ) );
	EnableHistory( kEchoFrames, 0.5f, 0.1f );
	EnableState( kStatePasses, kStateScale );
	EnablePre( 0.5f );
	// Studio 3D; debris "Auto" means the "Solid" row; a person keyed by the input's alpha.
	SetupFramework( kGlsl_memory_test, true, 1, 0 );
}

MemoryTestEffect::~MemoryTestEffect() = default;
