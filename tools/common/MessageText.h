// Text for the tools' one-line messages: what another program said, made into one readable
// sentence, and the nearest of the names a user may have meant.
#pragma once

#include <string>
#include <vector>

namespace tools
{
// A child's messages (ffmpeg's standard error) as one sentence: control bytes and terminal
// escapes dropped, lines joined with "; ", repeated lines once, bounded in length. `whenEmpty`
// when nothing readable is left.
std::string OneSentence( const std::string& text, const std::string& whenEmpty );

// The candidate nearest to `word` by edit distance (case, "_" and " " aside), or "" when
// none is near enough to be a likely slip.
std::string NearestName( const std::string& word, const std::vector< std::string >& candidates );
} // namespace tools
