// ffhost: the headless host on the command line.
//   ffhost params [plugin]   identity, capabilities and parameter table as a host sees them
//   ffhost render [options] [plugin]   the built-in demo through the plugin, as PNG frames
// The plugin defaults to the one built next to this tool.
#include "host/DemoInput.h"
#include "host/HeadlessGLContext.h"
#include "host/HostGLEntryPoints.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"
#include "host/PngWriter.h"

#include <GL/glew.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;

// One row of kSubcommands: main compares argv[1] with name and calls run with only the arguments
// after the command, while Usage prints name, arguments and summary.
struct Subcommand
{
	const char* name;
	const char* arguments;
	const char* summary;
	int ( *run )( int argc, char** argv );
};

// Fixed-size, possibly unterminated record fields are copied out with their bound.
std::string FieldText( const char* field, size_t size )
{
	// Counting stops at the first NUL or at size, whichever comes first, so a field filled to its
	// bound without a terminator is never read past its end. A 16-byte field holding "Blocks" and
	// NULs gives "Blocks"; 16 non-NUL bytes give all 16.
	size_t length = 0;
	while( length < size && field[ length ] != '\0' )
		++length;
	return std::string( field, length );
}

// Any value not listed, FF_FAIL included, gives "unknown"; PrintParameters prints NumberText
// beside it so the raw answer still shows.
const char* TypeName( FFUInt32 type )
{
	switch( type )
	{
	case FF_TYPE_BOOLEAN: return "boolean";
	case FF_TYPE_EVENT: return "event";
	case FF_TYPE_RED: return "red";
	case FF_TYPE_GREEN: return "green";
	case FF_TYPE_BLUE: return "blue";
	case FF_TYPE_XPOS: return "x position";
	case FF_TYPE_YPOS: return "y position";
	case FF_TYPE_STANDARD: return "standard";
	case FF_TYPE_OPTION: return "option";
	case FF_TYPE_BUFFER: return "buffer";
	case FF_TYPE_INTEGER: return "integer";
	case FF_TYPE_FILE: return "file";
	case FF_TYPE_TEXT: return "text";
	case FF_TYPE_HUE: return "hue";
	case FF_TYPE_SATURATION: return "saturation";
	case FF_TYPE_BRIGHTNESS: return "brightness";
	case FF_TYPE_ALPHA: return "alpha";
	default: return "unknown";
	}
}

const char* PluginTypeName( FFUInt32 type )
{
	switch( type )
	{
	case FF_EFFECT: return "effect";
	case FF_SOURCE: return "source";
	case FF_MIXER: return "mixer";
	default: return "unknown";
	}
}

// Text and file parameters answer their default as a pointer to a string rather than float bits in
// UIntValue, so PrintParameters uses this to choose how to read the FFMixed.
bool IsTextType( FFUInt32 type )
{
	return type == FF_TYPE_TEXT || type == FF_TYPE_FILE;
}

// FF_FAIL is printed by name so that a failed query is not read as a very large count or value.
std::string NumberText( FFUInt32 answer )
{
	return answer == FF_FAIL ? std::string( "FF_FAIL" ) : std::to_string( answer );
}

// A null pointer prints as an unquoted (null), which keeps an absent string apart from an empty
// one, shown as "".
std::string Quoted( const char* text )
{
	return text ? "\"" + std::string( text ) + "\"" : std::string( "(null)" );
}

// An instance exists only in a GL context, and display names are answered per instance:
// a host reads them from the instance it made.
class ScratchInstance
{
public:
	// Failures are recorded in problem_ instead of thrown: when the context or the instance cannot
	// be made, Id() stays null and callers test it before using the instance. The 160x90 viewport
	// only needs to exist, because the instance is used just to read display names.
	explicit ScratchInstance( const host::PluginLibrary& plugin )
		: plugin_( plugin )
	{
		std::string error;
		if( !context_.Create( &error ) )
		{
			problem_ = "no GL context: " + error;
			return;
		}
		const FFGLViewportStruct viewport = { 0, 0, 160, 90 };
		instance_ = plugin_.InstantiateGL( viewport );
		if( !instance_ )
			problem_ = "code 18 (instantiate GL) failed";
	}
	// Runs before the members are destroyed, so the instance is released while context_ is still
	// alive.
	~ScratchInstance()
	{
		if( instance_ )
			plugin_.DeinstantiateGL( instance_ );
	}
	ScratchInstance( const ScratchInstance& ) = delete;
	ScratchInstance& operator=( const ScratchInstance& ) = delete;

