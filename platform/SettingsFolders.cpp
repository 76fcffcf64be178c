/*
 * Builds the candidate settings folders from a documents folder and an environment lookup the
 * caller passes in, in a fixed order. Each folder is appended only when its source is non-empty,
 * and duplicates are kept.
 */
#include "platform/SettingsFolders.h"

#include "platform/Platform.h"

namespace platform
{
namespace
{
// Variables that name a user folder holding a "Documents" folder, in search order.
const char* const kUserFolderVariables[] = { "OneDrive", "USERPROFILE", "PUBLIC" };
} // namespace

std::vector< std::string > SettingsFolders( const std::string& documentsFolder,
	const std::function< bool( const char* name, std::string* value ) >& getEnvironment, const char* application )
{
	const std::string separator( 1, kPathSeparator );
	std::vector< std::string > folders;
	if( !documentsFolder.empty() )
		folders.push_back( documentsFolder + separator + application + separator );
	for( const char* variable : kUserFolderVariables )
	{
		std::string userFolder;
		// A null getEnvironment skips every variable, leaving at most the documents entry.
		if( getEnvironment && getEnvironment( variable, &userFolder ) && !userFolder.empty() )
			folders.push_back( userFolder + separator + "Documents" + separator + application + separator );
	}
	return folders;
}
} // namespace platform
