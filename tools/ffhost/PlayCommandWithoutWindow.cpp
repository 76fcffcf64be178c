// ffhost play in a build without the window libraries (the Windows cross build): the
// command line is still read, so --help answers, and the run says what this build lacks.
#include "tools/ffhost/PlayCommand.h"

#include "tools/ffhost/PlayOptions.h"
#include "tools/ffhost/RenderOptions.h"

#include <cstdio>

namespace ffhost
{
int RunPlay( int argc, char** argv )
{
	PlayOptions options;
	switch( ParsePlayOptions( argc, argv, &options ) )
	{
	case PlayParse::kHelpShown: return 0;
	case PlayParse::kWrong: return kExitUsage;
	case PlayParse::kPlay: break;
	}
	std::fprintf( stderr, "ffhost play: this build of ffhost has no window; ffhost render draws the same frames to files\n" );
	return kExitFailed;
}
} // namespace ffhost
