/*
 * Routes each function code a host sends to an answer. Identity codes read the registered plugin
 * info. Parameter metadata comes from a process-wide prototype object, created on first need.
 * Per-instance codes cast the instance ID back to the CFFGLPlugin that code 18 returned. One
 * switch handles the codes that need no instance and a second handles those that do, and Dispatch
 * wraps both so no exception reaches the host. The lifecycle runs in this order: code 34 or the
 * first query builds the prototype, 18 builds instances, 19 destroys them, and 2 destroys the
 * prototype.
 */
#include "ffgl/FFGLDispatch.h"

#include "ffgl/FFGLHostState.h"
#include "ffgl/FFGLMixed.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLPluginInfo.h"
#include "platform/Platform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace ffgl
{
namespace
{
// Process-wide: the prototype answers parameter queries without a GL context; it lives from
// the first query (or code 34) to code 2. The host makes one call at a time.
CFFGLPlugin* g_prototype = nullptr;
// Set by StoreLogCallback and read through GetLogCallback; nothing in this file calls it.
PFNLog g_logCallback = nullptr;

// Builds one plugin object through the registered factory; a factory that fails may still have
// allocated an object, so it is deleted here, and the result is null without info or a factory.
CFFGLPlugin* CreateObject()
{
	CFFGLPluginInfo* info = GetRegisteredPluginInfo();
	if( !info || !info->GetFactoryMethod() )
		return nullptr;
	CFFGLPlugin* object = nullptr;
	if( info->GetFactoryMethod()( &object ) != FF_SUCCESS )
	{
		delete object;
		return nullptr;
	}
	return object;
}

// Created lazily; if creation fails g_prototype stays null and the next call tries again.
CFFGLPlugin* Prototype()
{
	if( !g_prototype )
		g_prototype = CreateObject();
	return g_prototype;
}

// Parameter queries marked "instance or prototype" read the instance's table when the host
// names one.
CFFGLPlugin* TableOwner( FFInstanceID instanceID )
{
	// A null instance ID means the host is asking before any instance exists, so the prototype's
	// table answers.
	return instanceID ? static_cast< CFFGLPlugin* >( instanceID ) : Prototype();
}

// Codes 50 and 51: copy a text into the host's buffer, never past maxToWrite, always
// terminated inside it.
FFMixed CopyToHostBuffer( const StringBufferStruct& buffer, const std::string& text )
{
	// A null or zero-size buffer fails without writing; longer text is cut: with maxToWrite 8,
	// "Lighting" becomes "Lightin" plus the terminator.
	if( !buffer.address || buffer.maxToWrite == 0 )
		return MixedFromUInt( FF_FAIL );
	std::snprintf( buffer.address, buffer.maxToWrite, "%s", text.c_str() );
	return MixedFromUInt( FF_SUCCESS );
}

FFMixed InstantiateGL( const FFGLViewportStruct* viewport )
{
	if( !viewport || !GetRegisteredPluginInfo() )
		return MixedFromUInt( FF_FAIL );
	CFFGLPlugin* prototype = Prototype();
	if( !prototype )
		return MixedFromUInt( FF_FAIL );
	CFFGLPlugin* instance = CreateObject();
	if( !instance )
		return MixedFromUInt( FF_FAIL );

	// Each new instance starts from the prototype's defaults, set through the text or float setter
	// by type; any failed copy discards the instance before GL is touched.
	for( unsigned int index = 0; index < prototype->GetNumParams(); ++index )
	{
		const CFFGLPluginManager::ParamInfo* info = prototype->FindParamInfo( index );
		FFResult copied = IsTextType( info->type ) ? instance->SetTextParameter( index, info->defaultText.c_str() )
		                                           : instance->SetFloatParameter( index, info->defaultValue );
		if( copied == FF_FAIL )
		{
			delete instance;
			return MixedFromUInt( FF_FAIL );
		}
	}

	// The GL entry points are loaded before InitGL, the first step here that issues GL calls.
	if( !platform::LoadGLEntryPoints() )
	{
		delete instance;
		return MixedFromUInt( FF_FAIL );
	}

	// Held until return, so it covers both InitGL and the cleanup after a failed InitGL.
	ffglex::ScopedHostGLState hostState;
	if( instance->InitGL( viewport ) != FF_SUCCESS )
	{
		// DeInitGL runs even after a failed InitGL, releasing whatever InitGL created partway.
		instance->DeInitGL();
		delete instance;
		return MixedFromUInt( FF_FAIL );
	}
	// This pointer becomes the instance ID the host passes back on every later call for this
	// instance.
	return MixedFromPointer( instance );
}

FFMixed DispatchUnguarded( FFUInt32 code, FFMixed input, FFInstanceID instanceID )
{
	CFFGLPlugin* instance = static_cast< CFFGLPlugin* >( instanceID );
	switch( code )
	{
	case FF_GET_INFO:
	{
		CFFGLPluginInfo* info = GetRegisteredPluginInfo();
		return MixedFromPointer( info ? info->GetPluginInfo() : nullptr );
	}
	case FF_GET_EXTENDED_INFO:
	{
		CFFGLPluginInfo* info = GetRegisteredPluginInfo();
		return MixedFromPointer( info ? info->GetPluginExtendedInfo() : nullptr );
	}
	case FF_INITIALISE_V2:
		// Initialise only makes sure the prototype exists; it fails when the factory cannot build
		// one.
		return MixedFromUInt( Prototype() ? FF_SUCCESS : FF_FAIL );
	case FF_DEINITIALISE:
		// Nulled after deletion so a later query builds a fresh prototype.
		delete g_prototype;
		g_prototype = nullptr;
		return MixedFromUInt( FF_SUCCESS );

	case FF_GET_NUM_PARAMETERS:
	{
		CFFGLPlugin* prototype = Prototype();
		return MixedFromUInt( prototype ? prototype->GetNumParams() : FF_FAIL );
	}
	case FF_GET_PARAMETER_NAME:
	{
		CFFGLPlugin* prototype = Prototype();
		const auto* info = prototype ? prototype->FindParamInfo( input.UIntValue ) : nullptr;
		return MixedFromPointer( info ? info->name.c_str() : nullptr );
	}
	case FF_GET_PARAMETER_DEFAULT:
	{
		CFFGLPlugin* prototype = Prototype();
		const auto* info = prototype ? prototype->FindParamInfo( input.UIntValue ) : nullptr;
		if( !info )
			return MixedFromUInt( FF_FAIL );
		if( IsTextType( info->type ) )
			return MixedFromPointer( info->defaultText.c_str() );
		return MixedFromFloat( info->defaultValue );
	}
	case FF_GET_PARAMETER_TYPE:
	{
		CFFGLPlugin* prototype = Prototype();
		const auto* info = prototype ? prototype->FindParamInfo( input.UIntValue ) : nullptr;
		return MixedFromUInt( info ? info->type : FF_FAIL );
	}
	case FF_GET_PARAMETER_USAGE:
	{
		CFFGLPlugin* prototype = Prototype();
		const auto* info = prototype ? prototype->FindParamInfo( input.UIntValue ) : nullptr;
		return MixedFromUInt( info ? info->usage : FF_FAIL );
	}
	case FF_GET_RANGE:
	{
		auto* request = static_cast< GetRangeStruct* >( input.PointerValue );
		if( !request )
			return MixedFromUInt( FF_FAIL );
		CFFGLPlugin* prototype = Prototype();
		const auto* info = prototype ? prototype->FindParamInfo( request->parameterNumber ) : nullptr;
		// An unknown parameter number still succeeds, reporting the range 0 to 1.
		request->range = info ? info->range : RangeStruct{ 0.0f, 1.0f };
		return MixedFromUInt( FF_SUCCESS );
	}
	case FF_GET_PARAM_GROUP:
	{
		auto* request = static_cast< GetStringStruct* >( input.PointerValue );
		if( !request )
			return MixedFromUInt( FF_FAIL );
		CFFGLPlugin* prototype = Prototype();
		const auto* info = prototype ? prototype->FindParamInfo( request->parameterNumber ) : nullptr;
		if( !info )
			return MixedFromUInt( FF_FAIL );
		return CopyToHostBuffer( request->buffer, info->group );
	}
	case FF_GET_PLUGIN_CAPS:
	{
		CFFGLPlugin* prototype = Prototype();
		return MixedFromUInt( prototype ? prototype->GetCapability( input.UIntValue ) : FF_UNSUPPORTED );
	}

	case FF_GET_NUM_PARAMETER_ELEMENTS:
	{
		CFFGLPlugin* owner = TableOwner( instanceID );
		const auto* info = owner ? owner->FindParamInfo( input.UIntValue ) : nullptr;
		if( !info )
			return MixedFromUInt( FF_FAIL );
		// Only option parameters report their element count; every other type counts as one
		// element.
		return MixedFromUInt( info->type == FF_TYPE_OPTION ? static_cast< FFUInt32 >( info->elements.size() ) : 1u );
	}
	case FF_GET_PARAMETER_ELEMENT_NAME:
	{
		auto* request = static_cast< GetParameterElementNameStruct* >( input.PointerValue );
		// A null request leaves owner null, which falls through to the null answer below.
		CFFGLPlugin* owner = request ? TableOwner( instanceID ) : nullptr;
		const auto* info = owner ? owner->FindParamInfo( request->ParameterNumber ) : nullptr;
		if( !info || request->ElementNumber >= info->elements.size() )
			return MixedFromPointer( nullptr );
		return MixedFromPointer( info->elements[ request->ElementNumber ].name.c_str() );
	}
	case FF_GET_PARAMETER_ELEMENT_VALUE:
	{
		auto* request = static_cast< GetParameterElementValueStruct* >( input.PointerValue );
		CFFGLPlugin* owner = request ? TableOwner( instanceID ) : nullptr;
		const auto* info = owner ? owner->FindParamInfo( request->ParameterNumber ) : nullptr;
		if( !info || request->ElementNumber >= info->elements.size() )
			return MixedFromUInt( FF_FAIL );
		return MixedFromFloat( info->elements[ request->ElementNumber ].value );
	}
	case FF_GET_PRAMETER_VISIBILITY:
	{
		CFFGLPlugin* owner = TableOwner( instanceID );
		const auto* info = owner ? owner->FindParamInfo( input.UIntValue ) : nullptr;
		if( !info )
			return MixedFromUInt( FF_FAIL );
		return MixedFromUInt( info->visible ? FF_TRUE : FF_FALSE );
	}

	// Short name, thumbnail, file extensions and separators get neutral answers: null, zero or
	// failure.
	case FF_GET_PLUGIN_SHORT_NAME:
		return MixedFromPointer( nullptr );
	case FF_GET_THUMBNAIL:
	{
		auto* request = static_cast< GetThumbnailStruct* >( input.PointerValue );
		if( request )
		{
			// Zero width and height tell the host no image was written.
			request->width = 0;
			request->height = 0;
		}
		return MixedFromUInt( FF_FAIL );
	}
	case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
		return MixedFromUInt( 0 );
	case FF_GET_FILE_PARAMETER_EXTENSION:
		return MixedFromPointer( nullptr );
	case FF_GET_NUM_ELEMENT_SEPARATORS:
		return MixedFromUInt( 0 );
	case FF_GET_SEPARATOR_ELEMENT_INDEX:
		return MixedFromUInt( FF_FAIL );
	case FF_ENABLE_PLUGIN_CAP:
		// Top-left texture orientation, the only capability a host can ask to enable, is
		// not supported.
		return MixedFromUInt( FF_FAIL );

	case FF_INSTANTIATE_GL:
		return InstantiateGL( static_cast< const FFGLViewportStruct* >( input.PointerValue ) );
	default:
		break;
	}

	// Everything below needs an instance.
	if( !instance )
		return MixedFromUInt( FF_FAIL );

	switch( code )
	{
	case FF_GET_PARAMETER_DISPLAY:
	{
		char* text = instance->GetParameterDisplay( input.UIntValue );
		return text ? MixedFromPointer( text ) : MixedFromUInt( FF_FAIL );
	}
	case FF_SET_PARAMETER:
	{
		auto* request = static_cast< const SetParameterStruct* >( input.PointerValue );
		if( !request )
			return MixedFromUInt( FF_FAIL );
		const auto* info = instance->FindParamInfo( request->ParameterNumber );
		if( !info )
			return MixedFromUInt( FF_FAIL );
		if( IsTextType( info->type ) )
			return MixedFromUInt( instance->SetTextParameter( request->ParameterNumber, static_cast< const char* >( request->NewParameterValue.PointerValue ) ) );
		// The float arrives as raw bits in UIntValue and is reinterpreted, not converted.
		return MixedFromUInt( instance->SetFloatParameter( request->ParameterNumber, BitsToFloat( request->NewParameterValue.UIntValue ) ) );
	}
	case FF_GET_PARAMETER:
	{
		const auto* info = instance->FindParamInfo( input.UIntValue );
		if( info && IsTextType( info->type ) )
			return MixedFromPointer( instance->GetTextParameter( input.UIntValue ) );
		return MixedFromFloat( instance->GetFloatParameter( input.UIntValue ) );
	}
	case FF_GET_INPUT_STATUS:
		return MixedFromUInt( instance->GetInputStatus( input.UIntValue ) );
	case FF_PROCESS_OPENGL:
	{
		auto* frame = static_cast< ProcessOpenGLStruct* >( input.PointerValue );
		if( !frame )
			return MixedFromUInt( FF_FAIL );
		// The first frame connects an instance still unconnected, so Connect always runs before
		// ProcessOpenGL even if the host never sends code 21.
		if( !instance->IsConnected() )
		{
			instance->Connect();
			instance->SetConnected( true );
		}
		ffglex::ScopedHostGLState hostState;
		return MixedFromUInt( instance->ProcessOpenGL( frame ) );
	}
	case FF_DEINSTANTIATE_GL:
	{
		// Disconnect precedes DeInitGL; the instance is then deleted, so the host's ID must not be
		// used again.
		if( instance->IsConnected() )
		{
			instance->Disconnect();
			instance->SetConnected( false );
		}
		ffglex::ScopedHostGLState hostState;
		instance->DeInitGL();
		delete instance;
		return MixedFromUInt( FF_SUCCESS );
	}
	case FF_SET_TIME:
	{
		// The time comes by pointer to a double, which UIntValue could not hold.
		auto* seconds = static_cast< const double* >( input.PointerValue );
		if( !seconds )
			return MixedFromUInt( FF_FAIL );
		return MixedFromUInt( instance->SetTime( *seconds ) );
	}
	case FF_CONNECT:
		// Connect and SetConnected run as a pair so the flag matches, and codes 17 and 19 neither
		// repeat nor skip a connect or disconnect.
		instance->Connect();
		instance->SetConnected( true );
		return MixedFromUInt( FF_SUCCESS );
	case FF_DISCONNECT:
		instance->Disconnect();
		instance->SetConnected( false );
		return MixedFromUInt( FF_SUCCESS );
	case FF_RESIZE:
		return MixedFromUInt( instance->Resize( static_cast< const FFGLViewportStruct* >( input.PointerValue ) ) );
	case FF_SET_PARAMETER_ELEMENT_VALUE:
	{
		auto* request = static_cast< const SetParameterElementValueStruct* >( input.PointerValue );
		if( !request )
			return MixedFromUInt( FF_FAIL );
		auto* info = instance->FindParamInfo( request->ParameterNumber );
		if( !info || request->ElementNumber >= info->elements.size() )
			return MixedFromUInt( FF_FAIL );
		// The value goes straight into the element table; no parameter setter runs.
		info->elements[ request->ElementNumber ].value = BitsToFloat( request->NewParameterValue.UIntValue );
		return MixedFromUInt( FF_SUCCESS );
	}
	case FF_SET_BEATINFO:
	{
		auto* beat = static_cast< const SetBeatinfoStruct* >( input.PointerValue );
		if( !beat )
			return MixedFromUInt( FF_FAIL );
		instance->SetBeatInfo( beat->bpm, beat->barPhase );
		return MixedFromUInt( FF_SUCCESS );
	}
	case FF_SET_HOSTINFO:
	{
		auto* hostInfo = static_cast< const SetHostinfoStruct* >( input.PointerValue );
		if( !hostInfo )
			return MixedFromUInt( FF_FAIL );
		instance->SetHostInfo( hostInfo->name, hostInfo->version );
		return MixedFromUInt( FF_SUCCESS );
	}
	case FF_SET_SAMPLERATE:
		instance->SetSampleRate( input.UIntValue );
		return MixedFromUInt( FF_SUCCESS );
	case FF_GET_PARAMETER_EVENTS:
		// OnParamEventsQuery runs right before the events are read into the host's record.
		instance->OnParamEventsQuery();
		return MixedFromUInt( instance->GetParamEvents( static_cast< GetParamEventsStruct* >( input.PointerValue ) ) );
	case FF_GET_PARAM_DISPLAY_NAME:
	{
		auto* request = static_cast< GetStringStruct* >( input.PointerValue );
		if( !request )
			return MixedFromUInt( FF_FAIL );
		const auto* info = instance->FindParamInfo( request->parameterNumber );
		if( !info )
			return MixedFromUInt( FF_FAIL );
		return CopyToHostBuffer( request->buffer, info->displayName );
	}
	default:
		// Unknown and retired codes (old hosts rely on code 1 failing).
		return MixedFromUInt( FF_FAIL );
	}
}
} // namespace

// The single entry that plugMain forwards to.
FFMixed Dispatch( FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID )
{
	// Nothing may cross into the host: an exception (an allocation failing, say) becomes
	// the failure answer.
	try
	{
		return DispatchUnguarded( functionCode, inputValue, instanceID );
	}
	catch( ... )
	{
		return MixedFromUInt( FF_FAIL );
	}
}

// Stores the host's log function; null clears it.
void StoreLogCallback( PFNLog callback )
{
	g_logCallback = callback;
}

PFNLog GetLogCallback()
{
	return g_logCallback;
}
} // namespace ffgl
