#include "pass/InputRead.h"

#include "GlslSources.h"

#include <map>
#include <mutex>
#include <string>

namespace pass
{
const char* InputReadText()
{
	return kGlsl_input_read;
}

const char* WithInputRead( const char* passText )
{
	if( !passText )
		return nullptr;
	// Keyed by the embedded text's address: a handful of entries for the life of the process,
	// whose strings never move (map nodes stay where they are).
	static std::mutex lock;
	static std::map< const char*, std::string > assembled;
	std::lock_guard< std::mutex > guard( lock );
	auto found = assembled.find( passText );
	if( found == assembled.end() )
	{
		const std::string text = passText;
		const size_t firstBreak = text.find( '\n' );
		const std::string joined = firstBreak == std::string::npos
		                               ? text + "\n" + kGlsl_input_read
		                               : text.substr( 0, firstBreak + 1 ) + kGlsl_input_read + text.substr( firstBreak + 1 );
		found = assembled.emplace( passText, joined ).first;
	}
	return found->second.c_str();
}
} // namespace pass
