/*
 * Builds the plugin's identity records from the constructor arguments and keeps the most recently
 * built instance in a file-level pointer, which GetRegisteredPluginInfo returns.
 */
#include "ffgl/FFGLPluginInfo.h"

#include <cstdio>
#include <cstring>

namespace
{
CFFGLPluginInfo* g_registered = nullptr;

void CopyBounded( char* destination, size_t capacity, const char* source )
{
	// Copies at most capacity - 1 characters and always terminates; a null source becomes an empty
	// text.
	std::snprintf( destination, capacity, "%s", source ? source : "" );
}
} // namespace

CFFGLPluginInfo::CFFGLPluginInfo( FPCREATEINSTANCEGL factory, const char* uniqueID, const char* name,
                                  unsigned int apiMajor, unsigned int apiMinor, unsigned int pluginMajor, unsigned int pluginMinor,
                                  unsigned int pluginType, const char* description, const char* about ) :
	factory_( factory )
{
	info_.APIMajorVersion = apiMajor;
	info_.APIMinorVersion = apiMinor;
	// The identifier is four bytes without a terminator; the name is a zero-padded
	// 16-byte field that need not be terminated when the name fills it.
	const size_t idLength = uniqueID ? std::strlen( uniqueID ) : 0;
	// info_ starts zeroed, so a short identifier is zero-padded ("AB" becomes A, B, 0, 0) and
	// anything past four bytes is dropped.
	std::memcpy( info_.PluginUniqueID, uniqueID ? uniqueID : "", idLength < 4 ? idLength : 4 );
	const size_t nameLength = name ? std::strlen( name ) : 0;
	std::memcpy( info_.PluginName, name ? name : "", nameLength < 16 ? nameLength : 16 );
	info_.PluginType = pluginType;

	CopyBounded( description_, sizeof( description_ ), description );
	CopyBounded( about_, sizeof( about_ ), about );
	extendedInfo_.PluginMajorVersion = pluginMajor;
	extendedInfo_.PluginMinorVersion = pluginMinor;
	// The extended info points into this object's own buffers, so it is valid only while this
	// instance lives.
	extendedInfo_.Description = description_;
	extendedInfo_.About = about_;
	extendedInfo_.FreeFrameExtendedDataSize = 0;
	extendedInfo_.FreeFrameExtendedDataBlock = nullptr;

	g_registered = this;
}

CFFGLPluginInfo::~CFFGLPluginInfo()
{
	// The registration is cleared only if no later instance has replaced it.
	if( g_registered == this )
		g_registered = nullptr;
}

CFFGLPluginInfo* GetRegisteredPluginInfo()
{
	return g_registered;
}
