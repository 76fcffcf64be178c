// A loaded FFGL plugin as a host holds it: the shared library, its two entry points and
// one typed call per function code a host sends. Every call goes through plugMain exactly
// as a host would make it (the 8-byte FFMixed zeroed first, floats as raw bits), so tests
// built on it see what a real host sees.
#pragma once

#include "ffgl/FFGL.h"
#include "ffgl/FFGLMixed.h"

#include <string>

namespace host
{
class InputTexture;
class OutputTarget;

class PluginLibrary
{
public:
	PluginLibrary() = default;
	~PluginLibrary();
	PluginLibrary( const PluginLibrary& ) = delete;
	PluginLibrary& operator=( const PluginLibrary& ) = delete;
	PluginLibrary( PluginLibrary&& other ) noexcept;
	PluginLibrary& operator=( PluginLibrary&& other ) noexcept;

	// Loads the library and resolves plugMain (required) and SetLogCallback (optional).
	// Answers false with the loader's reason in *error; the object then stays unloaded.
	bool Load( const std::string& path, std::string* error );
	// Unloads without sending any code: send code 2 first when the plugin was used.
	void Unload();
	bool IsLoaded() const { return main_ != nullptr; }
	const std::string& Path() const { return path_; }
	bool HasLogCallbackEntry() const { return setLogCallback_ != nullptr; }

	// The raw entry point. Answers FF_FAIL when nothing is loaded.
	FFMixed Call( FFUInt32 code, FFMixed input, FFInstanceID instance ) const;
	FFMixed CallUInt( FFUInt32 code, FFUInt32 value, FFInstanceID instance = nullptr ) const;
	FFMixed CallPointer( FFUInt32 code, const void* pointer, FFInstanceID instance = nullptr ) const;
	// Answers false when the plugin does not export SetLogCallback.
	bool SetLogCallback( PFNLog callback ) const;

	// Library-wide queries. Pointer answers are null when the plugin answers null or FF_FAIL.
	const PluginInfoStruct* GetInfo() const;                 // 0
	FFResult Deinitialise() const;                           // 2
	FFUInt32 GetNumParameters() const;                       // 4
	const char* GetParameterName( FFUInt32 index ) const;    // 5
	FFMixed GetParameterDefault( FFUInt32 index ) const;     // 6: float bits or text pointer
	FFUInt32 GetPluginCaps( FFUInt32 capability ) const;     // 10
	const PluginExtendedInfoStruct* GetExtendedInfo() const; // 13
	FFUInt32 GetParameterType( FFUInt32 index ) const;       // 15
	FFUInt32 GetParameterUsage( FFUInt32 index ) const;      // 32
	const char* GetShortName() const;                        // 33
	FFResult Initialise() const;                             // 34
	FFResult GetParameterGroup( FFUInt32 index, char* buffer, FFUInt32 maxToWrite ) const; // 50

	// Answered by the instance's table when one is given, else by the prototype's.
	FFUInt32 GetNumParameterElements( FFUInt32 index, FFInstanceID instance = nullptr ) const;                       // 31
	const char* GetParameterElementName( FFUInt32 index, FFUInt32 element, FFInstanceID instance = nullptr ) const; // 35
	FFMixed GetParameterElementValue( FFUInt32 index, FFUInt32 element, FFInstanceID instance = nullptr ) const;    // 36
	FFResult GetParameterRange( FFUInt32 index, RangeStruct* range, FFInstanceID instance = nullptr ) const;        // 41
	FFUInt32 GetParameterVisibility( FFUInt32 index, FFInstanceID instance = nullptr ) const;                       // 45
	FFResult GetParameterDisplayName( FFInstanceID instance, FFUInt32 index, char* buffer, FFUInt32 maxToWrite ) const; // 51

	// Per instance. The GL codes (17, 18, 19) need the host's context current.
	FFInstanceID InstantiateGL( const FFGLViewportStruct& viewport ) const; // 18: null on FF_FAIL
	FFResult DeinstantiateGL( FFInstanceID instance ) const;               // 19
	const char* GetParameterDisplay( FFInstanceID instance, FFUInt32 index ) const;      // 7
	FFResult SetFloatParameter( FFInstanceID instance, FFUInt32 index, float value ) const; // 8
	FFMixed GetParameter( FFInstanceID instance, FFUInt32 index ) const;                  // 9: raw answer
	float GetFloatParameter( FFInstanceID instance, FFUInt32 index ) const;               // 9
	FFUInt32 GetInputStatus( FFInstanceID instance, FFUInt32 input ) const;               // 16
	FFResult ProcessOpenGL( FFInstanceID instance, const ProcessOpenGLStruct& frame ) const; // 17
	FFResult SetTime( FFInstanceID instance, double seconds ) const;                      // 20
	FFResult Connect( FFInstanceID instance ) const;                                      // 21
	FFResult Disconnect( FFInstanceID instance ) const;                                   // 22
	FFResult Resize( FFInstanceID instance, const FFGLViewportStruct& viewport ) const;   // 23
	FFResult SetBeatInfo( FFInstanceID instance, float bpm, float barPhase ) const;       // 38
	FFResult SetHostInfo( FFInstanceID instance, const char* name, const char* version ) const; // 39
	FFResult SetSampleRate( FFInstanceID instance, FFUInt32 rate ) const;                 // 40
	FFResult GetParameterEvents( FFInstanceID instance, GetParamEventsStruct* events ) const; // 46

	// One frame as a host sends it: binds the target's framebuffer, sets the viewport to
	// it, names the framebuffer in HostFBO and sends code 17. A null input sends no input
	// texture at all (numInputTextures 0).
	FFResult Process( FFInstanceID instance, const InputTexture* input, OutputTarget& output ) const;
	FFResult Process( FFInstanceID instance, OutputTarget& output ) const;

private:
	void* handle_ = nullptr;
	FF_Main_FuncPtr main_ = nullptr;
	FF_SetLogCallback_FuncPtr setLogCallback_ = nullptr;
	std::string path_;
};
} // namespace host
