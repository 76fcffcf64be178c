/*
 * Turns command-line words into checked values and handler calls. Each Parse function reads one
 * value and answers false unless the whole text is a number within its range. The Option builders
 * wrap these parsers in CommandOption handlers whose messages name the option, the range and the
 * text given. ParseCommandLine first scans for -h or --help. It then walks the words in order,
 * matching options by exact name, taking values after "=" or from the next word, and passing
 * everything else to the positional callback. OnePositional builds a callback that accepts a
 * single positional word.
 */
#include "tools/common/CommandLine.h"

#include "tools/common/MessageText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tools
{
namespace
{
std::string Got( const std::string& value )
{
	return ", got \"" + value + "\"";
}
} // namespace

bool ParseInt( const std::string& text, int lowest, int highest, int* value )
{
	if( text.empty() )
		return false;
	char* end = nullptr;
	errno = 0;
	// Parsed as long long and only then range-checked, so a value past int is caught by the limits
	// instead of wrapping; trailing text such as "12x" fails on *end.
	const long long parsed = std::strtoll( text.c_str(), &end, 10 );
	if( errno != 0 || *end != '\0' || parsed < lowest || parsed > highest )
		return false;
	*value = static_cast< int >( parsed );
	return true;
}

bool ParseUnsigned64( const std::string& text, uint64_t* value )
{
	// strtoull takes "-1" as the largest number; a seed or a count is never negative.
	if( text.empty() || text[ 0 ] < '0' || text[ 0 ] > '9' )
		return false;
	char* end = nullptr;
	errno = 0;
	const unsigned long long parsed = std::strtoull( text.c_str(), &end, 10 );
	// errno catches values beyond 64 bits; trailing text fails.
	if( errno != 0 || *end != '\0' )
		return false;
	*value = static_cast< uint64_t >( parsed );
	return true;
}

bool ParseDouble( const std::string& text, double lowest, double highest, double* value )
{
	if( text.empty() )
		return false;
	char* end = nullptr;
	errno = 0;
	const double parsed = std::strtod( text.c_str(), &end );
	// Overflow fails, but underflow is kept: "1e-400" reads as about 0 and passes if 0 is in
	// range.
	if( errno == ERANGE && std::fabs( parsed ) > 1.0 )
		return false;
	// Written as a negated range test, so a NaN ("nan" is accepted by strtod) fails every
	// comparison and is refused.
	if( *end != '\0' || !( parsed >= lowest && parsed <= highest ) )
		return false;
	*value = parsed;
	return true;
}

bool ParseTime( const std::string& text, double* seconds )
{
	const double kLongest = 1e7; // more than a hundred days of footage
	double total = 0.0;
	size_t start = 0;
	int fields = 0;
	for( ;; )
	{
		const size_t colon = text.find( ':', start );
		const std::string field = text.substr( start, colon == std::string::npos ? std::string::npos : colon - start );
		const bool last = colon == std::string::npos;
		double value = 0.0;
		// Hours and minutes are whole; the seconds below 60 once a larger unit is given.
		const bool whole = !last;
		// The first field may go up to kLongest, a middle field up to 59, and a last field after a
		// colon to just under 60, so "1:59.9" passes and "1:60" fails.
		const double highest = fields > 0 && last ? 60.0 - 1e-9 : ( fields > 0 ? 59.0 : kLongest );
		// Signs are refused here because strtod would accept them: "-5" and "+5" both fail.
		if( field.empty() || field[ 0 ] == '-' || field[ 0 ] == '+' || !ParseDouble( field, 0.0, highest, &value ) ||
			( whole && value != std::floor( value ) ) )
			return false;
		// Each field multiplies what came before by 60: "1:02:03.5" gives (1*60+2)*60+3.5 = 3723.5
		// seconds.
		total = total * 60.0 + value;
		++fields;
		if( last )
			break;
		// A fourth field is refused: at most hours, minutes and seconds.
		if( fields == 3 )
			return false;
		start = colon + 1;
	}
	// Checked again because larger units multiply past the limit: "2800:00:00" is 10,080,000
	// seconds and fails.
	if( !( total <= kLongest ) )
		return false;
	*seconds = total;
	return true;
}

bool ParseFloat( const std::string& text, float lowest, float highest, float* value )
{
	double parsed = 0.0;
	if( !ParseDouble( text, -HUGE_VAL, HUGE_VAL, &parsed ) || !std::isfinite( parsed ) )
		return false;
	// The limits are compared with the value after rounding to float, the same value that is
	// stored.
	const float rounded = static_cast< float >( parsed );
	if( !( rounded >= lowest && rounded <= highest ) )
		return false;
	*value = rounded;
	return true;
}

bool ParseSize( const std::string& text, int lowest, int highest, int* width, int* height )
{
	// The first "x" or "X" splits the text, so "1x2x3" fails because "2x3" is not a whole number.
	const size_t cross = text.find_first_of( "xX" );
	int w = 0;
	int h = 0;
	if( cross == std::string::npos || !ParseInt( text.substr( 0, cross ), lowest, highest, &w ) ||
		!ParseInt( text.substr( cross + 1 ), lowest, highest, &h ) )
		return false;
	*width = w;
	*height = h;
	return true;
}

std::string NumberRangeText( double lowest, double highest, bool whole )
{
	char text[ 96 ];
	std::snprintf( text, sizeof( text ), "%s from %.7g to %.7g", whole ? "a whole number" : "a number", lowest, highest );
	return text;
}

CommandOption SwitchOption( const std::string& name, bool* target, bool value )
{
	// An empty valueName marks a switch that takes no value; the handler stores its fixed value.
	return { name, "", [ target, value ]( const std::string&, std::string* ) {
				*target = value;
				return true;
			} };
}

CommandOption TextOption( const std::string& name, const std::string& valueName, std::string* target )
{
	return { name, valueName, [ name, valueName, target ]( const std::string& value, std::string* error ) {
				// Only an empty value is refused, as in "--out=" with nothing after it.
				if( value.empty() )
				{
					*error = name + " wants " + valueName + ", got nothing";
					return false;
				}
				*target = value;
				return true;
			} };
}

CommandOption IntOption( const std::string& name, const std::string& valueName, int lowest, int highest, int* target )
{
	return { name, valueName, [ = ]( const std::string& value, std::string* error ) {
				if( ParseInt( value, lowest, highest, target ) )
					return true;
				*error = name + " wants " + NumberRangeText( lowest, highest, true ) + Got( value );
				return false;
			} };
}

CommandOption DoubleOption( const std::string& name, const std::string& valueName, double lowest, double highest, double* target )
{
	return { name, valueName, [ = ]( const std::string& value, std::string* error ) {
				if( ParseDouble( value, lowest, highest, target ) )
					return true;
				*error = name + " wants " + NumberRangeText( lowest, highest, false ) + Got( value );
				return false;
			} };
}

CommandOption FloatOption( const std::string& name, const std::string& valueName, float lowest, float highest, float* target )
{
	return { name, valueName, [ = ]( const std::string& value, std::string* error ) {
				if( ParseFloat( value, lowest, highest, target ) )
					return true;
				*error = name + " wants " + NumberRangeText( lowest, highest, false ) + Got( value );
				return false;
			} };
}

CommandLineResult ParseCommandLine( int argc, const char* const* argv, int first, const std::vector< CommandOption >& options,
	const std::function< bool( const std::string& argument, std::string* error ) >& positional )
{
	CommandLineResult result;
	// Help is looked for before anything else is checked, so "--help" wins even after a bad
	// option; the scan stops at "--", after which "-h" is a positional word.
	for( int i = first; i < argc; ++i )
	{
		const std::string argument = argv[ i ];
		if( argument == "--" )
			break;
		if( argument == "-h" || argument == "--help" )
		{
			result.help = true;
			return result;
		}
	}
	auto fail = [ &result ]( const std::string& error ) {
		result.ok = false;
		result.error = error;
		return result;
	};
	bool optionsEnded = false;
	for( int i = first; i < argc; ++i )
	{
		std::string argument = argv[ i ];
		if( !optionsEnded && argument == "--" )
		{
			optionsEnded = true;
			continue;
		}
		// A lone "-", any word not starting with "-", and everything after "--" are positional; a
		// word like "-5" on its own is looked up as an option name.
		if( optionsEnded || argument.empty() || argument[ 0 ] != '-' || argument == "-" )
		{
			std::string error;
			if( !positional )
				return fail( "cannot use \"" + argument + "\"" );
			if( !positional( argument, &error ) )
				return fail( error.empty() ? "cannot use \"" + argument + "\"" : error );
			continue;
		}
		// Both "--out DIR" and "--out=DIR".
		std::string value;
		bool valueAttached = false;
		// Split at the first "=", so "--name=a=b" gives the value "a=b".
		const size_t equals = argument.find( '=' );
		if( equals != std::string::npos )
		{
			value = argument.substr( equals + 1 );
			argument.erase( equals );
			valueAttached = true;
		}
		const CommandOption* option = nullptr;
		for( const CommandOption& candidate : options )
			option = option ? option : ( candidate.name == argument ? &candidate : nullptr );
		if( !option )
		{
			std::vector< std::string > names;
			for( const CommandOption& candidate : options )
				names.push_back( candidate.name );
			const std::string nearest = NearestName( argument, names );
			return fail( "unknown option " + argument + ( nearest.empty() ? std::string() : " (did you mean " + nearest + "?)" ) );
		}
		if( option->valueName.empty() )
		{
			// A switch given "=" fails even with nothing after it, as in "--quiet=".
			if( valueAttached )
				return fail( argument + " takes no value" );
		}
		else if( !valueAttached )
		{
			if( i + 1 >= argc )
				return fail( argument + " needs a value (" + option->valueName + ")" );
			// The next word is taken as the value even when it starts with "-", and the loop then
			// skips it.
			value = argv[ ++i ];
		}
		std::string error;
		if( !option->take( value, &error ) )
			return fail( error.empty() ? argument + ": cannot read \"" + value + "\"" : error );
	}
	return result;
}

std::function< bool( const std::string&, std::string* ) > OnePositional( const std::string& what, std::string* target )
{
	// The taken-flag lives behind a shared pointer because the lambda's call operator is const and
	// cannot change a captured bool; copies of the returned function share that one flag.
	auto given = std::make_shared< bool >( false );
	return [ what, target, given ]( const std::string& argument, std::string* error ) {
		if( *given )
		{
			*error = "more than one " + what + " given (" + *target + ", " + argument + ")";
			return false;
		}
		*target = argument;
		*given = true;
		return true;
	};
}
} // namespace tools