	FFInstanceID Id() const { return instance_; }
	const std::string& Problem() const { return problem_; }

private:
	// Held by reference: the PluginLibrary must outlive this object.
	const host::PluginLibrary& plugin_;
	// Declared before instance_ and created first in the constructor, since an instance exists
	// only in a current GL context.
	host::HeadlessGLContext context_;
	FFInstanceID instance_ = nullptr;
	std::string problem_;
};

// Each record may be missing; a missing one prints a line naming the code that answered nothing,
// and the remaining lines are still printed.
void PrintIdentity( const host::PluginLibrary& plugin )
{
	std::printf( "Plugin        %s\n", plugin.Path().c_str() );
	const PluginInfoStruct* info = plugin.GetInfo();
	if( !info )
		std::printf( "Information   code 0 answered no record\n" );
	else
	{
		std::printf( "Name          \"%s\"\n", FieldText( info->PluginName, sizeof( info->PluginName ) ).c_str() );
		std::printf( "Unique ID     \"%s\"\n", FieldText( info->PluginUniqueID, sizeof( info->PluginUniqueID ) ).c_str() );
		std::printf( "API version   %u.%u\n", info->APIMajorVersion, info->APIMinorVersion );
		std::printf( "Type          %s (%u)\n", PluginTypeName( info->PluginType ), info->PluginType );
	}
	const PluginExtendedInfoStruct* extended = plugin.GetExtendedInfo();
	if( !extended )
		std::printf( "Extended      code 13 answered no record\n" );
	else
	{
		std::printf( "Version       %u.%u\n", extended->PluginMajorVersion, extended->PluginMinorVersion );
		std::printf( "Description   %s\n", Quoted( extended->Description ).c_str() );
		std::printf( "About         %s\n", Quoted( extended->About ).c_str() );
		std::printf( "Extended data %u bytes\n", extended->FreeFrameExtendedDataSize );
	}
	std::printf( "Log callback  %s\n", plugin.HasLogCallbackEntry() ? "exported" : "not exported" );
}

// Each capability is asked through code 10 and its answer is printed as it stands, with FF_FAIL
// spelled out.
void PrintCapabilities( const host::PluginLibrary& plugin )
{
	struct Capability
	{
		FFUInt32 number;
		const char* name;
	};
	const Capability capabilities[] = {
		{ FF_CAP_SET_TIME, "set time" },
		{ FF_CAP_MINIMUM_INPUT_FRAMES, "minimum input frames" },
		{ FF_CAP_MAXIMUM_INPUT_FRAMES, "maximum input frames" },
		{ FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, "top-left texture orientation" },
	};
	std::printf( "\nCapabilities (code 10)\n" );
	for( const Capability& capability : capabilities )
		std::printf( "  %-30s %s\n", capability.name, NumberText( plugin.GetPluginCaps( capability.number ) ).c_str() );
}

// Every column comes from a per-plugin query except the display name, which needs an instance;
// without one the column shows "-" and the reason is printed once above the table.
void PrintParameters( const host::PluginLibrary& plugin, const ScratchInstance& instance )
{
	const FFUInt32 count = plugin.GetNumParameters();
	if( count == FF_FAIL )
	{
		std::printf( "\nParameters: code 4 failed\n" );
		return;
	}
	std::printf( "\nParameters (%u)\n", count );
	if( !instance.Id() )
		std::printf( "  display names need an instance: %s\n", instance.Problem().c_str() );
	std::printf( "  %-3s %-16s %-16s %-13s %-10s %s\n", "#", "name", "display name", "type", "default", "range" );
	for( FFUInt32 index = 0; index < count; ++index )
	{
		const char* name = plugin.GetParameterName( index );
		// The plugin is given the whole 64-byte buffer, and the last byte is then forced to NUL in
		// case it filled the buffer without a terminator.
		char displayName[ 64 ] = "-";
		if( instance.Id() && plugin.GetParameterDisplayName( instance.Id(), index, displayName, sizeof( displayName ) ) != FF_SUCCESS )
			std::snprintf( displayName, sizeof( displayName ), "(failed)" );
		displayName[ sizeof( displayName ) - 1 ] = '\0';

		const FFUInt32 type = plugin.GetParameterType( index );
		char typeText[ 32 ];
		std::snprintf( typeText, sizeof( typeText ), "%s (%s)", TypeName( type ), NumberText( type ).c_str() );

		// For text types the answer is a pointer, checked with IsFail before it is dereferenced;
		// for the others UIntValue holds a float's bits, which BitsToFloat reinterprets.
		const FFMixed defaultAnswer = plugin.GetParameterDefault( index );
		char defaultText[ 64 ];
		if( IsTextType( type ) )
			std::snprintf( defaultText, sizeof( defaultText ), "%s",
				Quoted( host::IsFail( defaultAnswer ) ? nullptr : static_cast< const char* >( defaultAnswer.PointerValue ) ).c_str() );
		else
			std::snprintf( defaultText, sizeof( defaultText ), "%g", double( host::BitsToFloat( defaultAnswer.UIntValue ) ) );

		// Zeroed, and printed only when code 5 answers FF_SUCCESS; otherwise the column shows "-".
		RangeStruct range = {};
		char rangeText[ 64 ] = "-";
		if( plugin.GetParameterRange( index, &range ) == FF_SUCCESS )
			std::snprintf( rangeText, sizeof( rangeText ), "%g .. %g", double( range.min ), double( range.max ) );

		std::printf( "  %-3u %-16s %-16s %-13s %-10s %s\n", index, name ? name : "(null)", displayName, typeText, defaultText, rangeText );

		// Only option parameters list their elements. The loop also tests for FF_FAIL, so a failed
		// count prints one line instead of iterating up to FF_FAIL.
		if( type == FF_TYPE_OPTION )
		{
			const FFUInt32 elements = plugin.GetNumParameterElements( index );
			if( elements == FF_FAIL )
				std::printf( "        code 31 failed\n" );
			for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
			{
				const FFMixed value = plugin.GetParameterElementValue( index, element );
				std::printf( "        option %g = %s\n", double( host::BitsToFloat( value.UIntValue ) ),
					Quoted( plugin.GetParameterElementName( index, element ) ).c_str() );
			}
		}
	}
}

