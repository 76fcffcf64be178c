// The built ffhost run as a user runs it, and the small pieces its tests share: an argument
// vector started as a child process, its output collected; a keyed test picture; a file's
// bytes. Tests that include this link the tools' common library and define ORV_FFHOST_PATH.
#pragma once

#include "tools/common/ChildProcess.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport
{
struct FfhostResult
{
	int code = -1;
	std::string output; // standard output and standard error
};

// `ffhost <command> <plugin> <arguments...>`: the plugin first, so that a case can end on an
// option that lacks its value.
inline FfhostResult RunFfhost( const std::string& command, const std::vector< std::string >& arguments )
{
	std::vector< std::string > line = { ORV_FFHOST_PATH, command, ORV_PLUGIN_PATH };
	line.insert( line.end(), arguments.begin(), arguments.end() );
	tools::ChildProcess process;
	FfhostResult result;
	std::string error;
	if( !process.Start( line, tools::ChildProcess::Pipe::kFromChildAll, &error ) )
	{
		result.output = error;
		return result;
	}
	result.output = process.ReadAll();
	result.code = process.Wait();
	return result;
}

// A subject on the left half (opaque, colours and brightness changing across it) and
// nothing on the right half (alpha 0), as a keyer hands it over. `shade` varies the
// pictures of a sequence.
inline std::vector< uint8_t > KeyedPicture( int width, int height, int shade )
{
	std::vector< uint8_t > pixels( size_t( width ) * size_t( height ) * 4, 0 );
	for( int y = 0; y < height; ++y )
	{
		for( int x = 0; x < width / 2; ++x )
		{
			uint8_t* p = &pixels[ ( size_t( y ) * size_t( width ) + size_t( x ) ) * 4 ];
			p[ 0 ] = uint8_t( ( x * 255 ) / width + shade );
			p[ 1 ] = uint8_t( ( y * 255 ) / height );
			p[ 2 ] = uint8_t( 255 - ( x * 97 + y * 31 ) % 256 );
			p[ 3 ] = 255;
		}
	}
	return pixels;
}

// A file's bytes; empty when it cannot be read.
inline std::string FileText( const std::string& path )
{
	std::string content;
	if( std::FILE* file = std::fopen( path.c_str(), "rb" ) )
	{
		char buffer[ 4096 ];
		size_t got = 0;
		while( ( got = std::fread( buffer, 1, sizeof( buffer ), file ) ) > 0 )
			content.append( buffer, got );
		std::fclose( file );
	}
	return content;
}
} // namespace testsupport
