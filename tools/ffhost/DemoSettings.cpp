#include "tools/ffhost/DemoSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ffhost
{
std::vector< DemoSetting > DemoSettings( int height )
{
	std::vector< DemoSetting > settings;
	// "Cell" counts pixels of a 1080-line frame, so the default's 12 shrinks to 6 pixels at
	// the demo's 540 lines, where the board reads as a fine texture rather than blocks. Scale
	// it so the demo shows the cell the default gives a 1080-line output.
	const float kDefaultCell = 12.0f;
	const float wanted = kDefaultCell * 1080.0f / static_cast< float >( height );
	const float cell = std::min( 30.0f, std::max( 3.0f, wanted ) );
	if( std::fabs( cell - kDefaultCell ) > 0.05f )
	{
		char setting[ 32 ];
		std::snprintf( setting, sizeof( setting ), "Cell=%.1f", double( cell ) );
		settings.push_back( { setting, std::string( "cells as large on screen as the default's on a 1080-line frame" ) +
			( cell != wanted ? ", as near as the range 3..30 allows" : "" ) } );
	}
	return settings;
}
} // namespace ffhost
