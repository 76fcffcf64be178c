// The FFGL 2.x binary interface: the types, function codes and records that hosts and
// plugins exchange through plugMain. Layouts are pinned below; a host reads them byte for
// byte, so nothing here may change shape.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixed-width integers keep every field the same size whatever the compiler's int or long is; the
// pins near the end check the resulting layouts.
typedef uint32_t FFUInt32;
typedef uint64_t FFUInt64;
// An opaque handle to the host; the dispatch casts it back to the plugin object whose pointer it
// returned from code 18.
typedef void* FFInstanceID;
typedef FFUInt32 FFResult;

// One 8-byte slot carries either a 32-bit number or a pointer; float parameter values travel as
// their bit pattern in UIntValue, which the dispatch reinterprets with BitsToFloat.
union FFMixed
{
	FFUInt32 UIntValue;
	void* PointerValue;
};

static const FFUInt32 FF_SUCCESS = 0;
// Success is 0 and failure all bits set; a getter that returns a count or type in UIntValue uses
// FF_FAIL as its failure answer.
static const FFUInt32 FF_FAIL = 0xFFFFFFFFu;
static const FFUInt32 FF_TRUE = 1;
static const FFUInt32 FF_FALSE = 0;
static const FFUInt32 FF_SUPPORTED = 1;
static const FFUInt32 FF_UNSUPPORTED = 0;
static const FFUInt32 FF_INPUT_INUSE = 1;
static const FFUInt32 FF_INPUT_NOTINUSE = 0;

// Function codes.
enum : FFUInt32
{
	// Function codes are fixed numbers; gaps such as 1, 3, 11 and 12 are codes not named here,
	// which the dispatch answers with FF_FAIL.
	FF_GET_INFO = 0,
	FF_DEINITIALISE = 2,
	FF_GET_NUM_PARAMETERS = 4,
	FF_GET_PARAMETER_NAME = 5,
	FF_GET_PARAMETER_DEFAULT = 6,
	FF_GET_PARAMETER_DISPLAY = 7,
	FF_SET_PARAMETER = 8,
	FF_GET_PARAMETER = 9,
	FF_GET_PLUGIN_CAPS = 10,
	FF_GET_EXTENDED_INFO = 13,
	FF_GET_PARAMETER_TYPE = 15,
	FF_GET_INPUT_STATUS = 16,
	FF_PROCESS_OPENGL = 17,
	FF_INSTANTIATE_GL = 18,
	FF_DEINSTANTIATE_GL = 19,
	FF_SET_TIME = 20,
	FF_CONNECT = 21,
	FF_DISCONNECT = 22,
	FF_RESIZE = 23,
	FF_GET_NUM_PARAMETER_ELEMENTS = 31,
	FF_GET_PARAMETER_USAGE = 32,
	FF_GET_PLUGIN_SHORT_NAME = 33,
	FF_INITIALISE_V2 = 34,
	FF_GET_PARAMETER_ELEMENT_NAME = 35,
	FF_GET_PARAMETER_ELEMENT_VALUE = 36,
	FF_SET_PARAMETER_ELEMENT_VALUE = 37,
	FF_SET_BEATINFO = 38,
	FF_SET_HOSTINFO = 39,
	FF_SET_SAMPLERATE = 40,
	FF_GET_RANGE = 41,
	FF_GET_THUMBNAIL = 42,
	FF_GET_NUM_FILE_PARAMETER_EXTENSIONS = 43,
	FF_GET_FILE_PARAMETER_EXTENSION = 44,
	FF_GET_PRAMETER_VISIBILITY = 45,
	FF_GET_PARAMETER_EVENTS = 46,
	FF_GET_NUM_ELEMENT_SEPARATORS = 47,
	FF_GET_SEPARATOR_ELEMENT_INDEX = 48,
	FF_ENABLE_PLUGIN_CAP = 49,
	FF_GET_PARAM_GROUP = 50,
	FF_GET_PARAM_DISPLAY_NAME = 51,
};

// Parameter types.
enum : FFUInt32
{
	// Returned by code 15 for each parameter.
	FF_TYPE_BOOLEAN = 0,
	FF_TYPE_EVENT = 1,
	FF_TYPE_RED = 2,
	FF_TYPE_GREEN = 3,
	FF_TYPE_BLUE = 4,
	FF_TYPE_XPOS = 5,
	FF_TYPE_YPOS = 6,
	FF_TYPE_STANDARD = 10,
	FF_TYPE_OPTION = 11,
	FF_TYPE_BUFFER = 12,
	FF_TYPE_INTEGER = 13,
	FF_TYPE_FILE = 14,
	FF_TYPE_TEXT = 100,
	FF_TYPE_HUE = 200,
	FF_TYPE_SATURATION = 201,
	FF_TYPE_BRIGHTNESS = 202,
	FF_TYPE_ALPHA = 203,
};

