// The plugin's identity as the host reads it (codes 0 and 13) and the factory the kit
// calls to make effect objects. One static instance is built when the library loads.
#pragma once

#include "ffgl/FFGL.h"

class CFFGLPlugin;

typedef FFResult ( *FPCREATEINSTANCEGL )( CFFGLPlugin** instance );

class CFFGLPluginInfo
{
public:
	CFFGLPluginInfo( FPCREATEINSTANCEGL factory, const char* uniqueID, const char* name,
	                 unsigned int apiMajor, unsigned int apiMinor, unsigned int pluginMajor, unsigned int pluginMinor,
	                 unsigned int pluginType, const char* description, const char* about );
	~CFFGLPluginInfo();
	CFFGLPluginInfo( const CFFGLPluginInfo& ) = delete;
	CFFGLPluginInfo& operator=( const CFFGLPluginInfo& ) = delete;

	const PluginInfoStruct* GetPluginInfo() const { return &info_; }
	const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extendedInfo_; }
	FPCREATEINSTANCEGL GetFactoryMethod() const { return factory_; }

private:
	PluginInfoStruct info_{};
	PluginExtendedInfoStruct extendedInfo_{};
	FPCREATEINSTANCEGL factory_ = nullptr;
	char description_[ 256 ] = {};
	char about_[ 256 ] = {};
};

// The registered identity, or null before a plugin registered one.
CFFGLPluginInfo* GetRegisteredPluginInfo();
