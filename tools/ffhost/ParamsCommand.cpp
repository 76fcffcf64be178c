// ffhost params: the plugin's identity, capabilities and parameter table as a host sees them.
#include "tools/ffhost/ParamsCommand.h"

#include "host/HeadlessGLContext.h"
#include "host/PluginLibrary.h"
#include "tools/common/ParameterSettings.h"

#include <cstdio>
#include <string>

namespace ffhost
{
namespace
{
// Used when params is given no plugin path.
const char* const kDefaultPluginPath = ORV_PLUGIN_PATH;

using tools::FieldText;

// Unknown type codes read "unknown"; the caller prints the number beside the name.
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

// FF_FAIL is printed by name, so a failed query cannot be mistaken for a count or a value.
std::string NumberText( FFUInt32 answer )
{
	return answer == FF_FAIL ? std::string( "FF_FAIL" ) : std::to_string( answer );
}

std::string Quoted( const char* text )
{
	// A null answer prints "(null)" rather than being handed to %s.
	return text ? "\"" + std::string( text ) + "\"" : std::string( "(null)" );
}

// An instance exists only in a GL context, and display names are answered per instance:
// a host reads them from the instance it made.
class ScratchInstance
{
public:
	// The GL context is made first, because instantiation needs one. On any failure Id() stays
	// null and Problem() says why.
	explicit ScratchInstance( const host::PluginLibrary& plugin )
		: plugin_( plugin )
	{
		std::string error;
		if( !context_.Create( &error ) )
		{
			problem_ = "no GL context: " + error;
			return;
		}
		// A small 160x90 viewport; the instance here only answers display names.
		const FFGLViewportStruct viewport = { 0, 0, 160, 90 };
		instance_ = plugin_.InstantiateGL( viewport );
		if( !instance_ )
			problem_ = "code 18 (instantiate GL) failed";
	}
	// The body runs before the members are destroyed, so context_ still exists while the instance
	// is deinstantiated.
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
	// Held by reference: the plugin must outlive the scratch instance.
	const host::PluginLibrary& plugin_;
	host::HeadlessGLContext context_;
	FFInstanceID instance_ = nullptr;
	std::string problem_;
};

// Each record may be missing; a line names the code that answered nothing, and printing goes on.
void PrintIdentity( const host::PluginLibrary& plugin )
{
	std::printf( "Plugin        %s\n", plugin.Path().c_str() );
	const PluginInfoStruct* info = plugin.GetInfo();
	if( !info )
		std::printf( "Information   code 0 answered no record\n" );
	else
	{
		// Bounded by the field's size, since the record's name fields are fixed arrays.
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

// Each capability's answer is printed as the number the plugin gave, or FF_FAIL.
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

void PrintParameters( const host::PluginLibrary& plugin, const ScratchInstance& instance )
{
	const FFUInt32 count = plugin.GetNumParameters();
	// Without a count there is no table to print.
	if( count == FF_FAIL )
	{
		std::printf( "\nParameters: code 4 failed\n" );
		return;
	}
	std::printf( "\nParameters (%u)\n", count );
	// Without an instance the table still prints, with "-" for every display name.
	if( !instance.Id() )
		std::printf( "  display names need an instance: %s\n", instance.Problem().c_str() );
	std::printf( "  %-3s %-16s %-16s %-13s %-10s %s\n", "#", "name", "display name", "type", "default", "range" );
	for( FFUInt32 index = 0; index < count; ++index )
	{
		const char* name = plugin.GetParameterName( index );
		// "-" stays when there is no instance to ask; a failed query overwrites it with
		// "(failed)".
		char displayName[ 64 ] = "-";
		if( instance.Id() && plugin.GetParameterDisplayName( instance.Id(), index, displayName, sizeof( displayName ) ) != FF_SUCCESS )
			std::snprintf( displayName, sizeof( displayName ), "(failed)" );
		// Forces a terminator, because the plugin may fill the buffer to its end.
		displayName[ sizeof( displayName ) - 1 ] = '\0';

		const FFUInt32 type = plugin.GetParameterType( index );
		char typeText[ 32 ];
		// The type's name with its number, or FF_FAIL when the query failed.
		std::snprintf( typeText, sizeof( typeText ), "%s (%s)", TypeName( type ), NumberText( type ).c_str() );

		const FFMixed defaultAnswer = plugin.GetParameterDefault( index );
		char defaultText[ 64 ];
		// A text parameter's default is a pointer to text, printed as "(null)" on failure. Every
		// other default is float bits, so bits of 0.5f print as "0.5".
		if( ffgl::IsTextType( type ) )
			std::snprintf( defaultText, sizeof( defaultText ), "%s",
				Quoted( ffgl::IsFail( defaultAnswer ) ? nullptr : static_cast< const char* >( defaultAnswer.PointerValue ) ).c_str() );
		else
			std::snprintf( defaultText, sizeof( defaultText ), "%g", double( ffgl::BitsToFloat( defaultAnswer.UIntValue ) ) );

		RangeStruct range = {};
		char rangeText[ 64 ] = "-";
		// Parameters whose range query fails show "-".
		if( plugin.GetParameterRange( index, &range ) == FF_SUCCESS )
			std::snprintf( rangeText, sizeof( rangeText ), "%g .. %g", double( range.min ), double( range.max ) );

		std::printf( "  %-3u %-16s %-16s %-13s %-10s %s\n", index, name ? name : "(null)", displayName, typeText, defaultText, rangeText );

		// An option parameter also lists each element's value and name.
		if( type == FF_TYPE_OPTION )
		{
			const FFUInt32 elements = plugin.GetNumParameterElements( index );
			if( elements == FF_FAIL )
				std::printf( "        code 31 failed\n" );
			// The FF_FAIL test keeps a failed count from being read as a huge loop bound.
			for( FFUInt32 element = 0; elements != FF_FAIL && element < elements; ++element )
			{
				const FFMixed value = plugin.GetParameterElementValue( index, element );
				std::printf( "        option %g = %s\n", double( ffgl::BitsToFloat( value.UIntValue ) ),
					Quoted( plugin.GetParameterElementName( index, element ) ).c_str() );
			}
		}
	}
}

} // namespace

int RunParams( int argc, char** argv )
{
	// The first argument, if any, is the plugin's path; the rest are ignored.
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
		ScratchInstance instance( plugin );
		PrintParameters( plugin, instance );
	}
	plugin.Deinitialise();
	return 0;
}
} // namespace ffhost