// Capabilities (code 10) and plugin types.
enum : FFUInt32
{
	// Capability numbers asked about through code 10 and answered by the plugin's GetCapability.
	FF_CAP_SET_TIME = 5,
	FF_CAP_MINIMUM_INPUT_FRAMES = 10,
	FF_CAP_MAXIMUM_INPUT_FRAMES = 11,
	FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION = 16,
};
enum : FFUInt32
{
	// Stored in PluginInfoStruct::PluginType.
	FF_EFFECT = 0,
	FF_SOURCE = 1,
	FF_MIXER = 2,
};
enum : FFUInt32
{
	// Returned by code 32 for each parameter.
	FF_USAGE_STANDARD = 0,
	FF_USAGE_FFT = 1,
};

// Parameter-event flags.
static const FFUInt64 FF_EVENT_FLAG_VISIBILITY = 0x01;
// Bits are OR'd into ParamEventStruct::eventFlags, so one event can carry several: a renamed
// parameter whose value also changed has 0x02 | 0x04 = 0x06.
static const FFUInt64 FF_EVENT_FLAG_DISPLAY_NAME = 0x02;
static const FFUInt64 FF_EVENT_FLAG_VALUE = 0x04;

// Returned by code 0: two 4-byte versions, 4 ID bytes at 8 and 16 name bytes at 12, with the type
// at 28 for 32 bytes in all.
struct PluginInfoStruct
{
	FFUInt32 APIMajorVersion;
	FFUInt32 APIMinorVersion;
	char PluginUniqueID[4];
	char PluginName[16];
	FFUInt32 PluginType;
};

// Returned by code 13; pointers sit on 8-byte boundaries, so 4 bytes of padding follow
// FreeFrameExtendedDataSize (24 to 28) before the block pointer at 32.
struct PluginExtendedInfoStruct
{
	FFUInt32 PluginMajorVersion;
	FFUInt32 PluginMinorVersion;
	const char* Description;
	const char* About;
	FFUInt32 FreeFrameExtendedDataSize;
	void* FreeFrameExtendedDataBlock;
};

// Input to code 8; since FFMixed is 8-aligned, 4 bytes of padding follow ParameterNumber and the
// value starts at offset 8.
struct SetParameterStruct
{
	FFUInt32 ParameterNumber;
	FFMixed NewParameterValue;
};

struct FFGLViewportStruct
{
	FFUInt32 x;
	FFUInt32 y;
	FFUInt32 width;
	FFUInt32 height;
};

// Five 32-bit fields, 20 bytes with no padding; Handle is a GL texture name.
struct FFGLTextureStruct
{
	FFUInt32 Width;
	FFUInt32 Height;
	FFUInt32 HardwareWidth;
	FFUInt32 HardwareHeight;
	FFUInt32 Handle;
};

// Input to code 17: an array of numInputTextures texture pointers plus the host's framebuffer
// name; 4 bytes of padding before the pointer and 4 at the tail make 24 bytes.
struct ProcessOpenGLStruct
{
	FFUInt32 numInputTextures;
	FFGLTextureStruct** inputTextures;
	FFUInt32 HostFBO;
};

struct SetBeatinfoStruct
{
	float bpm;
	float barPhase;
};

struct SetHostinfoStruct
{
	const char* name;
	const char* version;
};

// Filled by code 41; the dispatch writes 0 to 1 for a parameter it does not know.
struct RangeStruct
{
	float min;
	float max;
};

// Floats need only 4-byte alignment, so range starts right after the number, at 4, for 12 bytes.
struct GetRangeStruct
{
	FFUInt32 parameterNumber;
	RangeStruct range;
};

struct GetParameterElementNameStruct
{
	FFUInt32 ParameterNumber;
	FFUInt32 ElementNumber;
};

struct GetParameterElementValueStruct
{
	FFUInt32 ParameterNumber;
	FFUInt32 ElementNumber;
};

struct SetParameterElementValueStruct
{
	FFUInt32 ParameterNumber;
	FFUInt32 ElementNumber;
	FFMixed NewParameterValue;
};

// Code 42 zeroes width and height here and fails, so no thumbnail is given.
struct GetThumbnailStruct
{
	FFUInt32 width;
	FFUInt32 height;
	void* rgbaPixelBuffer;
};

struct GetFileParameterExtensionStruct
{
	FFUInt32 ParameterNumber;
	FFUInt32 ExtensionNumber;
};

// eventFlags is 8-aligned, so it starts at 8 after 4 bytes of padding, for 16 bytes.
struct ParamEventStruct
{
	FFUInt32 ParameterNumber;
	FFUInt64 eventFlags;
};

