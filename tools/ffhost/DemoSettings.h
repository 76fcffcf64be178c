// Parameter values that show the built-in demo better than the plugin's defaults, applied
// before the user's own settings (which win), each with its reason. `render` and `play`
// apply the same ones, so the window shows the frame `render` writes.
#pragma once

#include <string>
#include <vector>

namespace ffhost
{
struct DemoSetting
{
	std::string setting; // "Name=value"
	std::string reason;
};

// For a demo drawn `height` lines high.
std::vector< DemoSetting > DemoSettings( int height );
} // namespace ffhost
