/*
 * Turns "Name=value" text into parameter changes on a plugin instance, and reads and writes
 * presets in the same form. ApplySetting splits and trims the text, finds the parameter with
 * FindParameter (names compared by SameName), reads the value with ParameterValue as a number or
 * an option's text, and checks or clamps it with CheckRange before setting it. ReadPreset produces
 * the same "Name=value" strings from a file, so presets go through ApplySetting like --param does.
 * WritePreset writes the instance's current values to a partial file and then puts it in place.
 * Each name the plugin returns is read through FieldText with a 256-byte bound.
 */
#include "tools/common/ParameterSettings.h"

#include "tools/common/FrameOutput.h"
#include "tools/common/MessageText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tools
{
namespace
{
std::string Trimmed( const std::string& text )
{
	// Spaces, tabs, CR and LF are trimmed from both ends; text that is all blanks gives "".
	const size_t first = text.find_first_not_of( " \t\r\n" );
	if( first == std::string::npos )
		return "";
	const size_t last = text.find_last_not_of( " \t\r\n" );
	return text.substr( first, last - first + 1 );
}

// The option text whose value is `value`, or "".
std::string OptionText( const host::PluginLibrary& plugin, FFInstanceID instance, FFUInt32 index, float value )
{
	// Options are matched by exact float equality with their stored values, and the first match's
	// name is returned; an element count of FF_FAIL is taken as no options.
	const FFUInt32 elements = plugin.GetNumParameterElements( index, instance );
	for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
	{
		const char* name = plugin.GetParameterElementName( index, element, instance );
		if( name && ffgl::BitsToFloat( plugin.GetParameterElementValue( index, element, instance ).UIntValue ) == value )
			return FieldText( name, 256 );
	}
	return "";
}
} // namespace

std::string FieldText( const char* field, size_t size )
{
	size_t length = 0;
	// Stops at the first NUL or after `size` bytes, whichever comes first, so an unterminated
	// field is never read past its bound.
	while( length < size && field[ length ] != '\0' )
		++length;
	return std::string( field, length );
}

bool SameName( const std::string& a, const std::string& b )
{
	// Lengths must be equal, so the fold is one-for-one: case is ignored and a space equals "_";
	// "Hue shift" matches "HUE_SHIFT" but not "Hueshift", and "-" is not folded here.
	if( a.size() != b.size() )
		return false;
	auto fold = []( char c ) {
		if( c == ' ' )
			return '_';
		return ( c >= 'A' && c <= 'Z' ) ? static_cast< char >( c - 'A' + 'a' ) : c;
	};
	for( size_t i = 0; i < a.size(); ++i )
	{
		if( fold( a[ i ] ) != fold( b[ i ] ) )
			return false;
	}
	return true;
}

int FindParameter( const host::PluginLibrary& plugin, const std::string& name )
{
	const FFUInt32 count = plugin.GetNumParameters();
	// The first matching parameter wins; a count of FF_FAIL is taken as no parameters, which gives
	// -1.
	for( FFUInt32 index = 0; count != FF_FAIL && index < count; ++index )
	{
		const char* candidate = plugin.GetParameterName( index );
		if( candidate && SameName( FieldText( candidate, 256 ), name ) )
			return int( index );
	}
	return -1;
}

bool ParameterValue( const host::PluginLibrary& plugin, FFInstanceID instance, FFUInt32 index, const std::string& text, float* value,
	std::string* error )
{
	char* end = nullptr;
	const float number = std::strtof( text.c_str(), &end );
	// A number must fill the whole text: "0.5" is taken, while "0.5x" and "" are not and go on to
	// the option texts; strtof also accepts "nan" and "inf", which CheckRange judges next.
	if( !text.empty() && *end == '\0' )
	{
		*value = number;
		return true;
	}
	const bool isOption = plugin.GetParameterType( index ) == FF_TYPE_OPTION;
	std::string choices;
	std::string prefixed;
	if( isOption )
	{
		// The whole text, or the beginning of just one option ("Luma" for "Luma Key").
		int prefixMatches = 0;
		float prefixValue = 0.0f;
		const FFUInt32 elements = plugin.GetNumParameterElements( index, instance );
		for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
		{
			const char* name = plugin.GetParameterElementName( index, element, instance );
			if( !name )
				continue;
			const std::string option = FieldText( name, 256 );
			const float optionValue = ffgl::BitsToFloat( plugin.GetParameterElementValue( index, element, instance ).UIntValue );
			// An exact match ends the search at once, even when a longer option also begins with
			// the text.
			if( SameName( option, text ) )
			{
				*value = optionValue;
				return true;
			}
			// Only a strict prefix counts: with "Luma Key" and "Luma Matte", "Luma" names two and
			// is refused, while "Luma K" picks one.
			if( !text.empty() && text.size() < option.size() && SameName( option.substr( 0, text.size() ), text ) )
			{
				++prefixMatches;
				prefixValue = optionValue;
				prefixed += ( prefixed.empty() ? "" : ", " ) + ( "\"" + option + "\"" );
			}
			choices += ( choices.empty() ? "" : ", " ) + ( "\"" + option + "\"" );
		}
		if( prefixMatches == 1 )
		{
			*value = prefixValue;
			return true;
		}
		if( prefixMatches > 1 )
		{
			*error = "\"" + text + "\" is the beginning of more than one option (" + prefixed + "): say which";
			return false;
		}
	}
	*error = "\"" + text + "\" is not a number" + ( isOption ? " nor one of its options (" + choices + ")" : "" );
	return false;
}

bool CheckRange( const host::PluginLibrary& plugin, FFInstanceID instance, FFUInt32 index, OutOfRange policy, float* value, std::string* error )
{
	char text[ 192 ];
	// NaN compares false with everything, so neither the option match nor the range test below
	// could judge it.
	if( std::isnan( *value ) )
	{
		*error = "NaN is not a value";
		return false;
	}
	if( plugin.GetParameterType( index ) == FF_TYPE_OPTION )
	{
		// An option parameter takes its options' values only; the nearest stands in for
		// another under --clamp.
		float nearest = *value;
		float lowest = 0.0f;
		float highest = 0.0f;
		bool any = false;
		const FFUInt32 elements = plugin.GetNumParameterElements( index, instance );
		for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
		{
			const float optionValue = ffgl::BitsToFloat( plugin.GetParameterElementValue( index, element, instance ).UIntValue );
			if( optionValue == *value )
				return true;
			// The first option seeds the nearest, and only a strictly closer one replaces it, so a
			// tie keeps the earlier option; with options 0, 1 and 2, the value 1.5 clamps to 1.
			if( !any || std::fabs( optionValue - *value ) < std::fabs( nearest - *value ) )
				nearest = optionValue;
			// The lowest and highest options serve only the message.
			lowest = any ? std::min( lowest, optionValue ) : optionValue;
			highest = any ? std::max( highest, optionValue ) : optionValue;
			any = true;
		}
		// A parameter with no readable options takes any value as it is.
		if( !any )
			return true;
		if( policy == OutOfRange::kClamp )
		{
			*value = nearest;
			return true;
		}
		std::snprintf( text, sizeof( text ), "%g is not one of its options' values, %g to %g (--clamp takes the nearest)", double( *value ),
			double( lowest ), double( highest ) );
		*error = text;
		return false;
	}
	RangeStruct range = {};
	// When the plugin gives no range, or a reversed or NaN one (so min <= max is false), the value
	// is not checked.
	if( plugin.GetParameterRange( index, &range, instance ) != FF_SUCCESS || !( range.min <= range.max ) )
		return true;
	if( *value >= range.min && *value <= range.max )
		return true;
	if( policy == OutOfRange::kClamp )
	{
		*value = std::min( range.max, std::max( range.min, *value ) );
		return true;
	}
	std::snprintf( text, sizeof( text ), "%g is outside its range %g to %g (--clamp takes the nearest end)", double( *value ), double( range.min ),
		double( range.max ) );
	*error = text;
	return false;
}

bool ApplySetting( const host::PluginLibrary& plugin, FFInstanceID instance, const std::string& setting, std::string* applied, std::string* error,
	OutOfRange policy )
{
	const size_t equals = setting.find( '=' );
	// "=5" and "Speed" are refused here; an empty value after "=" is let through, and
	// ParameterValue refuses it because "" is not a number.
	if( equals == std::string::npos || equals == 0 )
	{
		*error = "a setting is Name=value, got \"" + setting + "\"";
		return false;
	}
	const std::string name = Trimmed( setting.substr( 0, equals ) );
	const std::string text = Trimmed( setting.substr( equals + 1 ) );
	const int found = FindParameter( plugin, name );
	if( found < 0 )
	{
		// Used only for the message: every readable parameter name is offered to NearestName.
		std::vector< std::string > names;
		const FFUInt32 count = plugin.GetNumParameters();
		for( FFUInt32 index = 0; count != FF_FAIL && index < count; ++index )
		{
			if( const char* candidate = plugin.GetParameterName( index ) )
				names.push_back( FieldText( candidate, 256 ) );
		}
		const std::string nearest = NearestName( name, names );
		*error = "no parameter named \"" + name + "\"" + ( nearest.empty() ? std::string() : " (did you mean \"" + nearest + "\"?)" ) +
			"; ffhost params lists them";
		return false;
	}
	const FFUInt32 index = FFUInt32( found );
	float value = 0.0f;
	if( !ParameterValue( plugin, instance, index, text, &value, error ) || !CheckRange( plugin, instance, index, policy, &value, error ) )
	{
		*error = name + ": " + *error;
		return false;
	}
	// The value is set only once both checks have passed, so a refused setting leaves the
	// parameter unchanged.
	if( plugin.SetFloatParameter( instance, index, value ) != FF_SUCCESS )
	{
		*error = name + ": code 8 (set parameter) failed";
		return false;
	}
	const char* parameterName = plugin.GetParameterName( index );
	const char* display = plugin.GetParameterDisplay( instance, index );
	*applied = FieldText( parameterName, 256 ) + " = " + ( display ? FieldText( display, 256 ) : text );
	if( plugin.GetParameterType( index ) == FF_TYPE_OPTION )
	{
		const std::string option = OptionText( plugin, instance, index, value );
		if( !option.empty() )
			*applied += " (" + option + ")";
	}
	return true;
}

PresetRead ReadPreset( const std::string& path, std::vector< std::string >* settings, std::string* error )
{
	std::ifstream file( path );
	if( !file )
	{
		*error = "cannot open the preset " + path;
		return PresetRead::kUnreadable;
	}
	std::string line;
	int number = 0;
	// Lines are counted from 1 for messages, blank and comment lines included.
	while( std::getline( file, line ) )
	{
		++number;
		// Everything from the first "#" is dropped, so a value cannot contain "#".
		const std::string text = Trimmed( line.substr( 0, line.find( '#' ) ) );
		if( text.empty() )
			continue;
		const size_t equals = text.find( '=' );
		// Both sides must be non-empty after trimming, which is stricter than ApplySetting, where
		// an empty value is only refused later.
		if( equals == std::string::npos || Trimmed( text.substr( 0, equals ) ).empty() || Trimmed( text.substr( equals + 1 ) ).empty() )
		{
			*error = path + " line " + std::to_string( number ) + ": wants Name = value, got \"" + text + "\"";
			return PresetRead::kMalformed;
		}
		// Each line is stored trimmed as "Name=value", the same shape ApplySetting takes from
		// --param.
		settings->push_back( Trimmed( text.substr( 0, equals ) ) + "=" + Trimmed( text.substr( equals + 1 ) ) );
	}
	// getline stops at end of file as well as on a failure; only bad() tells a failed read apart.
	if( file.bad() )
	{
		*error = "cannot read the preset " + path;
		return PresetRead::kUnreadable;
	}
	return PresetRead::kRead;
}

bool WritePreset( const host::PluginLibrary& plugin, FFInstanceID instance, const std::string& path, std::string* error )
{
	// The preset is written under the partial name, so a half-written file never stands at `path`.
	const std::string partial = PartialName( path );
	{
		std::ofstream file( partial );
		if( !file )
		{
			*error = "cannot write the preset " + path;
			return false;
		}
		file << "# ffhost preset: Name = value (an option by its text); ffhost render --preset FILE\n";
		const FFUInt32 count = plugin.GetNumParameters();
		for( FFUInt32 index = 0; count != FF_FAIL && index < count; ++index )
		{
			const char* name = plugin.GetParameterName( index );
			if( !name )
				continue;
			const float value = plugin.GetFloatParameter( instance, index );
			// An option parameter is written by the text of its matching option; otherwise, or
			// when no option matches, the number is written with %.7g, e.g. 0.3333333, about the
			// precision a float holds.
			std::string text = plugin.GetParameterType( index ) == FF_TYPE_OPTION ? OptionText( plugin, instance, index, value ) : "";
			if( text.empty() )
			{
				char number[ 32 ];
				std::snprintf( number, sizeof( number ), "%.7g", double( value ) );
				text = number;
			}
			file << FieldText( name, 256 ) << " = " << text << "\n";
		}
		// The buffered data is flushed before the stream is tested, so a failed write shows up
		// here; the partial file is then removed and `path` is left untouched.
		file.flush();
		if( !file )
		{
			file.close();
			std::remove( partial.c_str() );
			*error = "cannot write the preset " + path;
			return false;
		}
	}
	return PutInPlace( partial, path, error );
}
} // namespace tools