// argv starts after "params": its first entry, if any, is the plugin path, and any further
// arguments are ignored.
int RunParams( int argc, char** argv )
{
	const std::string path = argc > 0 ? argv[ 0 ] : kDefaultPluginPath;
	host::PluginLibrary plugin;
	std::string error;
	if( !plugin.Load( path, &error ) )
	{
		std::fprintf( stderr, "ffhost: %s\n", error.c_str() );
		return 1;
	}
	PrintIdentity( plugin );
	PrintCapabilities( plugin );
	{
		// The inner scope destroys the instance and its context before Deinitialise is called on
		// the plugin.
		ScratchInstance instance( plugin );
		PrintParameters( plugin, instance );
	}
	plugin.Deinitialise();
	return 0;
}

// ---------------------------------------------------------------------------------------
// render: the built-in demo through the plugin, frame by frame, as a host would drive it.

const char* const kRenderArguments =
	"[--out DIR] [--frames N] [--size WxH] [--motion glide|throw] [--speed S] [--param Name=value ...] [--keep-alpha] [plugin]";
// Upper bound on each side for --size, enforced by ParseSize through ParseInt.
const int kLargestSide = 16384;
// Upper bound for --frames; ParseRenderOptions accepts 1 to this value.
const int kMostFrames = 100000;

// Defaults match the ones RenderUsage prints; ParseRenderOptions overwrites only the fields that
// were given.
struct RenderOptions
{
	std::string outputFolder = "out/demo";
	int frames = 48;
	int width = 960;
	int height = 540;
	float speed = 1.0f;
	host::DemoMotion motion = host::DemoMotion::kGlide;
	std::vector< std::string > settings; // "Name=value", in the order given
	std::string pluginPath = kDefaultPluginPath;
	// Off: the PNGs show the output over black, as a host shows a layer over an empty
	// composition (the gaps between blocks are transparent and would show the viewer's
	// backdrop instead).
	bool keepAlpha = false;
	bool help = false;
};

// Parameter values that show the demo better than the plugin's defaults, applied before the
// command line's own --param settings (which win), each announced with its reason.
struct DemoSetting
{
	std::string setting;
	std::string reason;
};

std::vector< DemoSetting > DemoSettings( const RenderOptions& options )
{
	std::vector< DemoSetting > settings;
	// "Cell" counts pixels of a 1080-line frame, so the default's 12 shrinks to 6 pixels at
	// the demo's 540 lines, where the board reads as a fine texture rather than blocks. Scale
	// it so the demo shows the cell the default gives a 1080-line output.
	const float kDefaultCell = 12.0f;
	const float wanted = kDefaultCell * 1080.0f / static_cast< float >( options.height );
	const float cell = std::min( 30.0f, std::max( 3.0f, wanted ) );
	if( std::fabs( cell - kDefaultCell ) > 0.05f )
	{
		char setting[ 32 ];
		std::snprintf( setting, sizeof( setting ), "Cell=%.1f", double( cell ) );
		settings.push_back( { setting, std::string( "cells as large on screen as the default's on a 1080-line frame" ) +
			( cell != wanted ? ", as near as the range 3..30 allows" : "" ) } );
	}
	return settings;
}

