// The plugin's two exported entry points, its identity and its factory.
#include "effect/VIVI_Dravik.h"
#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLPluginInfo.h"

#include <new>

namespace
{
// The factory handed to the plugin info. Nothrow new turns an allocation failure into FF_FAIL
// instead of an exception escaping to the host.
FFResult CreateDravik( CFFGLPlugin** instance )
{
	if( !instance )
		return FF_FAIL;
	*instance = new( std::nothrow ) VIVI_Dravik();
	return *instance ? FF_SUCCESS : FF_FAIL;
}

CFFGLPluginInfo g_pluginInfo( CreateDravik, "Q7DK", "Orv Dravik", 2, 1, 1, 0, FF_EFFECT, "", "" );
} // namespace

// Every host call is forwarded unchanged to the kit's dispatcher.
FFGL_EXPORT FFMixed FFGL_CALL plugMain( FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID )
{
	return ffgl::Dispatch( functionCode, inputValue, instanceID );
}

FFGL_EXPORT void FFGL_CALL SetLogCallback( PFNLog callback )
{
	ffgl::StoreLogCallback( callback );
}
