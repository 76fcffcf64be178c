// The options `render` and `play` both take, so that each reads and checks its value the same
// way in both commands.
#pragma once

#include "host/DemoInput.h"
#include "tools/common/CommandLine.h"

#include <string>
#include <vector>

namespace ffhost
{
// --size WxH (each side up to the largest picture side) or N% (1 to 1000): sets the one it
// reads and zeroes the others.
tools::CommandOption OutputSizeOption( int* width, int* height, int* percent );
// --motion glide|throw and --scene stage|wall, the built-in demo's dance and backdrop.
tools::CommandOption DemoMotionOption( host::DemoMotion* motion );
tools::CommandOption DemoSceneOption( host::DemoScene* scene );
// --param Name=value, once per setting, in the order given.
tools::CommandOption ParamOption( std::vector< std::string >* settings );
} // namespace ffhost