// Empty text, trailing characters ("12abc"), overflow reported through errno, and values outside
// lowest..highest all fail and leave *value untouched. The bounds callers pass fit in an int, so
// the cast keeps the number.
bool ParseInt( const std::string& text, long lowest, long highest, int* value )
{
	if( text.empty() )
		return false;
	char* end = nullptr;
	errno = 0;
	const long parsed = std::strtol( text.c_str(), &end, 10 );
	if( errno != 0 || *end != '\0' || parsed < lowest || parsed > highest )
		return false;
	*value = static_cast< int >( parsed );
	return true;
}

// The bounds test is written negated so that a parsed "nan" fails as well, because every
// comparison with NaN is false.
bool ParseSpeed( const std::string& text, float* speed )
{
	if( text.empty() )
		return false;
	char* end = nullptr;
	errno = 0;
	const double parsed = std::strtod( text.c_str(), &end );
	if( errno != 0 || *end != '\0' || !( parsed >= host::kDemoSlowestSpeed && parsed <= host::kDemoFastestSpeed ) )
		return false;
	*speed = static_cast< float >( parsed );
	return true;
}

// Splits at the first x or X. "960x540" gives 960 and 540; "x540" fails on the empty width, and
// "960x540x2" fails because "540x2" is not a whole number.
bool ParseSize( const std::string& text, int* width, int* height )
{
	const size_t cross = text.find_first_of( "xX" );
	return cross != std::string::npos && ParseInt( text.substr( 0, cross ), 1, kLargestSide, width ) &&
		ParseInt( text.substr( cross + 1 ), 1, kLargestSide, height );
}

// -h/--help and --keep-alpha take no value and are tested before isOption, so they never consume
// the next argument. Every other "--name" takes its value after "=" or from the next argument,
// even when that argument looks like an option. --param values are only collected here and are
// checked against the plugin later, in ApplySetting. The first error returns at once.
bool ParseRenderOptions( int argc, char** argv, RenderOptions* options, std::string* error )
{
	bool pluginGiven = false;
	for( int i = 0; i < argc; ++i )
	{
		std::string argument = argv[ i ];
		std::string value;
		// Needs more than two characters, so "--" on its own, like any argument without the
		// prefix, is taken as the plugin path.
		const bool isOption = argument.size() > 2 && argument.compare( 0, 2, "--" ) == 0;
		if( argument == "-h" || argument == "--help" )
		{
			options->help = true;
			continue;
		}
		if( argument == "--keep-alpha" )
		{
			options->keepAlpha = true;
			continue;
		}
		if( isOption )
		{
			// Both "--out DIR" and "--out=DIR".
			const size_t equals = argument.find( '=' );
			if( equals != std::string::npos )
			{
				value = argument.substr( equals + 1 );
				argument.erase( equals );
			}
			else if( i + 1 < argc )
				value = argv[ ++i ];
			else
			{
				*error = argument + " needs a value";
				return false;
			}
		}
		if( argument == "--out" )
		{
			if( value.empty() )
			{
				*error = "--out needs a folder";
				return false;
			}
			options->outputFolder = value;
		}
		else if( argument == "--frames" )
		{
			if( !ParseInt( value, 1, kMostFrames, &options->frames ) )
			{
				*error = "--frames wants a whole number from 1 to " + std::to_string( kMostFrames ) + ", got \"" + value + "\"";
				return false;
			}
		}
		else if( argument == "--size" )
		{
			if( !ParseSize( value, &options->width, &options->height ) )
			{
				*error = "--size wants WxH, each side 1 to " + std::to_string( kLargestSide ) + ", got \"" + value + "\"";
				return false;
			}
		}
		else if( argument == "--motion" )
		{
			if( value == "glide" )
				options->motion = host::DemoMotion::kGlide;
			else if( value == "throw" )
				options->motion = host::DemoMotion::kThrow;
			else
			{
				*error = "--motion wants glide or throw, got \"" + value + "\"";
				return false;
			}
		}
		else if( argument == "--speed" )
		{
			if( !ParseSpeed( value, &options->speed ) )
			{
				char range[ 64 ];
				std::snprintf( range, sizeof( range ), "%g to %g", double( host::kDemoSlowestSpeed ), double( host::kDemoFastestSpeed ) );
				*error = "--speed wants a number from " + std::string( range ) + ", got \"" + value + "\"";
				return false;
			}
		}
		else if( argument == "--param" )
			options->settings.push_back( value );
		else if( isOption )
		{
			*error = "unknown option " + argument;
			return false;
		}
		else if( pluginGiven )
		{
			*error = "more than one plugin given (" + options->pluginPath + ", " + argument + ")";
			return false;
		}
		else
		{
			options->pluginPath = argument;
			pluginGiven = true;
		}
	}
	return true;
}

