/*
 * Builds the panel's table of number-taking parameters from one plugin instance and keeps each
 * entry's value and display text in step with what the plugin answers. Read fills the table and
 * stores the plugin and instance that Refresh, Set, Apply and SavePreset use afterwards, so Read
 * must come before any of them. Set sends a value and then reads value and display back through
 * Refresh, whether or not the plugin accepted it. Apply parses a "Name=value" text, finds the
 * matching table entry and goes through Set, so a command-line setting and a moved control take
 * the same path.
 */
#include "tools/ffhost/PlayParameters.h"

#include "ffgl/FFGLMixed.h"

#include <cmath>

namespace ffhost
{
namespace
{
// The buffer size for the display-name call and the bound passed to FieldText for every name,
// display and option text read from the plugin.
const FFUInt32 kTextBytes = 256;

// Strips leading and trailing spaces and tabs; a text of only blanks gives an empty string.
// Example: " Gain \t" gives "Gain". Once a first non-blank is found, find_last_not_of cannot be
// npos, so the length is at least 1.
std::string Trimmed( const std::string& text )
{
	const size_t first = text.find_first_not_of( " \t" );
	if( first == std::string::npos )
		return std::string();
	return text.substr( first, text.find_last_not_of( " \t" ) - first + 1 );
}
} // namespace

void PlayParameters::Read( const host::PluginLibrary& plugin, FFInstanceID instance )
{
	plugin_ = &plugin;
	instance_ = instance;
	controls_.clear();
	const FFUInt32 count = plugin.GetNumParameters();
	// The count is compared with FF_FAIL first, so a failing answer is not taken as a huge
	// parameter count.
	for( FFUInt32 index = 0; count != FF_FAIL && index < count; ++index )
	{
		const char* name = plugin.GetParameterName( index );
		// Nameless and hidden parameters are skipped, so table positions differ from plugin
		// indices; each control therefore keeps its own plugin index.
		if( !name || plugin.GetParameterVisibility( index, instance ) == 0 )
			continue;
		ParameterControl control;
		control.index = index;
		control.type = plugin.GetParameterType( index );
		// Text, file and buffer parameters carry no float a control could move.
		if( control.type == FF_TYPE_TEXT || control.type == FF_TYPE_FILE || control.type == FF_TYPE_BUFFER )
			continue;
		control.name = tools::FieldText( name, kTextBytes );
		char displayName[ kTextBytes ] = {};
		// The buffer starts zeroed, so a plugin that writes nothing leaves an empty name and the
		// code-5 name is used below.
		if( plugin.GetParameterDisplayName( instance, index, displayName, kTextBytes ) == FF_SUCCESS )
			control.displayName = tools::FieldText( displayName, kTextBytes );
		if( control.displayName.empty() )
			control.displayName = control.name;
		RangeStruct range = {};
		// The range is kept only when both ends are finite and min is below max; otherwise the
		// defaults 0 to 1 stay.
		if( plugin.GetParameterRange( index, &range, instance ) == FF_SUCCESS && std::isfinite( range.min ) && std::isfinite( range.max ) &&
			range.min < range.max )
		{
			control.minimum = range.min;
			control.maximum = range.max;
		}
		if( control.type == FF_TYPE_OPTION )
		{
			const FFUInt32 elements = plugin.GetNumParameterElements( index, instance );
			// Each option's text and value are pushed together, so optionTexts[i] pairs with
			// optionValues[i]. A null name is shown as its position, e.g. "2". The value arrives
			// as raw bits and is reinterpreted as a float.
			for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
			{
				const char* text = plugin.GetParameterElementName( index, element, instance );
				control.optionTexts.push_back( text ? tools::FieldText( text, kTextBytes ) : std::to_string( element ) );
				control.optionValues.push_back( ffgl::BitsToFloat( plugin.GetParameterElementValue( index, element, instance ).UIntValue ) );
			}
		}
		// The current value and display are read before the control is stored, so a new table
		// shows what the plugin holds.
		Refresh( control );
		controls_.push_back( control );
	}
}

void PlayParameters::Refresh( ParameterControl& control )
{
	control.value = plugin_->GetFloatParameter( instance_, control.index );
	const char* display = plugin_->GetParameterDisplay( instance_, control.index );
	control.display = display ? tools::FieldText( display, kTextBytes ) : std::string();
}

bool PlayParameters::Set( size_t control, float value )
{
	if( control >= controls_.size() || !std::isfinite( value ) )
		return false;
	ParameterControl& target = controls_[ control ];
	// Refresh runs even when the plugin refuses, so the control then shows the value the plugin
	// kept instead of the one sent.
	const bool accepted = plugin_->SetFloatParameter( instance_, target.index, value ) == FF_SUCCESS;
	Refresh( target );
	return accepted;
}

bool PlayParameters::Apply( const std::string& setting, tools::OutOfRange policy, std::string* applied, std::string* error )
{
	// Without '=', substr(0, npos) takes the whole text as the name, and index is forced to -1 so
	// the lookup below finds nothing.
	const size_t equals = setting.find( '=' );
	const std::string name = Trimmed( setting.substr( 0, equals ) );
	const int index = equals == std::string::npos ? -1 : tools::FindParameter( *plugin_, name );
	size_t control = controls_.size();
	// Maps the plugin index to its table position. control stays at size() when the name is
	// unknown or Read left the parameter out.
	for( size_t i = 0; index >= 0 && i < controls_.size(); ++i )
		control = controls_[ i ].index == FFUInt32( index ) ? i : control;
	if( control == controls_.size() )
	{
		// Render's own reading says what is wrong (the nearest name, the expected form).
		if( index < 0 )
		{
			// An unknown name or a missing '=' is handed to ApplySetting only for its error text,
			// such as the nearest name; its result is ignored and false returned.
			tools::ApplySetting( *plugin_, instance_, setting, applied, error, policy );
			return false;
		}
		*error = name + " is hidden by the plugin, or takes no number";
		return false;
	}
	float value = 0.0f;
	const FFUInt32 parameter = FFUInt32( index );
	// The value is parsed as render parses it (an option's text or a number) and range-checked
	// under policy, which may clamp it in place. Either failure gets the parameter's name in front
	// of the message.
	if( !tools::ParameterValue( *plugin_, instance_, parameter, Trimmed( setting.substr( equals + 1 ) ), &value, error ) ||
		!tools::CheckRange( *plugin_, instance_, parameter, policy, &value, error ) )
	{
		*error = controls_[ control ].name + ": " + *error;
		return false;
	}
	if( !Set( control, value ) )
	{
		*error = controls_[ control ].name + ": code 8 (set parameter) refused " + std::to_string( value );
		return false;
	}
	const ParameterControl& set = controls_[ control ];
	// An option parameter reports the text of the option nearest its new value; any other reports
	// the plugin's code-7 display.
	const int option = SelectedOption( control );
	*applied = set.name + " = " + ( option >= 0 ? set.optionTexts[ size_t( option ) ] : set.display );
	return true;
}

int PlayParameters::SelectedOption( size_t control ) const
{
	const ParameterControl& target = controls_[ control ];
	int nearest = -1;
	for( size_t i = 0; i < target.optionValues.size(); ++i )
	{
		// Linear scan for the smallest absolute distance; a tie keeps the earlier option. Example:
		// option values 0, 0.5 and 1 with value 0.6 give 1, distance 0.1. A control with no option
		// values answers -1.
		if( nearest < 0 || std::fabs( target.optionValues[ i ] - target.value ) < std::fabs( target.optionValues[ size_t( nearest ) ] - target.value ) )
			nearest = int( i );
	}
	return nearest;
}

bool PlayParameters::SavePreset( const std::string& path, std::string* error ) const
{
	// Writes with the plugin and instance stored by the last Read.
	return tools::WritePreset( *plugin_, instance_, path, error );
}
} // namespace ffhost
