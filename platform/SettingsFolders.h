// Where a user's settings for this plugin may live: folders to look for marker files in and
// to write logs to. One search for every system; the sources it reads come from the caller,
// so the order can be checked without touching the machine's folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform
{
// The folders named `application` in search order, each ending in the path separator: in
// the documents folder, then in "Documents" under the user folders that the variables
// "OneDrive", "USERPROFILE" and "PUBLIC" name. Each only when its source is known: an empty
// documents folder or a variable that is unset or set to nothing (which would turn into the
// drive's root) names none.
std::vector< std::string > SettingsFolders( const std::string& documentsFolder,
	const std::function< bool( const char* name, std::string* value ) >& getEnvironment, const char* application );
} // namespace platform