// The two %s are filled with kRenderArguments and the default plugin path.
void RenderUsage( FILE* stream )
{
	std::fprintf( stream,
		"usage: ffhost render %s\n"
		"  Renders the built-in demo (a dancer on a dim stage, 30 frames a second) through the\n"
		"  plugin and writes frame_000.png, frame_001.png ... into the folder.\n"
		"  --out DIR             output folder, created if missing (default out/demo)\n"
		"  --frames N            number of frames (default 48)\n"
		"  --size WxH            output and input size (default 960x540)\n"
		"  --motion glide|throw  how the dancer moves: glides and sways (default), or also jumps\n"
		"                        and throws an arm, fast enough to break debris off its body\n"
		"  --speed S             the dancer S times as fast (default 1; 6 is a quick performer)\n"
		"  --param Name=value    set a parameter by the name `ffhost params` lists; an option\n"
		"                        takes its index or an element's name (Palette=Cyan); repeatable\n"
		"  --keep-alpha          write the plugin's alpha into the PNGs instead of showing the\n"
		"                        output over black\n"
		"  plugin                the plugin to load (default %s)\n",
		kRenderArguments, kDefaultPluginPath );
}

// Parameter and element names match whatever their case, and a space stands for "_", so
// both "Volume_3D" and "volume 3d" name the same parameter.
bool SameName( const std::string& a, const std::string& b )
{
	// Lengths are compared first because fold maps each character to exactly one character. Only
	// ASCII A-Z is lowered.
	if( a.size() != b.size() )
		return false;
	for( size_t i = 0; i < a.size(); ++i )
	{
		auto fold = []( char c ) {
			if( c == ' ' )
				return '_';
			return ( c >= 'A' && c <= 'Z' ) ? static_cast< char >( c - 'A' + 'a' ) : c;
		};
		if( fold( a[ i ] ) != fold( b[ i ] ) )
			return false;
	}
	return true;
}

// A number is taken as it stands (out-of-range values included: the plugin must cope with
// whatever a host sends); an option parameter also takes the name of one of its elements.
bool ParameterValue( const host::PluginLibrary& plugin, FFInstanceID instance, FFUInt32 index, const std::string& text,
	float* value, std::string* error )
{
	// strtof must consume the whole text: "0.5" becomes 0.5, while "Cyan" stops at its first
	// character and falls through to the element names. The empty-text test is needed because
	// strtof leaves end on the terminator for "".
	char* end = nullptr;
	const float number = std::strtof( text.c_str(), &end );
	if( !text.empty() && *end == '\0' )
	{
		*value = number;
		return true;
	}
	// Elements are queried with the instance, and the first element whose name matches supplies
	// its value, read back from float bits.
	if( plugin.GetParameterType( index ) == FF_TYPE_OPTION )
	{
		const FFUInt32 elements = plugin.GetNumParameterElements( index, instance );
		for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
		{
			const char* name = plugin.GetParameterElementName( index, element, instance );
			if( name && SameName( FieldText( name, 256 ), text ) )
			{
				*value = host::BitsToFloat( plugin.GetParameterElementValue( index, element, instance ).UIntValue );
				return true;
			}
		}
	}
	*error = "\"" + text + "\" is not a number" + ( plugin.GetParameterType( index ) == FF_TYPE_OPTION ? " nor an option name" : "" );
	return false;
}

