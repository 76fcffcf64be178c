// The debris programs' texts: the common declarations in front of a program's own text,
// with one define between them when the program is built per shape or per layer count.
#pragma once

#include "GlslSources.h"

#include <string>

namespace debris
{
inline std::string DebrisText( const char* program )
{
	return std::string( kGlsl_debris_common ) + program;
}

inline std::string DebrisText( const char* define, int value, const char* program )
{
	return std::string( kGlsl_debris_common ) + "#define " + define + " " + std::to_string( value ) + "\n" + program;
}
} // namespace debris
