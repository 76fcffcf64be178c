// The main program built for the switch settings of the frame. A step that a uniform
// switches off still costs its full work where fragments run in SIMD groups (both sides of
// a branch execute), so the framework builds the main program without the steps the
// current settings skip, once per combination met, and draws the same picture with less
// work. The general program (the kit's, built at Init) stays the fallback.
#pragma once

#include "ffgl/FFGLShader.h"
#include "fx/ShaderAssembly.h"

#include <string>

namespace fx
{
// What a frame's switches read: the framework's own settings as the host sent them and each
// effect switch's value against the range where its step does nothing.
struct VariantInputs
{
	bool genericInertia = false;
	bool largeOutput = false;
	bool motionFeature = false;
	float inertia = 0.0f;
	float motionMode = 0.0f;
	float motion = 0.0f;
	int switchCount = 0;
	float switchValues[ MainVariant::kMaxSwitches ] = {};
	float switchLows[ MainVariant::kMaxSwitches ] = {};
	float switchHighs[ MainVariant::kMaxSwitches ] = {};
	// The effect's own form for this frame (0 = general), passed through.
	int effectForm = 0;
};

// The variant whose fixed steps are exactly those the general program runs for these
// values (the same comparisons, so a value that is not a number decides as it does there).
MainVariant ChooseMainVariant( const VariantInputs& in );

// Up to kCapacity programs, one per variant met; past that the least recently used one is
// released and the new one takes its place. Built on first need; a variant that failed to
// build is remembered (as long as it holds its slot) and not built again until Release.
class MainVariants
{
public:
	static const int kCapacity = 16;

	// The program for `variant`, or null when it is not built yet (Build it) or failed.
	ffglex::FFGLShader* Find( const MainVariant& variant );
	bool HasFailed( const MainVariant& variant ) const;
	// Builds the program for `variant` from the texts; null when the driver refused them.
	ffglex::FFGLShader* Build( const MainVariant& variant, const std::string& vertex, const std::string& fragment );
	int BuiltCount() const;
	void Release();

private:
	struct Entry
	{
		MainVariant variant;
		ffglex::FFGLShader program;
		bool used = false;
		bool failed = false;
		unsigned long long lastUse = 0;
	};

	Entry* Slot( const MainVariant& variant );
	const Entry* Slot( const MainVariant& variant ) const;

	Entry entries_[ kCapacity ];
	unsigned long long uses_ = 0;
};
} // namespace fx