// Applies one "Name=value" through code 8 and answers the plugin's own display of the
// result (code 7), e.g. "Palette = Cyan".
bool ApplySetting( const host::PluginLibrary& plugin, FFInstanceID instance, const std::string& setting, std::string* applied,
	std::string* error )
{
	// equals == 0 rejects "=value", which has no name. Only the first '=' splits the setting, so
	// "Name=a=b" gives the value "a=b".
	const size_t equals = setting.find( '=' );
	if( equals == std::string::npos || equals == 0 )
	{
		*error = "--param wants Name=value, got \"" + setting + "\"";
		return false;
	}
	const std::string name = setting.substr( 0, equals );
	const FFUInt32 count = plugin.GetNumParameters();
	// Only the first parameter whose name matches is set; the count test keeps a failed code 4
	// from being used as a loop bound.
	for( FFUInt32 index = 0; count != FF_FAIL && index < count; ++index )
	{
		const char* candidate = plugin.GetParameterName( index );
		if( !candidate || !SameName( FieldText( candidate, 256 ), name ) )
			continue;
		float value = 0.0f;
		if( !ParameterValue( plugin, instance, index, setting.substr( equals + 1 ), &value, error ) )
		{
			*error = name + ": " + *error;
			return false;
		}
		if( plugin.SetFloatParameter( instance, index, value ) != FF_SUCCESS )
		{
			*error = name + ": code 8 (set parameter) failed";
			return false;
		}
		// Falls back to the text the user gave when code 7 answers null.
		const char* display = plugin.GetParameterDisplay( instance, index );
		*applied = FieldText( candidate, 256 ) + " = " + ( display ? FieldText( display, 256 ) : setting.substr( equals + 1 ) );
		// For an option, the name of every element whose value equals the one sent exactly is
		// appended, e.g. "Palette = ... (Cyan)".
		if( plugin.GetParameterType( index ) == FF_TYPE_OPTION )
		{
			const FFUInt32 elements = plugin.GetNumParameterElements( index, instance );
			for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
			{
				const char* elementName = plugin.GetParameterElementName( index, element, instance );
				if( elementName && host::BitsToFloat( plugin.GetParameterElementValue( index, element, instance ).UIntValue ) == value )
					*applied += " (" + FieldText( elementName, 256 ) + ")";
			}
		}
		return true;
	}
	*error = "no parameter named \"" + name + "\" (ffhost params lists them)";
	return false;
}

// Uses the same name matching as ApplySetting, so a demo setting is skipped exactly when
// ApplySetting would not find its parameter.
bool HasParameter( const host::PluginLibrary& plugin, const std::string& name )
{
	const FFUInt32 count = plugin.GetNumParameters();
	for( FFUInt32 index = 0; count != FF_FAIL && index < count; ++index )
	{
		const char* candidate = plugin.GetParameterName( index );
		if( candidate && SameName( FieldText( candidate, 256 ), name ) )
			return true;
	}
	return false;
}

// Demo settings go first and user settings after, in the order given, so a name the user repeats
// is set each time and keeps the last value. A demo setting whose name the user also gives is not
// applied at all, so its line is never printed. `applied` is overwritten by each successful
// ApplySetting before it is printed.
bool ApplySettings( const host::PluginLibrary& plugin, FFInstanceID instance, const RenderOptions& options, std::string* error )
{
	std::string applied;
	for( const DemoSetting& demo : DemoSettings( options ) )
	{
		const std::string name = demo.setting.substr( 0, demo.setting.find( '=' ) );
		bool overridden = false;
		for( const std::string& setting : options.settings )
			overridden = overridden || SameName( setting.substr( 0, setting.find( '=' ) ), name );
		// The demo's settings are for the block-relief effect; another plugin (the test
		// effects) renders the demo without them.
		if( overridden || !HasParameter( plugin, name ) )
			continue;
		if( !ApplySetting( plugin, instance, demo.setting, &applied, error ) )
			return false;
		std::printf( "Demo setting  %s (%s)\n", applied.c_str(), demo.reason.c_str() );
	}
	for( const std::string& setting : options.settings )
	{
		if( !ApplySetting( plugin, instance, setting, &applied, error ) )
			return false;
		std::printf( "Parameter     %s\n", applied.c_str() );
	}
	return true;
}

// What the frames showed, for the closing line.
struct RenderTally
{
	// Sum of the time spent in Process over all frames, in seconds.
	double pluginSeconds = 0.0;
	// Pixel counts over all frames together, not per frame.
	unsigned long long pixels = 0;
	unsigned long long coveredPixels = 0;
	unsigned long long invalidPixels = 0;
};

// Pixels are four bytes each, with alpha last. A pixel is covered when alpha > 0, and invalid when
// any colour channel exceeds alpha, which premultiplied colour cannot do: (200, 10, 10, 128) is
// invalid, (100, 10, 10, 128) is valid. A trailing partial pixel is skipped.
void CountPixels( const std::vector< uint8_t >& pixels, RenderTally* tally )
{
	for( size_t i = 0; i + 3 < pixels.size(); i += 4 )
	{
		const uint8_t alpha = pixels[ i + 3 ];
		++tally->pixels;
		tally->coveredPixels += alpha > 0 ? 1 : 0;
		tally->invalidPixels += ( pixels[ i ] > alpha || pixels[ i + 1 ] > alpha || pixels[ i + 2 ] > alpha ) ? 1 : 0;
	}
}

