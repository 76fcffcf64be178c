/*
 * Drives the framework's parameters from one static table, in which each row gives a name, a
 * group, the FrameSettings field it fills, its range or options and how its default is chosen.
 * CreateFrameworkParams declares the rows whose group the set enables. ReadFrameworkParams copies
 * the plugin's current values through each row's member pointer. DefaultFrameworkSettings and
 * FrameworkParamDefault answer from the same DefaultOf, so declaring and reading agree on every
 * default.
 */
#include "fx/FrameworkParams.h"

#include "ffgl/FFGLParams.h"

#include <cstring>
#include <string>

namespace fx
{
namespace
{
// Says which flag of FrameworkParamSet decides whether a row is declared; kAlways rows are
// declared for every effect.
enum class Group
{
	kMotion,
	kStudio3D,
	kAlways,
};

// Says how a row's default is found; kFixed uses the row's own defaultValue.
enum class DefaultRule
{
	kFixed,
	// "Full Frame" (0) for a full-frame effect, else "Person" (1).
	kScopeOfMaskKind,
	// "Luma Key" (1) for a luma-keyed effect, else "Alpha (OrvAlpha)" (0).
	kSourceOfMaskKind,
};

const char* const kMotionModes[] = { "No Motion", "Motion" };
const char* const kMaterials[] = { "None",  "Auto",        "Fragment", "Solid", "Leaf Paper", "Water",
                                   "Viscous", "Gas Fire", "Light",    "Sparks", "Sand Dust", "Digital" };
const char* const kScopes[] = { "Full Frame", "Person" };
// New options go at the end: a saved setting is an index.
const char* const kMaskSources[] = { "Alpha (OrvAlpha)", "Luma Key", "Motion" };
const char* const kRenderScales[] = { "Auto", "Full", "75%", "50%" };

// One framework parameter. For an option row, minimum and maximum go unused and defaultValue is an
// index into options.
struct Row
{
	const char* name;
	Group group;
	// Points at the FrameSettings member this row fills, so a single loop can write every field.
	float pass::FrameSettings::*setting;
	float defaultValue; // a range's default, or an option's index
	float minimum;
	float maximum;
	const char* const* options; // null for a range
	int optionCount;
	DefaultRule rule;
	// What a frame reads when the plugin has no such parameter: the default, or 0.
	bool missingReadsZero;
};

// Expands to an option list and its element count, filling the options and optionCount fields
// together.
#define FX_OPTIONS( list ) list, static_cast< int >( sizeof( list ) / sizeof( list[ 0 ] ) )

// In the order hosts list them.
const Row kRows[] = {
	{ "Motion_Mode", Group::kMotion, &pass::FrameSettings::motionMode, 0.0f, 0.0f, 0.0f, FX_OPTIONS( kMotionModes ), DefaultRule::kFixed, false },
	{ "Motion", Group::kMotion, &pass::FrameSettings::motion, 1.0f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Motion_Sens", Group::kMotion, &pass::FrameSettings::motionSens, 0.6f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Motion_Decay", Group::kMotion, &pass::FrameSettings::motionDecay, 0.92f, 0.0f, 0.99f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Studio_3D", Group::kStudio3D, &pass::FrameSettings::studio3D, 0.0f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Debris", Group::kAlways, &pass::FrameSettings::debris, 0.35f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, true },
	{ "Collide", Group::kAlways, &pass::FrameSettings::collide, 1.0f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Ground", Group::kAlways, &pass::FrameSettings::ground, 1.0f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Material", Group::kAlways, &pass::FrameSettings::material, 0.0f, 0.0f, 0.0f, FX_OPTIONS( kMaterials ), DefaultRule::kFixed, false },
	{ "Edge_Smooth", Group::kAlways, &pass::FrameSettings::edgeSmooth, 0.8f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Inertia", Group::kAlways, &pass::FrameSettings::inertia, 1.0f, 0.0f, 2.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Scope", Group::kAlways, &pass::FrameSettings::scope, 1.0f, 0.0f, 0.0f, FX_OPTIONS( kScopes ), DefaultRule::kScopeOfMaskKind, false },
	{ "Mask_Source", Group::kAlways, &pass::FrameSettings::maskSource, 0.0f, 0.0f, 0.0f, FX_OPTIONS( kMaskSources ),
	  DefaultRule::kSourceOfMaskKind, false },
	{ "Luma_Key", Group::kAlways, &pass::FrameSettings::lumaKey, 0.12f, 0.0f, 1.0f, nullptr, 0, DefaultRule::kFixed, false },
	{ "Render_Scale", Group::kAlways, &pass::FrameSettings::renderScale, 0.0f, 0.0f, 0.0f, FX_OPTIONS( kRenderScales ), DefaultRule::kFixed,
	  false },
};

#undef FX_OPTIONS

bool Declared( const Row& row, const FrameworkParamSet& set )
{
	switch( row.group )
	{
	case Group::kMotion:
		return set.motion;
	case Group::kStudio3D:
		return set.studio3D;
	default:
		return true;
	}
}

// For example, maskKind 2 gives Scope 0 ("Full Frame") and Mask_Source 0 ("Alpha (OrvAlpha)").
// maskKind 1 gives 1 and 1 ("Person", "Luma Key"). Any other kind gives Scope 1 and Mask_Source 0.
float DefaultOf( const Row& row, int maskKind )
{
	switch( row.rule )
	{
	case DefaultRule::kScopeOfMaskKind:
		return maskKind == 2 ? 0.0f : 1.0f;
	case DefaultRule::kSourceOfMaskKind:
		return maskKind == 1 ? 1.0f : 0.0f;
	default:
		return row.defaultValue;
	}
}
} // namespace

std::vector< std::shared_ptr< ffglqs::Param > > CreateFrameworkParams( const FrameworkParamSet& set )
{
	std::vector< std::shared_ptr< ffglqs::Param > > params;
	// Rows are visited in table order, which fixes the order in which hosts receive the
	// parameters.
	for( const Row& row : kRows )
	{
		if( !Declared( row, set ) )
			continue;
		const float value = DefaultOf( row, set.maskKind );
		if( row.options )
		{
			const std::vector< std::string > options( row.options, row.options + row.optionCount );
			// An option's default is held as a float index; the cast turns it into the option
			// selected at start, e.g. Scope 1.0 becomes "Person".
			params.push_back( ffglqs::ParamOption::Create( row.name, options, static_cast< unsigned int >( value ) ) );
		}
		else
		{
			params.push_back( ffglqs::ParamRange::Create( row.name, value, { row.minimum, row.maximum } ) );
		}
	}
	return params;
}

pass::FrameSettings ReadFrameworkParams( const ffglqs::Plugin& plugin, const FrameworkParamSet& set )
{
	pass::FrameSettings settings;
	settings.motionParams = set.motion;
	settings.studio3DParam = set.studio3D;
	for( const Row& row : kRows )
	{
		// Every row is written, declared or not. A row that is undeclared, or that the plugin
		// lacks, keeps this starting value: for example, Motion_Sens without the motion group
		// reads 0.6, and Debris reads 0.
		float value = row.missingReadsZero ? 0.0f : DefaultOf( row, set.maskKind );
		if( Declared( row, set ) )
		{
			// A plugin with no parameter of that name leaves the starting value in place.
			if( auto param = plugin.GetParam( row.name ) )
				value = param->GetValue();
		}
		settings.*row.setting = value;
	}
	return settings;
}

// Unlike ReadFrameworkParams, this writes each row's default even for undeclared groups, and
// Debris gets its 0.35 rather than 0.
pass::FrameSettings DefaultFrameworkSettings( const FrameworkParamSet& set )
{
	pass::FrameSettings settings;
	settings.motionParams = set.motion;
	settings.studio3DParam = set.studio3D;
	for( const Row& row : kRows )
		settings.*row.setting = DefaultOf( row, set.maskKind );
	return settings;
}

// A linear search by name. A null name, or one not in the table, returns 0, the same as a row
// whose default is 0, such as Studio_3D.
float FrameworkParamDefault( const char* name, int maskKind )
{
	for( const Row& row : kRows )
	{
		if( name && std::strcmp( row.name, name ) == 0 )
			return DefaultOf( row, maskKind );
	}
	return 0.0f;
}
} // namespace fx
