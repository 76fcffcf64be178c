// The plugin's parameters as the play panel shows them, read as a host reads them (codes 4,
// 5, 15, 31, 35, 36, 41, 45, 51) and changed as a host changes them: code 8, then the value
// (code 9) and its display (code 7) read back. --param goes through the same Set as a
// slider, so what the command line sets is what a hand on the panel would.
#pragma once

#include "host/PluginLibrary.h"
#include "tools/common/ParameterSettings.h"

#include <string>
#include <vector>

namespace ffhost
{
struct ParameterControl
{
	FFUInt32 index = 0;
	FFUInt32 type = FF_TYPE_STANDARD;
	std::string name;        // code 5, what --param and presets name
	std::string displayName; // code 51, what the panel shows
	float minimum = 0.0f;    // code 41
	float maximum = 1.0f;
	std::vector< std::string > optionTexts; // an option parameter's, in order
	std::vector< float > optionValues;
	float value = 0.0f;  // as the plugin answers code 9
	std::string display; // code 7
};

class PlayParameters
{
public:
	// The instance's table; parameters the plugin hides (code 45) and those that take no
	// number (text, file, buffer) are left out.
	void Read( const host::PluginLibrary& plugin, FFInstanceID instance );
	const std::vector< ParameterControl >& Controls() const { return controls_; }

	// What a control does when moved: `value` sent with code 8. Answers false when the
	// plugin refuses it (the control then shows what the plugin holds).
	bool Set( size_t control, float value );
	// "Name=value" read as render reads it (an option by its text, the range checked under
	// `policy`), then set as above. *applied gets "Name = display".
	bool Apply( const std::string& setting, tools::OutOfRange policy, std::string* applied, std::string* error );
	// The option of an option control whose value is nearest the control's; -1 for none.
	int SelectedOption( size_t control ) const;

	// The render's preset format, written in place once complete.
	bool SavePreset( const std::string& path, std::string* error ) const;

private:
	void Refresh( ParameterControl& control );

	const host::PluginLibrary* plugin_ = nullptr;
	FFInstanceID instance_ = nullptr;
	std::vector< ParameterControl > controls_;
};
} // namespace ffhost
