/*
 * Wraps one FFGL plugin library for a test host. The library is opened with the platform loader
 * and plugMain is looked up. Each typed call packs its argument into an FFMixed and sends it
 * through Call. Load must succeed before any call reaches the plugin; until then, and after
 * Unload, Call answers FF_FAIL. Request structs live on the caller's stack only for the call.
 * Process binds an OutputTarget and describes an InputTexture before sending code 17.
 */
#include "host/PluginLibrary.h"

#include "host/InputTexture.h"
#include "host/OutputTarget.h"

#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host
{
namespace
{
// Returns the handle as void* on both platforms, or null with the loader's reason in *error when
// error is given.
void* OpenLibrary( const std::string& path, std::string* error )
{
#ifdef _WIN32
	// On Windows the reason is the numeric code from GetLastError.
	HMODULE module = LoadLibraryA( path.c_str() );
	if( !module && error )
		*error = "LoadLibrary failed for " + path + " (error " + std::to_string( GetLastError() ) + ")";
	return reinterpret_cast< void* >( module );
#else
	// RTLD_LOCAL: the plugin's symbols must not leak into the host or into another plugin.
	void* handle = dlopen( path.c_str(), RTLD_NOW | RTLD_LOCAL );
	// RTLD_NOW resolves every symbol while loading, so an unresolved one fails here instead of at
	// first use; dlerror gives the text, with a fallback message when it has none.
	if( !handle && error )
	{
		const char* reason = dlerror();
		*error = reason ? reason : ( "dlopen failed for " + path );
	}
	return handle;
#endif
}

// Null when the library exports no symbol called `name`.
void* FindSymbol( void* handle, const char* name )
{
#ifdef _WIN32
	return reinterpret_cast< void* >( GetProcAddress( reinterpret_cast< HMODULE >( handle ), name ) );
#else
	return dlsym( handle, name );
#endif
}

void CloseLibrary( void* handle )
{
#ifdef _WIN32
	FreeLibrary( reinterpret_cast< HMODULE >( handle ) );
#else
	dlclose( handle );
#endif
}

// An answer that ffgl::IsFail reports as a failure becomes null; otherwise the pointer member is
// read as text or a struct address.
const char* PointerAnswer( FFMixed answer )
{
	if( ffgl::IsFail( answer ) )
		return nullptr;
	return static_cast< const char* >( answer.PointerValue );
}

// Results are read from the integer member of the answer.
FFResult ResultAnswer( FFMixed answer )
{
	return answer.UIntValue;
}
} // namespace

PluginLibrary::~PluginLibrary()
{
	Unload();
}

// Members start from their defaults, so the Unload inside move assignment closes nothing.
PluginLibrary::PluginLibrary( PluginLibrary&& other ) noexcept
{
	*this = std::move( other );
}

PluginLibrary& PluginLibrary::operator=( PluginLibrary&& other ) noexcept
{
	if( this != &other )
	{
		Unload();
		handle_ = std::exchange( other.handle_, nullptr );
		main_ = std::exchange( other.main_, nullptr );
		setLogCallback_ = std::exchange( other.setLogCallback_, nullptr );
		// A moved-from string is valid but unspecified, so it is cleared to leave other fully
		// empty.
		path_ = std::move( other.path_ );
		other.path_.clear();
	}
	return *this;
}

bool PluginLibrary::Load( const std::string& path, std::string* error )
{
	// Unloading first means a failed Load leaves nothing loaded, even if a library was loaded
	// before.
	Unload();
	void* handle = OpenLibrary( path, error );
	if( !handle )
		return false;
	auto entry = reinterpret_cast< FF_Main_FuncPtr >( FindSymbol( handle, "plugMain" ) );
	// Without plugMain the library is closed again before returning, so no handle is kept.
	if( !entry )
	{
		if( error )
			*error = path + " does not export plugMain";
		CloseLibrary( handle );
		return false;
	}
	handle_ = handle;
	main_ = entry;
	// May be null; that only makes SetLogCallback answer false.
	setLogCallback_ = reinterpret_cast< FF_SetLogCallback_FuncPtr >( FindSymbol( handle, "SetLogCallback" ) );
	path_ = path;
	return true;
}

void PluginLibrary::Unload()
{
	// No code is sent here; once main_ is null, every later Call answers FF_FAIL.
	if( handle_ )
		CloseLibrary( handle_ );
	handle_ = nullptr;
	main_ = nullptr;
	setLogCallback_ = nullptr;
	path_.clear();
}

FFMixed PluginLibrary::Call( FFUInt32 code, FFMixed input, FFInstanceID instance ) const
{
	// FF_FAIL is packed as an FFMixed so callers test it like any plugin answer.
	if( !main_ )
		return ffgl::MixedFromUInt( FF_FAIL );
	return main_( code, input, instance );
}

// Packs the value and defaults the instance to null for library-wide codes; CallPointer does the
// same for an address.
FFMixed PluginLibrary::CallUInt( FFUInt32 code, FFUInt32 value, FFInstanceID instance ) const
{
	return Call( code, ffgl::MixedFromUInt( value ), instance );
}

FFMixed PluginLibrary::CallPointer( FFUInt32 code, const void* pointer, FFInstanceID instance ) const
{
	return Call( code, ffgl::MixedFromPointer( pointer ), instance );
}

bool PluginLibrary::SetLogCallback( PFNLog callback ) const
{
	if( !setLogCallback_ )
		return false;
	setLogCallback_( callback );
	return true;
}

const PluginInfoStruct* PluginLibrary::GetInfo() const
{
	// Null when the plugin fails the call or answers a null pointer.
	return reinterpret_cast< const PluginInfoStruct* >( PointerAnswer( CallUInt( FF_GET_INFO, 0 ) ) );
}

FFResult PluginLibrary::Deinitialise() const
{
	return ResultAnswer( CallUInt( FF_DEINITIALISE, 0 ) );
}

FFUInt32 PluginLibrary::GetNumParameters() const
{
	return CallUInt( FF_GET_NUM_PARAMETERS, 0 ).UIntValue;
}

const char* PluginLibrary::GetParameterName( FFUInt32 index ) const
{
	return PointerAnswer( CallUInt( FF_GET_PARAMETER_NAME, index ) );
}

FFMixed PluginLibrary::GetParameterDefault( FFUInt32 index ) const
{
	return CallUInt( FF_GET_PARAMETER_DEFAULT, index );
}

FFUInt32 PluginLibrary::GetPluginCaps( FFUInt32 capability ) const
{
	return CallUInt( FF_GET_PLUGIN_CAPS, capability ).UIntValue;
}

const PluginExtendedInfoStruct* PluginLibrary::GetExtendedInfo() const
{
	return reinterpret_cast< const PluginExtendedInfoStruct* >( PointerAnswer( CallUInt( FF_GET_EXTENDED_INFO, 0 ) ) );
}

FFUInt32 PluginLibrary::GetParameterType( FFUInt32 index ) const
{
	return CallUInt( FF_GET_PARAMETER_TYPE, index ).UIntValue;
}

FFUInt32 PluginLibrary::GetParameterUsage( FFUInt32 index ) const
{
	return CallUInt( FF_GET_PARAMETER_USAGE, index ).UIntValue;
}

const char* PluginLibrary::GetShortName() const
{
	return PointerAnswer( CallUInt( FF_GET_PLUGIN_SHORT_NAME, 0 ) );
}

FFResult PluginLibrary::Initialise() const
{
	return ResultAnswer( CallUInt( FF_INITIALISE_V2, 0 ) );
}

FFResult PluginLibrary::GetParameterGroup( FFUInt32 index, char* buffer, FFUInt32 maxToWrite ) const
{
	// The plugin writes at most maxToWrite bytes into the caller's buffer through this request,
	// which lives only for the call.
	GetStringStruct request = {};
	request.parameterNumber = index;
	request.buffer.address = buffer;
	request.buffer.maxToWrite = maxToWrite;
	return ResultAnswer( CallPointer( FF_GET_PARAM_GROUP, &request ) );
}

FFUInt32 PluginLibrary::GetNumParameterElements( FFUInt32 index, FFInstanceID instance ) const
{
	return CallUInt( FF_GET_NUM_PARAMETER_ELEMENTS, index, instance ).UIntValue;
}

const char* PluginLibrary::GetParameterElementName( FFUInt32 index, FFUInt32 element, FFInstanceID instance ) const
{
	// Parameter index first, then element, in the struct's order.
	GetParameterElementNameStruct request = { index, element };
	return PointerAnswer( CallPointer( FF_GET_PARAMETER_ELEMENT_NAME, &request, instance ) );
}

FFMixed PluginLibrary::GetParameterElementValue( FFUInt32 index, FFUInt32 element, FFInstanceID instance ) const
{
	GetParameterElementValueStruct request = { index, element };
	return CallPointer( FF_GET_PARAMETER_ELEMENT_VALUE, &request, instance );
}

FFResult PluginLibrary::GetParameterRange( FFUInt32 index, RangeStruct* range, FFInstanceID instance ) const
{
	GetRangeStruct request = {};
	request.parameterNumber = index;
	// The plugin fills request.range; it is copied out whenever range is given, whatever the
	// result, and stays zero where the plugin wrote nothing.
	FFResult result = ResultAnswer( CallPointer( FF_GET_RANGE, &request, instance ) );
	if( range )
		*range = request.range;
	return result;
}

FFUInt32 PluginLibrary::GetParameterVisibility( FFUInt32 index, FFInstanceID instance ) const
{
	return CallUInt( FF_GET_PRAMETER_VISIBILITY, index, instance ).UIntValue;
}

FFResult PluginLibrary::GetParameterDisplayName( FFInstanceID instance, FFUInt32 index, char* buffer, FFUInt32 maxToWrite ) const
{
	GetStringStruct request = {};
	request.parameterNumber = index;
	request.buffer.address = buffer;
	request.buffer.maxToWrite = maxToWrite;
	return ResultAnswer( CallPointer( FF_GET_PARAM_DISPLAY_NAME, &request, instance ) );
}

FFInstanceID PluginLibrary::InstantiateGL( const FFGLViewportStruct& viewport ) const
{
	// The viewport goes by address; on success the pointer answer is the new instance's id.
	FFMixed answer = CallPointer( FF_INSTANTIATE_GL, &viewport );
	if( ffgl::IsFail( answer ) )
		return nullptr;
	return answer.PointerValue;
}

FFResult PluginLibrary::DeinstantiateGL( FFInstanceID instance ) const
{
	return ResultAnswer( CallUInt( FF_DEINSTANTIATE_GL, 0, instance ) );
}

const char* PluginLibrary::GetParameterDisplay( FFInstanceID instance, FFUInt32 index ) const
{
	return PointerAnswer( CallUInt( FF_GET_PARAMETER_DISPLAY, index, instance ) );
}

FFResult PluginLibrary::SetFloatParameter( FFInstanceID instance, FFUInt32 index, float value ) const
{
	SetParameterStruct request = {};
	request.ParameterNumber = index;
	// The float travels as its raw bits in the unsigned member, so 0.5f arrives as 0.5f and not as
	// 0 or 1.
	request.NewParameterValue = ffgl::MixedFromUInt( ffgl::FloatBits( value ) );
	return ResultAnswer( CallPointer( FF_SET_PARAMETER, &request, instance ) );
}

FFMixed PluginLibrary::GetParameter( FFInstanceID instance, FFUInt32 index ) const
{
	return CallUInt( FF_GET_PARAMETER, index, instance );
}

float PluginLibrary::GetFloatParameter( FFInstanceID instance, FFUInt32 index ) const
{
	// Undoes the packing of SetFloatParameter: the unsigned answer is reinterpreted as float bits.
	return ffgl::BitsToFloat( GetParameter( instance, index ).UIntValue );
}

FFUInt32 PluginLibrary::GetInputStatus( FFInstanceID instance, FFUInt32 input ) const
{
	return CallUInt( FF_GET_INPUT_STATUS, input, instance ).UIntValue;
}

FFResult PluginLibrary::ProcessOpenGL( FFInstanceID instance, const ProcessOpenGLStruct& frame ) const
{
	return ResultAnswer( CallPointer( FF_PROCESS_OPENGL, &frame, instance ) );
}

FFResult PluginLibrary::SetTime( FFInstanceID instance, double seconds ) const
{
	// The plugin receives the address of a local double that is valid only during this call.
	return ResultAnswer( CallPointer( FF_SET_TIME, &seconds, instance ) );
}

FFResult PluginLibrary::Connect( FFInstanceID instance ) const
{
	return ResultAnswer( CallUInt( FF_CONNECT, 0, instance ) );
}

FFResult PluginLibrary::Disconnect( FFInstanceID instance ) const
{
	return ResultAnswer( CallUInt( FF_DISCONNECT, 0, instance ) );
}

FFResult PluginLibrary::Resize( FFInstanceID instance, const FFGLViewportStruct& viewport ) const
{
	return ResultAnswer( CallPointer( FF_RESIZE, &viewport, instance ) );
}

FFResult PluginLibrary::SetBeatInfo( FFInstanceID instance, float bpm, float barPhase ) const
{
	// Tempo first, then bar phase, in the struct's order.
	SetBeatinfoStruct beat = { bpm, barPhase };
	return ResultAnswer( CallPointer( FF_SET_BEATINFO, &beat, instance ) );
}

FFResult PluginLibrary::SetHostInfo( FFInstanceID instance, const char* name, const char* version ) const
{
	// The two string pointers are passed as given, not copied.
	SetHostinfoStruct info = { name, version };
	return ResultAnswer( CallPointer( FF_SET_HOSTINFO, &info, instance ) );
}

FFResult PluginLibrary::SetSampleRate( FFInstanceID instance, FFUInt32 rate ) const
{
	// The rate goes by value, not through a struct.
	return ResultAnswer( CallUInt( FF_SET_SAMPLERATE, rate, instance ) );
}

FFResult PluginLibrary::GetParameterEvents( FFInstanceID instance, GetParamEventsStruct* events ) const
{
	// The caller's struct is passed through as given for the plugin to fill.
	return ResultAnswer( CallPointer( FF_GET_PARAMETER_EVENTS, events, instance ) );
}

FFResult PluginLibrary::Process( FFInstanceID instance, const InputTexture* input, OutputTarget& output ) const
{
	// Binding first leaves the target's framebuffer and viewport current while the plugin runs.
	output.Bind();
	FFGLTextureStruct texture = {};
	// A one-entry array of pointers, as ProcessOpenGLStruct takes them; both locals outlive the
	// ProcessOpenGL call.
	FFGLTextureStruct* textures[ 1 ] = { &texture };
	ProcessOpenGLStruct frame = {};
	frame.HostFBO = output.Framebuffer();
	// Without an input, numInputTextures and inputTextures stay zero from the
	// value-initialisation, so no texture is sent.
	if( input )
	{
		texture = input->Description();
		frame.numInputTextures = 1;
		frame.inputTextures = textures;
	}
	return ProcessOpenGL( instance, frame );
}

FFResult PluginLibrary::Process( FFInstanceID instance, OutputTarget& output ) const
{
	// The same frame with no input texture.
	return Process( instance, nullptr, output );
}
} // namespace host