struct GetParamEventsStruct
{
	FFUInt32 numEvents;
	ParamEventStruct* events;
};

struct GetSeparatorElementIndexStruct
{
	FFUInt32 ParameterNumber;
	FFUInt32 SeparatorIndex;
};

// A host-owned text buffer; maxToWrite is the byte count snprintf may use, terminator included.
struct StringBufferStruct
{
	char* address;
	FFUInt32 maxToWrite;
};

struct GetStringStruct
{
	FFUInt32 parameterNumber;
	StringBufferStruct buffer;
};

// Compile-time checks on size and field offset, so a reordered or retyped field fails the build
// instead of moving a byte the host reads; the numbers assume 8-byte pointers.
#define FFGL_PIN(type, size) static_assert(sizeof(type) == (size), #type " must be " #size " bytes")
#define FFGL_AT(type, field, off) static_assert(offsetof(type, field) == (off), #type "::" #field " offset")
FFGL_PIN(FFMixed, 8);
// This alignment is what forces the padding ahead of every FFMixed field in the records above.
static_assert(alignof(FFMixed) == 8, "FFMixed is 8-aligned");
FFGL_PIN(PluginInfoStruct, 32);
FFGL_AT(PluginInfoStruct, PluginUniqueID, 8);
FFGL_AT(PluginInfoStruct, PluginName, 12);
FFGL_AT(PluginInfoStruct, PluginType, 28);
FFGL_PIN(PluginExtendedInfoStruct, 40);
FFGL_AT(PluginExtendedInfoStruct, Description, 8);
FFGL_AT(PluginExtendedInfoStruct, About, 16);
FFGL_AT(PluginExtendedInfoStruct, FreeFrameExtendedDataSize, 24);
FFGL_AT(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock, 32);
FFGL_PIN(SetParameterStruct, 16);
FFGL_AT(SetParameterStruct, NewParameterValue, 8);
FFGL_PIN(FFGLViewportStruct, 16);
FFGL_PIN(FFGLTextureStruct, 20);
FFGL_AT(FFGLTextureStruct, Handle, 16);
FFGL_PIN(ProcessOpenGLStruct, 24);
FFGL_AT(ProcessOpenGLStruct, inputTextures, 8);
FFGL_AT(ProcessOpenGLStruct, HostFBO, 16);
FFGL_PIN(SetBeatinfoStruct, 8);
FFGL_PIN(SetHostinfoStruct, 16);
FFGL_PIN(RangeStruct, 8);
FFGL_PIN(GetRangeStruct, 12);
FFGL_AT(GetRangeStruct, range, 4);
FFGL_PIN(GetParameterElementNameStruct, 8);
FFGL_PIN(GetParameterElementValueStruct, 8);
FFGL_PIN(SetParameterElementValueStruct, 16);
FFGL_AT(SetParameterElementValueStruct, NewParameterValue, 8);
FFGL_PIN(GetThumbnailStruct, 16);
FFGL_AT(GetThumbnailStruct, rgbaPixelBuffer, 8);
FFGL_PIN(GetFileParameterExtensionStruct, 8);
FFGL_PIN(ParamEventStruct, 16);
FFGL_AT(ParamEventStruct, eventFlags, 8);
FFGL_PIN(GetParamEventsStruct, 16);
FFGL_AT(GetParamEventsStruct, events, 8);
FFGL_PIN(GetSeparatorElementIndexStruct, 8);
FFGL_PIN(StringBufferStruct, 16);
FFGL_AT(StringBufferStruct, maxToWrite, 8);
FFGL_PIN(GetStringStruct, 24);
FFGL_AT(GetStringStruct, buffer, 8);
#undef FFGL_PIN
#undef FFGL_AT

// The exported entry points.
#if defined( _WIN32 )
#define FFGL_EXPORT extern "C" __declspec( dllexport )
// Windows exports use __stdcall; elsewhere FFGL_CALL is empty and the default convention applies.
#define FFGL_CALL __stdcall
#else
// Default visibility keeps the entry points exported even when the rest of the library is built
// hidden.
#define FFGL_EXPORT extern "C" __attribute__( ( visibility( "default" ) ) )
#define FFGL_CALL
#endif

// The host's logging function, kept by StoreLogCallback.
typedef void ( *PFNLog )( char* text );
// The shape of plugMain; Dispatch takes the same three arguments.
typedef FFMixed ( FFGL_CALL* FF_Main_FuncPtr )( FFUInt32 functionCode, FFMixed inputValue, FFInstanceID instanceID );
typedef void ( FFGL_CALL* FF_SetLogCallback_FuncPtr )( PFNLog callback );
