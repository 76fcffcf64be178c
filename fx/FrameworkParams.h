// The framework's parameters in one table: it declares them (name, kind, range or options,
// default), in the order hosts list them after the effect's own, and it reads them into a
// frame's typed settings. Each default is written here and nowhere else.
#pragma once

#include "ffgl/FFGLQuickPlugin.h"
#include "pass/FrameContext.h"

#include <memory>
#include <vector>

namespace fx
{
// Which parameters the framework declares for an effect.
struct FrameworkParamSet
{
	// The effect left the motion controls to the framework (it declared no "Motion_Sens").
	bool motion = false;
	// The effect asked for the 3D step ("Studio_3D").
	bool studio3D = false;
	// 2 = full frame with alpha, 1 = person with luma key, else person with alpha: picks
	// the defaults of "Scope" and "Mask_Source".
	int maskKind = 0;
};

// The framework's parameters for `set`, in the order they are declared.
std::vector< std::shared_ptr< ffglqs::Param > > CreateFrameworkParams( const FrameworkParamSet& set );

// Every framework parameter's current value. A parameter the plugin does not have reads as
// its default, except "Debris" (and so the whole debris stage), which then reads 0.
pass::FrameSettings ReadFrameworkParams( const ffglqs::Plugin& plugin, const FrameworkParamSet& set );

// Every framework parameter of `set` at its declared default, as a new instance reads them.
pass::FrameSettings DefaultFrameworkSettings( const FrameworkParamSet& set );

// The declared default of a framework parameter; 0 for a name that is not one.
float FrameworkParamDefault( const char* name, int maskKind = 0 );
} // namespace fx
