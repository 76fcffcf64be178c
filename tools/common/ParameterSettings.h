// Parameters set by name, as ffhost's --param, --preset and --sweep do it: "Name=value",
// where the value is a number in the parameter's own units or, for an option parameter,
// one of its option texts. Names match whatever their case, with a space for "_".
#pragma once

#include "host/PluginLibrary.h"

#include <string>
#include <vector>

namespace tools
{
// Fixed-size, possibly unterminated record fields are copied out with their bound.
std::string FieldText( const char* field, size_t size );
bool SameName( const std::string& a, const std::string& b );

// The index of the parameter called `name`, or -1.
int FindParameter( const host::PluginLibrary& plugin, const std::string& name );

// The value "text" stands for: a number (as it stands; the range is CheckRange's) or an
// option's text, or the beginning of just one option's text (more than one is named back).
bool ParameterValue( const host::PluginLibrary& plugin, FFInstanceID instance, FFUInt32 index, const std::string& text, float* value,
	std::string* error );

enum class OutOfRange
{
	kRefuse, // a value outside the parameter's range (or not an option's value) is an error naming the range
	kClamp,  // it becomes the nearest value the parameter takes
};

// Whether *value is in the parameter's range (code 41), or for an option parameter one of
// its options' values; under kClamp it is moved there. NaN is refused either way.
bool CheckRange( const host::PluginLibrary& plugin, FFInstanceID instance, FFUInt32 index, OutOfRange policy, float* value, std::string* error );

// Applies one "Name=value" through code 8; *applied gets the plugin's own display of the
// result (code 7), e.g. "Palette = Cyan". An unknown name is answered with the nearest one.
bool ApplySetting( const host::PluginLibrary& plugin, FFInstanceID instance, const std::string& setting, std::string* applied, std::string* error,
	OutOfRange policy = OutOfRange::kRefuse );

enum class PresetRead
{
	kRead,
	kUnreadable, // missing, or a read that failed (a folder): the file's fault
	kMalformed,  // a line that is not "Name = value": the user's text, with its line in *error
};

// A preset file: "Name = value" lines, "#" starts a comment, blank lines are skipped. Each
// line becomes a "Name=value" setting. Answers why not with the file in *error.
PresetRead ReadPreset( const std::string& path, std::vector< std::string >* settings, std::string* error );
// Every parameter's current value on `instance` as such a file (option parameters by
// their text), written under a temporary name and put in place when complete.
bool WritePreset( const host::PluginLibrary& plugin, FFInstanceID instance, const std::string& path, std::string* error );
} // namespace tools
