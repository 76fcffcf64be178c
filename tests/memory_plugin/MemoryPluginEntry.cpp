// The memory test plugin's two exported entry points, its identity and its factory.
#include "MemoryTestEffect.h"
#include "ffgl/FFGLDispatch.h"
#include "ffgl/FFGLPluginInfo.h"

#include <new>

namespace
{
// Factory handed to the plugin info below: a null out-pointer, or a null result from the nothrow
// allocation, gives FF_FAIL instead of an exception.
FFResult CreateMemoryTest( CFFGLPlugin** instance )
{
	if( !instance )
		return FF_FAIL;
	*instance = new( std::nothrow ) MemoryTestEffect();
	return *instance ? FF_SUCCESS : FF_FAIL;
}

CFFGLPluginInfo g_pluginInfo( CreateMemoryTest, "Q7TM", "Orv Test Memory", 2, 1, 1, 0, FF_EFFECT,
                              "Test effect: the framework's memory passes and Studio 3D", "" );
} // namespace

// Each host function code goes straight to the shared dispatch, which gets the instance ID
// unchanged.
FFGL_EXPORT FFMixed FFGL_CALL plugMain( FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID )
{
	return ffgl::Dispatch( functionCode, inputValue, instanceID );
}

FFGL_EXPORT void FFGL_CALL SetLogCallback( PFNLog callback )
{
	ffgl::StoreLogCallback( callback );
}
