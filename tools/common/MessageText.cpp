#include "tools/common/MessageText.h"

#include <algorithm>

namespace tools
{
namespace
{
// Long enough for ffmpeg's reason with its file name, short enough to stay one line's worth.
const size_t kLongestSentence = 400;

char Folded( char c )
{
	if( c == ' ' || c == '-' )
		return '_';
	return ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c;
}

size_t EditDistance( const std::string& a, const std::string& b )
{
	std::vector< size_t > row( b.size() + 1 );
	for( size_t j = 0; j <= b.size(); ++j )
		row[ j ] = j;
	for( size_t i = 1; i <= a.size(); ++i )
	{
		size_t diagonal = row[ 0 ];
		row[ 0 ] = i;
		for( size_t j = 1; j <= b.size(); ++j )
		{
			const size_t above = row[ j ];
			row[ j ] = std::min( { above + 1, row[ j - 1 ] + 1, diagonal + ( Folded( a[ i - 1 ] ) == Folded( b[ j - 1 ] ) ? 0 : 1 ) } );
			diagonal = above;
		}
	}
	return row[ b.size() ];
}
} // namespace

std::string OneSentence( const std::string& text, const std::string& whenEmpty )
{
	std::vector< std::string > lines;
	std::string line;
	auto endLine = [ & ]() {
		const size_t first = line.find_first_not_of( ' ' );
		const size_t last = line.find_last_not_of( " .;" );
		if( first != std::string::npos && last != std::string::npos && last >= first )
		{
			const std::string kept = line.substr( first, last - first + 1 );
			if( std::find( lines.begin(), lines.end(), kept ) == lines.end() )
				lines.push_back( kept );
		}
		line.clear();
	};
	for( size_t i = 0; i < text.size(); ++i )
	{
		const unsigned char c = static_cast< unsigned char >( text[ i ] );
		if( c == 0x1b )
		{
			// A terminal escape ("ESC [ 0;31 m"): its parameters and final letter go with it.
			size_t end = i + 1;
			if( end < text.size() && text[ end ] == '[' )
			{
				++end;
				while( end < text.size() && !( text[ end ] >= '@' && text[ end ] <= '~' ) )
					++end;
			}
			i = end;
			continue;
		}
		if( c == '\n' || c == '\r' )
			endLine();
		else if( c == '\t' )
			line += ' ';
		else if( c >= 0x20 && c != 0x7f )
			line += char( c ); // UTF-8 bytes pass whole
	}
	endLine();
	std::string sentence;
	for( const std::string& kept : lines )
		sentence += ( sentence.empty() ? "" : "; " ) + kept;
	if( sentence.empty() )
		return whenEmpty;
	if( sentence.size() > kLongestSentence )
	{
		size_t cut = kLongestSentence;
		// Not inside a UTF-8 character.
		while( cut > 0 && ( static_cast< unsigned char >( sentence[ cut ] ) & 0xc0 ) == 0x80 )
			--cut;
		sentence = sentence.substr( 0, cut ) + "...";
	}
	return sentence;
}

std::string NearestName( const std::string& word, const std::vector< std::string >& candidates )
{
	// A slip is a letter or two, or a third of a long name: further than that is another word.
	const size_t allowed = std::max< size_t >( 2, word.size() / 3 );
	std::string nearest;
	size_t best = allowed + 1;
	for( const std::string& candidate : candidates )
	{
		const size_t distance = EditDistance( word, candidate );
		if( distance < best )
		{
			best = distance;
			nearest = candidate;
		}
	}
	return nearest;
}
} // namespace tools
