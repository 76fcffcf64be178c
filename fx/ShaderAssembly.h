// Turning an effect's GLSL text into the texts of the framework's programs: the guarded
// maths rewrite, the renaming of the effect's main and the joining of the fixed framework
// texts around it. Pure text work: no GL, no state.
#pragma once

#include <string>

namespace fx
{
struct AssemblyFlags
{
	bool inertiaLag = false;
	bool make3D = false;
	bool motionReveal = false;
	bool brand = false;
};

// The switches a main program is built for. The general program (inertiaPath and reveal
// -1, no switch off) decides every step per frame from its uniforms; a program built for
// fixed switches holds only the steps they run, which saves the work of the others where a
// branch saves nothing (fragments that run in SIMD groups execute both sides).
struct MainVariant
{
	static const int kMaxSwitches = 4;
	// -1 decided per frame, 0 no inertial lag, 1 the nine-tap disc, 2 the low-passed field.
	int inertiaPath = -1;
	// -1 decided per frame, 0 no motion reveal, 1 the reveal step.
	int reveal = -1;
	// Bit i: the effect's switch i is off (its step compiled out).
	unsigned switchesOff = 0;
	// The effect's own choice of form, 0 = its general one.
	int effect = 0;

	bool IsGeneral() const { return inertiaPath < 0 && reveal < 0 && switchesOff == 0 && effect == 0; }
	bool operator==( const MainVariant& other ) const
	{
		return inertiaPath == other.inertiaPath && reveal == other.reveal && switchesOff == other.switchesOff &&
		       effect == other.effect;
	}
};

// Rewrites every call of smoothstep, normalize, sqrt, pow, atan, log2 and log into the
// guarded fx... form. A name counts as a call when the byte before it is not a letter,
// digit, '.' or '_' and the first byte after it (skipping blanks and tabs, not line
// breaks) is '('.
std::string RewriteGuardedMaths( const std::string& text );

// Replaces the first occurrence of `from` by `to`; answers false when there is none.
bool ReplaceFirst( std::string& text, const std::string& from, const std::string& to );
// Replaces every occurrence, scanning on after each replacement.
void ReplaceAll( std::string& text, const std::string& from, const std::string& to );

// The "#define FX_..." block, four lines, no trailing line break.
std::string FlagBlock( const AssemblyFlags& flags );

// The lines a program built for fixed switches adds after the flag block ("" for the
// general program): FX_INERTIA_PATH and FX_REVEAL_ON where they are fixed, FX_EFFECT_FORM
// for an effect form above 0, and one "#define FX_OFF_<name> 1" for each switch that is off
// (names[ i ] names switch i).
std::string VariantBlock( const MainVariant& variant, const char* const* names, int nameCount );

// The main fragment text (without the kit's header) for an effect text, as the general
// program or built for fixed switches.
std::string AssembleMainText( const std::string& effectText, const AssemblyFlags& flags,
                              const MainVariant& variant = MainVariant(), const char* const* switchNames = nullptr,
                              int switchCount = 0 );
// The state and pre variants; the effect must define fxState(uv) / fxPre(uv). Its i_uv
// reads fxUV here too, which the variant's main sets to the input coordinate.
std::string AssembleStateText( const std::string& effectText );
std::string AssemblePreText( const std::string& effectText );

// The fixed texts, for tests and for programs that need the library alone.
const char* GuardedMathsText();
const char* LibraryText();
} // namespace fx