// Each frame draws the demo picture into a reused buffer, uploads it, sets the host time, runs
// Process, reads the output back and writes one PNG. The first failure ends the loop with 1.
int DrawFrames( const host::PluginLibrary& plugin, FFInstanceID instance, host::InputTexture& input, host::OutputTarget& output,
	const RenderOptions& options, RenderTally* tally )
{
	using Clock = std::chrono::steady_clock;
	std::vector< uint8_t > picture;
	for( int frame = 0; frame < options.frames; ++frame )
	{
		host::RenderDemoFrame( frame, options.width, options.height, picture, options.motion, options.speed );
		input.Upload( picture.data() );
		// The host clock the demo clock follows: frame / 30 s, so frame i is the same picture
		// on every run.
		plugin.SetTime( instance, frame / host::kDemoFrameRate );

		// The finish before starting the clock keeps the upload's GPU work out of the timing, and
		// the one after Process makes its GPU work count.
		glFinish();
		const Clock::time_point start = Clock::now();
		const FFResult result = plugin.Process( instance, &input, output );
		glFinish();
		tally->pluginSeconds += std::chrono::duration< double >( Clock::now() - start ).count();
		if( result != FF_SUCCESS )
		{
			std::fprintf( stderr, "ffhost render: code 17 (process) failed at frame %d\n", frame );
			return 1;
		}

		std::vector< uint8_t > pixels = output.ReadPixels();
		// Counted before alpha is overwritten below, so the tally reflects the plugin's own alpha.
		CountPixels( pixels, tally );
		if( !options.keepAlpha )
		{
			// Premultiplied colour over black is the colour itself.
			for( size_t i = 3; i < pixels.size(); i += 4 )
				pixels[ i ] = 255;
		}
		char fileName[ 32 ];
		// %03d pads to three digits but does not truncate: frame 1000 is written as
		// frame_1000.png.
		std::snprintf( fileName, sizeof( fileName ), "frame_%03d.png", frame );
		const std::string path = ( std::filesystem::path( options.outputFolder ) / fileName ).string();
		std::string error;
		const host::PngAlpha alpha = options.keepAlpha ? host::PngAlpha::Straight : host::PngAlpha::AsStored;
		if( !host::WritePng( path, options.width, options.height, pixels.data(), alpha, &error ) )
		{
			std::fprintf( stderr, "ffhost render: %s\n", error.c_str() );
			return 1;
		}
	}
	return 0;
}

// Setup runs in order: information record and code 34, GL context, input and output at the chosen
// size, then the instance at the output's viewport. Any failure before instantiation returns 1. A
// settings error returns 2, like a command-line error, and frame failures return 1.
int RenderWithPlugin( const host::PluginLibrary& plugin, const RenderOptions& options )
{
	std::string error;
	if( !plugin.GetInfo() || plugin.Initialise() != FF_SUCCESS )
	{
		std::fprintf( stderr, "ffhost render: %s answers no information record or refuses code 34 (initialise)\n", plugin.Path().c_str() );
		return 1;
	}
	host::HeadlessGLContext context;
	if( !context.Create( &error ) )
	{
		std::fprintf( stderr, "ffhost render: no GL context: %s\n", error.c_str() );
		return 1;
	}
	host::InputTexture input;
	host::OutputTarget output;
	if( !input.Create( options.width, options.height, &error ) || !output.Create( options.width, options.height, &error ) )
	{
		std::fprintf( stderr, "ffhost render: %dx%d: %s\n", options.width, options.height, error.c_str() );
		return 1;
	}
	const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
	if( !instance )
	{
		std::fprintf( stderr, "ffhost render: code 18 (instantiate GL) failed at %dx%d\n", options.width, options.height );
		return 1;
	}

	std::printf( "Rendering %d frame%s of the built-in demo at %dx%d, speed %g, through %s\n", options.frames,
		options.frames == 1 ? "" : "s", options.width, options.height, double( options.speed ), plugin.Path().c_str() );
	RenderTally tally;
	int status = 0;
	if( !ApplySettings( plugin, instance, options, &error ) )
	{
		std::fprintf( stderr, "ffhost render: %s\n", error.c_str() );
		status = 2;
	}
	else
		status = DrawFrames( plugin, instance, input, output, options, &tally );

	// A deinstantiate failure changes the status only when nothing has failed earlier, so the
	// first error is the one reported.
	if( plugin.DeinstantiateGL( instance ) != FF_SUCCESS && status == 0 )
	{
		std::fprintf( stderr, "ffhost render: code 19 (deinstantiate GL) failed\n" );
		status = 1;
	}
	// Read once, after the plugin's last call and before the host's own Release calls, so only the
	// error the plugin left pending is reported.
	const GLenum glError = glGetError();
	input.Release();
	output.Release();
	if( status != 0 )
		return status;

	// max(1, ...) avoids dividing by zero when no pixels were counted. The per-frame average can
	// divide by options.frames because parsing guarantees it is at least 1.
	const double pixels = static_cast< double >( std::max( 1ull, tally.pixels ) );
	const std::string validity = tally.invalidPixels == 0 ? std::string( "every pixel valid premultiplied" )
	                                                      : std::to_string( tally.invalidPixels ) + " pixels NOT valid premultiplied";
	const std::string glState = glError == GL_NO_ERROR ? std::string() : ", GL error " + std::to_string( glError ) + " left pending";
	std::printf( "Frames in %s (%s)\n", options.outputFolder.c_str(),
		options.keepAlpha ? "with the plugin's alpha" : "over black as a host shows them; --keep-alpha keeps the plugin's alpha" );
	std::printf( "%d frame%s %dx%d (frame_000.png .. frame_%03d.png): plugin %.0f ms a frame, %.1f%% of pixels covered, %s%s\n",
		options.frames, options.frames == 1 ? "" : "s", options.width, options.height, options.frames - 1, 1000.0 * tally.pluginSeconds / options.frames,
		100.0 * static_cast< double >( tally.coveredPixels ) / pixels, validity.c_str(), glState.c_str() );
	// A colour above its coverage or a GL error is a fault of the plugin: say so in the exit code.
	return tally.invalidPixels == 0 && glError == GL_NO_ERROR ? 0 : 1;
}

