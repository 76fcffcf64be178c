// The command lines of the host's tools (ffhost, the benchmark, the soak): "--name value" or
// "--name=value", switches, positional arguments and "-h"/"--help", read from one table of
// options. Numbers are read whole and checked against bounds that include their own ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools
{
// Each answers false, leaving *value as it was, for text that is not wholly a number of
// its kind within [lowest, highest]: empty text, trailing characters, overflow, NaN.
bool ParseInt( const std::string& text, int lowest, int highest, int* value );
bool ParseUnsigned64( const std::string& text, uint64_t* value );
bool ParseDouble( const std::string& text, double lowest, double highest, double* value );
// Compared as floats: a bound written as 0.1f accepts "0.1".
bool ParseFloat( const std::string& text, float lowest, float highest, float* value );
// A time in seconds: "12.5", "1:02.5" (minutes and seconds) or "0:01:02.500" (hours too);
// the seconds below 60 where minutes are given, never negative.
bool ParseTime( const std::string& text, double* seconds );
// "WxH" (or "WXH"), each side within [lowest, highest].
bool ParseSize( const std::string& text, int lowest, int highest, int* width, int* height );

// "a number from 0.1 to 20", "a whole number from 1 to 1000": the bounds as people write them.
std::string NumberRangeText( double lowest, double highest, bool whole );

struct CommandOption
{
	std::string name;      // "--frames"
	std::string valueName; // "N"; empty for a switch, which takes no value
	// Called with the value (empty for a switch). Answers false with *error set, or with
	// *error empty for the generic "cannot read" message.
	std::function< bool( const std::string& value, std::string* error ) > take;
};

// Options that store what they read. Their messages name the option, what it wants and
// what it got.
CommandOption SwitchOption( const std::string& name, bool* target, bool value = true );
CommandOption TextOption( const std::string& name, const std::string& valueName, std::string* target );
CommandOption IntOption( const std::string& name, const std::string& valueName, int lowest, int highest, int* target );
CommandOption DoubleOption( const std::string& name, const std::string& valueName, double lowest, double highest, double* target );
CommandOption FloatOption( const std::string& name, const std::string& valueName, float lowest, float highest, float* target );

struct CommandLineResult
{
	bool ok = true;
	bool help = false;  // "-h" or "--help" anywhere
	std::string error;  // when !ok: one line, naming the argument
};

// Reads argv[first..argc). Arguments that do not start with "-" (and a lone "-") go to
// `positional`, which may refuse them; without one they are refused. "--" ends the options.
CommandLineResult ParseCommandLine( int argc, const char* const* argv, int first, const std::vector< CommandOption >& options,
	const std::function< bool( const std::string& argument, std::string* error ) >& positional );

// One positional argument at most, stored in *target; a second one is refused.
std::function< bool( const std::string&, std::string* ) > OnePositional( const std::string& what, std::string* target );
} // namespace tools
