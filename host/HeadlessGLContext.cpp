// What the EGL and WGL contexts share: how creation ends, and the destructor.
#include "host/HeadlessGLContext.h"

#include "host/HostGLEntryPoints.h"

namespace host
{
HeadlessGLContext::~HeadlessGLContext()
{
	Destroy();
}

// The new context is made current and the host's own GL entry points are loaded through
// it; either failing leaves nothing behind, so Create is all or nothing on both platforms.
bool HeadlessGLContext::MakeCurrentAndLoad( const char* makeCurrentCall, std::string* error )
{
	if( !MakeCurrent() )
	{
		if( error )
			*error = PlatformFailure( makeCurrentCall );
		Destroy();
		return false;
	}
	if( !LoadHostGLEntryPoints( error ) )
	{
		Destroy();
		return false;
	}
	return true;
}
} // namespace host