// Order: parse options, print help if asked, set the environment variable, create the folder, load
// the plugin, render, then Deinitialise. A parse error returns 2, and every other failure here
// returns 1.
int RunRender( int argc, char** argv )
{
	RenderOptions options;
	std::string error;
	if( !ParseRenderOptions( argc, argv, &options, &error ) )
	{
		std::fprintf( stderr, "ffhost render: %s (ffhost render --help)\n", error.c_str() );
		return 2;
	}
	if( options.help )
	{
		RenderUsage( stdout );
		return 0;
	}
	// The plugin's `time` then follows the host time sent with every frame instead of the
	// wall clock, so the same command draws the same frames. The plugin reads it once, at
	// the first frame of any instance: it must be set before then.
	host::SetEnvironment( "FX_DEMO_CLOCK", "1" );

	std::error_code folderError;
	// An existing folder is not an error. Creating it before the plugin is loaded means a bad path
	// fails before any plugin work starts.
	std::filesystem::create_directories( options.outputFolder, folderError );
	if( folderError )
	{
		std::fprintf( stderr, "ffhost render: cannot create %s: %s\n", options.outputFolder.c_str(), folderError.message().c_str() );
		return 1;
	}

	host::PluginLibrary plugin;
	if( !plugin.Load( options.pluginPath, &error ) )
	{
		std::fprintf( stderr, "ffhost render: %s\n", error.c_str() );
		return 1;
	}
	const int status = RenderWithPlugin( plugin, options );
	plugin.Deinitialise();
	return status;
}

// main matches commands against this table in order, and Usage lists the rows in the same order.
const Subcommand kSubcommands[] = {
	{ "params", "[plugin]", "identity, capabilities and parameter table as a host sees them", RunParams },
	{ "render", kRenderArguments, "the built-in demo through the plugin, written as PNG frames (render --help)", RunRender },
};

// Prints the same text in both cases but returns 0 when help was asked for on stdout and 2 when it
// follows a usage error on stderr.
int Usage( FILE* stream )
{
	std::fprintf( stream, "usage: ffhost <command> [arguments]\n" );
	for( const Subcommand& subcommand : kSubcommands )
		std::fprintf( stream, "  ffhost %s %s\n      %s\n", subcommand.name, subcommand.arguments, subcommand.summary );
	std::fprintf( stream, "The plugin defaults to %s\n", kDefaultPluginPath );
	return stream == stdout ? 0 : 2;
}
} // namespace

int main( int argc, char** argv )
{
	// With no command there is nothing to dispatch, so usage goes to stderr with status 2.
	if( argc < 2 )
		return Usage( stderr );
	const char* command = argv[ 1 ];
	if( std::strcmp( command, "-h" ) == 0 || std::strcmp( command, "--help" ) == 0 || std::strcmp( command, "help" ) == 0 )
		return Usage( stdout );
	for( const Subcommand& subcommand : kSubcommands )
	{
		if( std::strcmp( command, subcommand.name ) == 0 )
			return subcommand.run( argc - 2, argv + 2 );
	}
	std::fprintf( stderr, "ffhost: unknown command \"%s\"\n", command );
	return Usage( stderr );
}
