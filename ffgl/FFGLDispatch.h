// The plugMain dispatch: every function code a host sends, answered from the registered
// plugin identity, the prototype's parameter table or a GL instance.
#pragma once

#include "ffgl/FFGL.h"

namespace ffgl
{
FFMixed Dispatch( FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID );
void StoreLogCallback( PFNLog callback );
PFNLog GetLogCallback();
} // namespace ffgl
