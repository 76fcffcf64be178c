// Turning an effect's GLSL text into the texts of the framework's programs: the guarded
// maths rewrite, the renaming of the effect's main and the joining of the fixed framework
// texts around it. Pure text work: no GL, no state.
#pragma once

#include <string>

namespace fx
{
struct AssemblyFlags
{
	bool genericInertia = false;
	bool make3D = false;
	bool motionReveal = false;
	bool brand = false;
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

// The main fragment text (without the kit's header) for an effect text.
std::string AssembleMainText( const std::string& effectText, const AssemblyFlags& flags );
// The state and pre variants; the effect must define fxState(uv) / fxPre(uv). Its i_uv
// reads fxUV here too, which the variant's main sets to the input coordinate.
std::string AssembleStateText( const std::string& effectText );
std::string AssemblePreText( const std::string& effectText );

// The fixed texts, for tests and for programs that need the library alone.
const char* GuardedMathsText();
const char* LibraryText();
} // namespace fx
