// The plugin's host boundary, tested the way a host meets it: the built library loaded at
// run time and every request sent through plugMain. Covers the answers to each function
// code, the 22 parameters as a host lists them, the parameter protocol on an instance, and
// hostile values and small buffers. Frames (the host's GL state around every call, frames
// without input) are gl_frame's; valid pictures for hostile values are gl_picture's.
#include "support/HostRecords.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using ffgl::BitsToFloat;
using ffgl::FloatBits;
using support::HostRecords;

// The count every table below is held to: ExpectedParameters has exactly 22 rows. As an index it
// is also the first one past the end, which is why the cases use it for each out-of-range query.
const FFUInt32 kParameterCount = 22;
// Infinity and quiet NaN are the non-finite values sent as parameter values, to check that they
// are stored or folded rather than rejected.
const float kInf = std::numeric_limits< float >::infinity();
const float kNaN = std::numeric_limits< float >::quiet_NaN();

// The whole 8-byte answer: hosts may read all of it, so the high half must be clean.
uint64_t Whole( FFMixed answer )
{
	// Reading the union through its pointer member and widening through uintptr_t gives every bit
	// the host could see. A 32-bit answer whose upper bytes were left dirty then fails the
	// comparison against FF_FAIL or an expected number, instead of passing on its low half alone.
	return uint64_t( reinterpret_cast< uintptr_t >( answer.PointerValue ) );
}

// ---------------------------------------------------------------------------------------
// Answers to the function codes.

enum class Input
{
	// How a row's `a` and `b` reach plugMain: as the bare number a, as a null pointer (a and b
	// ignored), or inside a record that HostRecords builds for the row's function code.
	UInt,   // value a in UIntValue
	Null,   // null pointer
	Record, // a well-formed record for the code, filled with a and b
};

// The four checks CheckCodeCases can make on an answer. Fail and Value compare all bits through
// Whole; NullPointer and Pointer look only at the pointer.
enum class Answer
{
	Fail,        // FF_FAIL, high half zero
	Value,       // exactly `expected`, high half zero
	NullPointer, // a null pointer
	Pointer,     // a non-null pointer
};

// One request and the answer it must get. The meaning of `a` and `b` depends on `input` and on the
// code (an index, a capability number, an element number, float bits). `expected` is read only
// when `answer` is Value.
struct CodeCase
{
	const char* what;
	FFUInt32 code;
	Input input;
	FFUInt32 a;
	FFUInt32 b;
	Answer answer;
	FFUInt32 expected;
};

// Sends each row through plugin.Call with the same instance (null for library-level codes) and
// checks the answer. One HostRecords serves the whole loop, so a record filled for a row is still
// alive when its call is made.
void CheckCodeCases( const host::PluginLibrary& plugin, FFInstanceID instance, const std::vector< CodeCase >& cases )
{
	HostRecords records;
	for( const CodeCase& c : cases )
	{
		// The code number goes into the trace, so a failure names both the row and the raw code
		// that was sent.
		SCOPED_TRACE( std::string( c.what ) + " (code " + std::to_string( c.code ) + ")" );
		// Starts every row as the plain number a; the two branches below replace it only for Null
		// and Record rows.
		FFMixed input = ffgl::MixedFromUInt( c.a );
		if( c.input == Input::Null )
			input = ffgl::MixedFromPointer( nullptr );
		else if( c.input == Input::Record )
			input = ffgl::MixedFromPointer( records.Fill( c.code, c.a, c.b ) );
		// The third argument is the instance. Rows run under LibraryCodesAnswerAsListed pass null
		// here, which is how "without an instance" is expressed.
		const FFMixed answer = plugin.Call( c.code, input, instance );
		switch( c.answer )
		{
		case Answer::Fail:
			EXPECT_EQ( Whole( answer ), uint64_t( FF_FAIL ) );
			break;
		case Answer::Value:
			EXPECT_EQ( Whole( answer ), uint64_t( c.expected ) );
			break;
		case Answer::NullPointer:
			EXPECT_EQ( answer.PointerValue, nullptr );
			break;
		// A Pointer answer must be non-null and must also differ from the FF_FAIL pattern.
		// Otherwise a failure returned through the pointer member would pass as a valid string or
		// record address.
		case Answer::Pointer:
			EXPECT_NE( answer.PointerValue, nullptr );
			EXPECT_NE( Whole( answer ), uint64_t( FF_FAIL ) );
			break;
		}
	}
}

// Indices into the table in ExpectedParameters: Palette is 0, Cell 1, Motion_Decay 11, Scope 18.
// If the table's order changes, these must move with it.
const FFUInt32 kPaletteIndex = 0;
const FFUInt32 kCellIndex = 1;
const FFUInt32 kMotionDecayIndex = 11;
const FFUInt32 kScopeIndex = 18;

using HostBoundaryTest = support::PluginTest;
using HostInstanceTest = support::GLPluginTest;

// Every library-level function code, sent with no instance. Codes that need an instance must fail
// there, and queries must answer from the table. Rows are appended for the capabilities, the
// retired codes and the unknown codes.
TEST_F( HostBoundaryTest, LibraryCodesAnswerAsListed )
{
	// Palette has four options, so element 3 is its last one and element 4 the first missing one.
	// The element value of option 3 comes back as the bits of 3.0f. The short name is a null
	// pointer here, not FF_FAIL. Enabling a capability fails even for one the plugin reports
	// supporting.
	std::vector< CodeCase > cases = {
		{ "information record", FF_GET_INFO, Input::UInt, 0, 0, Answer::Pointer, 0 },
		{ "parameter count", FF_GET_NUM_PARAMETERS, Input::UInt, 0, 0, Answer::Value, kParameterCount },
		{ "name of the first parameter", FF_GET_PARAMETER_NAME, Input::UInt, 0, 0, Answer::Pointer, 0 },
		{ "name past the end", FF_GET_PARAMETER_NAME, Input::UInt, kParameterCount, 0, Answer::NullPointer, 0 },
		{ "name of index 0xFFFFFFFF", FF_GET_PARAMETER_NAME, Input::UInt, 0xFFFFFFFFu, 0, Answer::NullPointer, 0 },
		{ "default past the end", FF_GET_PARAMETER_DEFAULT, Input::UInt, kParameterCount, 0, Answer::Fail, 0 },
		{ "display text without an instance is FF_FAIL, not null", FF_GET_PARAMETER_DISPLAY, Input::UInt, kCellIndex, 0, Answer::Fail, 0 },
		{ "set without an instance", FF_SET_PARAMETER, Input::Record, kCellIndex, ffgl::FloatBits( 20.0f ), Answer::Fail, 0 },
		{ "get without an instance", FF_GET_PARAMETER, Input::UInt, kCellIndex, 0, Answer::Fail, 0 },
		{ "extended information record", FF_GET_EXTENDED_INFO, Input::UInt, 0, 0, Answer::Pointer, 0 },
		{ "type of an option", FF_GET_PARAMETER_TYPE, Input::UInt, kPaletteIndex, 0, Answer::Value, FF_TYPE_OPTION },
		{ "type of a range", FF_GET_PARAMETER_TYPE, Input::UInt, kCellIndex, 0, Answer::Value, FF_TYPE_STANDARD },
		{ "type past the end", FF_GET_PARAMETER_TYPE, Input::UInt, kParameterCount, 0, Answer::Fail, 0 },
		{ "input status without an instance", FF_GET_INPUT_STATUS, Input::UInt, 0, 0, Answer::Fail, 0 },
		{ "process without an instance", FF_PROCESS_OPENGL, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "instantiate with a null viewport", FF_INSTANTIATE_GL, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "deinstantiate without an instance", FF_DEINSTANTIATE_GL, Input::UInt, 0, 0, Answer::Fail, 0 },
		{ "set time without an instance", FF_SET_TIME, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "connect without an instance", FF_CONNECT, Input::UInt, 0, 0, Answer::Fail, 0 },
		{ "disconnect without an instance", FF_DISCONNECT, Input::UInt, 0, 0, Answer::Fail, 0 },
		{ "resize without an instance", FF_RESIZE, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "elements of a four-option parameter", FF_GET_NUM_PARAMETER_ELEMENTS, Input::UInt, kPaletteIndex, 0, Answer::Value, 4 },
		{ "elements of a range parameter", FF_GET_NUM_PARAMETER_ELEMENTS, Input::UInt, kCellIndex, 0, Answer::Value, 1 },
		{ "elements past the end", FF_GET_NUM_PARAMETER_ELEMENTS, Input::UInt, kParameterCount, 0, Answer::Fail, 0 },
		{ "usage", FF_GET_PARAMETER_USAGE, Input::UInt, kCellIndex, 0, Answer::Value, FF_USAGE_STANDARD },
		{ "usage past the end", FF_GET_PARAMETER_USAGE, Input::UInt, kParameterCount, 0, Answer::Fail, 0 },
		{ "short name", FF_GET_PLUGIN_SHORT_NAME, Input::UInt, 0, 0, Answer::NullPointer, 0 },
		{ "initialise", FF_INITIALISE_V2, Input::UInt, 0, 0, Answer::Value, FF_SUCCESS },
		{ "initialise again", FF_INITIALISE_V2, Input::UInt, 0, 0, Answer::Value, FF_SUCCESS },
		{ "element name", FF_GET_PARAMETER_ELEMENT_NAME, Input::Record, kPaletteIndex, 3, Answer::Pointer, 0 },
		{ "element name past the options", FF_GET_PARAMETER_ELEMENT_NAME, Input::Record, kPaletteIndex, 4, Answer::NullPointer, 0 },
		{ "element name past the parameters", FF_GET_PARAMETER_ELEMENT_NAME, Input::Record, kParameterCount, 0, Answer::NullPointer, 0 },
		{ "element name with a null record", FF_GET_PARAMETER_ELEMENT_NAME, Input::Null, 0, 0, Answer::NullPointer, 0 },
		{ "element value", FF_GET_PARAMETER_ELEMENT_VALUE, Input::Record, kPaletteIndex, 3, Answer::Value, ffgl::FloatBits( 3.0f ) },
		{ "element value past the options", FF_GET_PARAMETER_ELEMENT_VALUE, Input::Record, kPaletteIndex, 4, Answer::Fail, 0 },
		{ "element value with a null record", FF_GET_PARAMETER_ELEMENT_VALUE, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "set element value without an instance", FF_SET_PARAMETER_ELEMENT_VALUE, Input::Record, kPaletteIndex, ffgl::FloatBits( 1.0f ), Answer::Fail, 0 },
		{ "beat without an instance", FF_SET_BEATINFO, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "host information without an instance", FF_SET_HOSTINFO, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "sample rate without an instance", FF_SET_SAMPLERATE, Input::UInt, 48000, 0, Answer::Fail, 0 },
		{ "range with a null record", FF_GET_RANGE, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "thumbnail", FF_GET_THUMBNAIL, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "thumbnail with a null record", FF_GET_THUMBNAIL, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "file extension count", FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, Input::UInt, kPaletteIndex, 0, Answer::Value, 0 },
		{ "file extension", FF_GET_FILE_PARAMETER_EXTENSION, Input::Record, kPaletteIndex, 0, Answer::NullPointer, 0 },
		{ "file extension with a null record", FF_GET_FILE_PARAMETER_EXTENSION, Input::Null, 0, 0, Answer::NullPointer, 0 },
		{ "visibility", FF_GET_PRAMETER_VISIBILITY, Input::UInt, kCellIndex, 0, Answer::Value, 1 },
		{ "visibility past the end", FF_GET_PRAMETER_VISIBILITY, Input::UInt, kParameterCount, 0, Answer::Fail, 0 },
		{ "events without an instance", FF_GET_PARAMETER_EVENTS, Input::Record, 0, 0, Answer::Fail, 0 },
		{ "separator count", FF_GET_NUM_ELEMENT_SEPARATORS, Input::UInt, kPaletteIndex, 0, Answer::Value, 0 },
		{ "separator index", FF_GET_SEPARATOR_ELEMENT_INDEX, Input::Record, kPaletteIndex, 0, Answer::Fail, 0 },
		{ "enable top-left orientation", FF_ENABLE_PLUGIN_CAP, Input::UInt, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0, Answer::Fail, 0 },
		{ "enable set time", FF_ENABLE_PLUGIN_CAP, Input::UInt, FF_CAP_SET_TIME, 0, Answer::Fail, 0 },
		{ "group", FF_GET_PARAM_GROUP, Input::Record, kCellIndex, 0, Answer::Value, FF_SUCCESS },
		{ "group past the end", FF_GET_PARAM_GROUP, Input::Record, kParameterCount, 0, Answer::Fail, 0 },
		{ "group with a null record", FF_GET_PARAM_GROUP, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "display name without an instance", FF_GET_PARAM_DISPLAY_NAME, Input::Record, kCellIndex, 0, Answer::Fail, 0 },
	};
	// A capability number and the value FF_GET_PLUGIN_CAPS must return for it: 1 for supported and
	// 0 for not. For the minimum and maximum input frames the value is a frame count, so 1 and 1
	// mean exactly one input.
	struct Capability
	{
		FFUInt32 number;
		FFUInt32 answer;
	};
	// Numbers no capability uses, up to 0xFFFFFFFF, must answer the value 0 rather than FF_FAIL.
	// Top-left texture orientation is listed as not supported.
	const Capability capabilities[] = { { FF_CAP_SET_TIME, 1 }, { FF_CAP_MINIMUM_INPUT_FRAMES, 1 }, { FF_CAP_MAXIMUM_INPUT_FRAMES, 1 },
		{ FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, 0 }, { 0, 0 }, { 1, 0 }, { 4, 0 }, { 6, 0 }, { 9, 0 }, { 12, 0 }, { 15, 0 },
		{ 17, 0 }, { 1000, 0 }, { 0xFFFFFFFFu, 0 } };
	// Each capability becomes an ordinary Value row, so it shares the high-half check in
	// CheckCodeCases.
	for( const Capability& capability : capabilities )
		cases.push_back( { "capability", FF_GET_PLUGIN_CAPS, Input::UInt, capability.number, 0, Answer::Value, capability.answer } );
	// Old hosts probe code 1 and rely on it failing; the other retired codes likewise.
	for( FFUInt32 retired : { 1u, 3u, 11u, 12u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u } )
		cases.push_back( { "retired code", retired, Input::UInt, 0, 0, Answer::Fail, 0 } );
	// Codes past the highest one used here, including the all-ones value, must fail like retired
	// codes. Anything else would mean the switch falls through to some handler.
	for( FFUInt32 unknown : { 52u, 53u, 60u, 61u, 100u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu } )
		cases.push_back( { "unknown code", unknown, Input::UInt, 0, 0, Answer::Fail, 0 } );
	// A null instance: every row above is answered without an instance.
	CheckCodeCases( Plugin(), nullptr, cases );
}

// The two identity records as hosts copy them, byte for byte where the field has a fixed width.
TEST_F( HostBoundaryTest, IdentityRecords )
{
	const PluginInfoStruct* info = Plugin().GetInfo();
	ASSERT_NE( info, nullptr );
	EXPECT_EQ( info->APIMajorVersion, 2u );
	EXPECT_EQ( info->APIMinorVersion, 1u );
	// The unique ID is four bytes with no terminator, so it is read as exactly four characters.
	EXPECT_EQ( std::string( info->PluginUniqueID, 4 ), "Q7DK" );
	// Zero-padded to the full 16 bytes: hosts copy the field whole.
	const char expectedName[ 16 ] = "Orv Dravik";
	EXPECT_EQ( std::memcmp( info->PluginName, expectedName, sizeof( expectedName ) ), 0 )
		<< std::string( info->PluginName, sizeof( info->PluginName ) );
	EXPECT_EQ( info->PluginType, FF_EFFECT );

	const PluginExtendedInfoStruct* extended = Plugin().GetExtendedInfo();
	ASSERT_NE( extended, nullptr );
	EXPECT_EQ( extended->PluginMajorVersion, 1u );
	EXPECT_EQ( extended->PluginMinorVersion, 0u );
	ASSERT_NE( extended->Description, nullptr );
	// Description and About must be non-null empty strings, since a host may dereference them
	// without checking.
	EXPECT_STREQ( extended->Description, "" );
	ASSERT_NE( extended->About, nullptr );
	EXPECT_STREQ( extended->About, "" );
	EXPECT_EQ( extended->FreeFrameExtendedDataSize, 0u );
}

// Unlike the null-record row, which fails, a well-formed record with any index past the table
// succeeds. It gets a default range of 0 to 1, including index 0xFFFFFFFF.
TEST_F( HostBoundaryTest, RangeOfAnUnknownIndexIsZeroToOne )
{
	for( FFUInt32 index : { kParameterCount, 1000u, 0xFFFFFFFFu } )
	{
		HostRecords records;
		auto* request = static_cast< GetRangeStruct* >( records.Fill( FF_GET_RANGE, index ) );
		EXPECT_EQ( Whole( Plugin().CallPointer( FF_GET_RANGE, request ) ), uint64_t( FF_SUCCESS ) ) << index;
		EXPECT_EQ( request->range.min, 0.0f ) << index;
		EXPECT_EQ( request->range.max, 1.0f ) << index;
	}
}

// The thumbnail request fails, yet the record's width and height must read 0 afterwards, so a host
// that ignores the failure reads an empty size.
TEST_F( HostBoundaryTest, ThumbnailWritesSizeZero )
{
	HostRecords records;
	auto* request = static_cast< GetThumbnailStruct* >( records.Fill( FF_GET_THUMBNAIL ) );
	EXPECT_EQ( Whole( Plugin().CallPointer( FF_GET_THUMBNAIL, request ) ), uint64_t( FF_FAIL ) );
	EXPECT_EQ( request->width, 0u );
	EXPECT_EQ( request->height, 0u );
}

// Everything a host can learn without an instance, as one text.
std::string LibraryAnswers( const host::PluginLibrary& plugin )
{
	std::string text;
	auto add = [ &text ]( const std::string& line ) { text += line + "\n"; };
	const PluginInfoStruct* info = plugin.GetInfo();
	// The record goes in as its raw bytes, so a change anywhere in it, padding included, changes
	// the text.
	add( info ? std::string( reinterpret_cast< const char* >( info ), sizeof( *info ) ) : "no info" );
	const FFUInt32 count = plugin.GetNumParameters();
	add( "count " + std::to_string( count ) );
	for( FFUInt32 index = 0; index < count; ++index )
	{
		const char* name = plugin.GetParameterName( index );
		// Range and group start zeroed, so a call that writes nothing still gives a defined text
		// and cannot turn stale bytes into a difference.
		RangeStruct range = {};
		const FFResult rangeResult = plugin.GetParameterRange( index, &range );
		char group[ 32 ] = {};
		const FFResult groupResult = plugin.GetParameterGroup( index, group, sizeof( group ) );
		add( std::string( name ? name : "(null)" ) + " type " + std::to_string( plugin.GetParameterType( index ) ) + " default " +
			std::to_string( Whole( plugin.GetParameterDefault( index ) ) ) + " range " + std::to_string( rangeResult ) + " " +
			std::to_string( range.min ) + " " + std::to_string( range.max ) + " usage " +
			std::to_string( plugin.GetParameterUsage( index ) ) + " visible " + std::to_string( plugin.GetParameterVisibility( index ) ) +
			" group " + std::to_string( groupResult ) + " \"" + group + "\"" );
		const FFUInt32 elements = plugin.GetNumParameterElements( index );
		for( FFUInt32 element = 0; element < elements; ++element )
		{
			const char* elementName = plugin.GetParameterElementName( index, element );
			add( "  element " + std::string( elementName ? elementName : "(null)" ) + " " +
				std::to_string( Whole( plugin.GetParameterElementValue( index, element ) ) ) );
		}
	}
	return text;
}

// Deinitialise drops the prototype. The text taken before it must come back both when a query
// rebuilds the prototype on its own and after an explicit Initialise; a second Deinitialise in a
// row must still succeed.
TEST_F( HostBoundaryTest, DeinitialiseDeletesThePrototypeAndTheNextQueryRebuildsIt )
{
	const std::string before = LibraryAnswers( Plugin() );
	EXPECT_EQ( Plugin().Deinitialise(), FF_SUCCESS );
	// Without a prototype: a second code 2 is harmless, and the next query builds a new one.
	EXPECT_EQ( Plugin().Deinitialise(), FF_SUCCESS );
	EXPECT_EQ( LibraryAnswers( Plugin() ), before );
	EXPECT_EQ( Plugin().Deinitialise(), FF_SUCCESS );
	EXPECT_EQ( Plugin().Initialise(), FF_SUCCESS );
	EXPECT_EQ( LibraryAnswers( Plugin() ), before );
}

// The group query against a buffer filled with 0x7E, so any byte written shows.
TEST_F( HostBoundaryTest, GroupBufferRules )
{
	char buffer[ 8 ];
	std::memset( buffer, 0x7E, sizeof( buffer ) );
	// The group is empty: one byte is room enough for the terminator, and nothing after it is touched.
	EXPECT_EQ( Plugin().GetParameterGroup( kCellIndex, buffer, 1 ), FF_SUCCESS );
	EXPECT_EQ( buffer[ 0 ], '\0' );
	// Byte 1 still holds the fill: with a size of 1 only the terminator was written.
	EXPECT_EQ( buffer[ 1 ], '\x7E' );
	// A size of 0 leaves no room even for the terminator and must fail, as must a null buffer.
	EXPECT_EQ( Plugin().GetParameterGroup( kCellIndex, buffer, 0 ), FF_FAIL );
	EXPECT_EQ( Plugin().GetParameterGroup( kCellIndex, nullptr, 8 ), FF_FAIL );
}

// ---------------------------------------------------------------------------------------
// The parameter table as a host lists it.

struct ExpectedParameter
{
	// Name as a host lists it; the display name differs only by spaces for the underscored names.
	const char* name;
	const char* displayName;
	FFUInt32 type;
	float defaultValue;
	// For an option parameter the range stays 0 to 1, while its element values are the option
	// indices, 0 to n-1.
	float minimum;
	float maximum;
	// The count of options is what GetNumParameterElements must return. An empty list means one
	// element.
	std::vector< const char* > options; // empty for a range parameter
};

// A function-local static, built on first use and shared by every test. Its row order is the
// parameter index order that the index constants in this file rely on.
const std::vector< ExpectedParameter >& ExpectedParameters()
{
	static const std::vector< ExpectedParameter > parameters = {
		{ "Palette", "Palette", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, { "Source", "Red", "Cyan", "White" } },
		{ "Cell", "Cell", FF_TYPE_STANDARD, 12.0f, 3.0f, 30.0f, {} },
		{ "Height", "Height", FF_TYPE_STANDARD, 0.85f, 0.0f, 1.0f, {} },
		{ "Angle", "Angle", FF_TYPE_STANDARD, 60.0f, 0.0f, 180.0f, {} },
		{ "Gamma", "Gamma", FF_TYPE_STANDARD, 1.2f, 0.3f, 3.0f, {} },
		{ "Box", "Box", FF_TYPE_STANDARD, 0.0f, 0.0f, 1.0f, {} },
		{ "Volume_3D", "Volume 3D", FF_TYPE_STANDARD, 0.0f, 0.0f, 1.0f, {} },
		{ "Mix", "Mix", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, {} },
		{ "Motion_Mode", "Motion Mode", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, { "No Motion", "Motion" } },
		{ "Motion", "Motion", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, {} },
		{ "Motion_Sens", "Motion Sens", FF_TYPE_STANDARD, 0.6f, 0.0f, 1.0f, {} },
		{ "Motion_Decay", "Motion Decay", FF_TYPE_STANDARD, 0.92f, 0.0f, 0.99f, {} },
		{ "Debris", "Debris", FF_TYPE_STANDARD, 0.35f, 0.0f, 1.0f, {} },
		{ "Collide", "Collide", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, {} },
		{ "Ground", "Ground", FF_TYPE_STANDARD, 1.0f, 0.0f, 1.0f, {} },
		{ "Material", "Material", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f,
			{ "None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital" } },
		{ "Edge_Smooth", "Edge Smooth", FF_TYPE_STANDARD, 0.8f, 0.0f, 1.0f, {} },
		{ "Inertia", "Inertia", FF_TYPE_STANDARD, 1.0f, 0.0f, 2.0f, {} },
		{ "Scope", "Scope", FF_TYPE_OPTION, 1.0f, 0.0f, 1.0f, { "Full Frame", "Person" } },
		{ "Mask_Source", "Mask Source", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, { "Alpha (OrvAlpha)", "Luma Key", "Motion" } },
		{ "Luma_Key", "Luma Key", FF_TYPE_STANDARD, 0.12f, 0.0f, 1.0f, {} },
		{ "Render_Scale", "Render Scale", FF_TYPE_OPTION, 0.0f, 0.0f, 1.0f, { "Auto", "Full", "75%", "50%" } },
	};
	return parameters;
}

// What the prototype's table and an instance's table must both answer.
void CheckParameterTable( const host::PluginLibrary& plugin, FFInstanceID instance )
{
	const std::vector< ExpectedParameter >& expected = ExpectedParameters();
	ASSERT_EQ( plugin.GetNumParameters(), FFUInt32( expected.size() ) );
	for( FFUInt32 index = 0; index < expected.size(); ++index )
	{
		const ExpectedParameter& e = expected[ index ];
		SCOPED_TRACE( "parameter " + std::to_string( index ) + " " + e.name );
		const char* name = plugin.GetParameterName( index );
		ASSERT_NE( name, nullptr );
		EXPECT_STREQ( name, e.name );
		EXPECT_EQ( plugin.GetParameterType( index ), e.type );
		// Declared defaults come back exactly, also outside 0..1 (Cell 12, Angle 60).
		EXPECT_EQ( Whole( plugin.GetParameterDefault( index ) ), uint64_t( ffgl::FloatBits( e.defaultValue ) ) );
		EXPECT_EQ( plugin.GetParameterUsage( index ), FF_USAGE_STANDARD );
		// Filled with 0x7E, so an empty group must really write its terminator into byte 0.
		char group[ 16 ];
		std::memset( group, 0x7E, sizeof( group ) );
		EXPECT_EQ( plugin.GetParameterGroup( index, group, sizeof( group ) ), FF_SUCCESS );
		EXPECT_EQ( group[ 0 ], '\0' );

		// Pre-set to -1 so a range that is not written shows, since every expected bound is 0 or
		// more.
		RangeStruct range = { -1.0f, -1.0f };
		EXPECT_EQ( plugin.GetParameterRange( index, &range, instance ), FF_SUCCESS );
		EXPECT_EQ( range.min, e.minimum );
		EXPECT_EQ( range.max, e.maximum );
		EXPECT_EQ( plugin.GetParameterVisibility( index, instance ), 1u );
		if( e.options.empty() )
		{
			// A range parameter reports a single element, and its element names are not asked for.
			EXPECT_EQ( plugin.GetNumParameterElements( index, instance ), 1u );
			continue;
		}
		ASSERT_EQ( plugin.GetNumParameterElements( index, instance ), FFUInt32( e.options.size() ) );
		for( FFUInt32 element = 0; element < e.options.size(); ++element )
		{
			const char* option = plugin.GetParameterElementName( index, element, instance );
			ASSERT_NE( option, nullptr ) << "option " << element;
			EXPECT_STREQ( option, e.options[ element ] );
			// An option's value is its index as a float: Material's "Digital", element 11, must
			// return the bits of 11.0f.
			EXPECT_EQ( Whole( plugin.GetParameterElementValue( index, element, instance ) ), uint64_t( ffgl::FloatBits( float( element ) ) ) )
				<< "option " << element;
		}
	}
}

TEST_F( HostBoundaryTest, PrototypeListsTheParameters )
{
	CheckParameterTable( Plugin(), nullptr );
}

// The same table through an instance, plus each display name and each current value, which must
// still be the declared default right after Instantiate.
TEST_F( HostInstanceTest, InstanceListsTheParametersWithDisplayNamesAndDefaults )
{
	FFInstanceID instance = Instantiate();
	ASSERT_NE( instance, nullptr );
	CheckParameterTable( Plugin(), instance );
	const std::vector< ExpectedParameter >& expected = ExpectedParameters();
	for( FFUInt32 index = 0; index < expected.size(); ++index )
	{
		SCOPED_TRACE( expected[ index ].name );
		char displayName[ 64 ] = {};
		// A 64-byte zeroed buffer is longer than any display name, so truncation plays no part
		// here.
		EXPECT_EQ( Plugin().GetParameterDisplayName( instance, index, displayName, sizeof( displayName ) ), FF_SUCCESS );
		EXPECT_STREQ( displayName, expected[ index ].displayName );
		EXPECT_EQ( Whole( Plugin().GetParameter( instance, index ) ), uint64_t( ffgl::FloatBits( expected[ index ].defaultValue ) ) );
	}
}

// ---------------------------------------------------------------------------------------
// Codes that need an instance.

TEST_F( HostInstanceTest, InstanceCodesAnswerAsListed )
{
	// Requests that need an instance, sent with one: valid records succeed, while null records and
	// out-of-range indices still fail.
	FFInstanceID instance = Instantiate();
	ASSERT_NE( instance, nullptr );
	// Reading a parameter past the end is not a failure but the bits of 0.0. Only input 0 exists.
	// A resize or time with a real record succeeds; retired and unknown codes still fail on an
	// instance.
	const std::vector< CodeCase > cases = {
		{ "display text", FF_GET_PARAMETER_DISPLAY, Input::UInt, kCellIndex, 0, Answer::Pointer, 0 },
		{ "display text past the end", FF_GET_PARAMETER_DISPLAY, Input::UInt, kParameterCount, 0, Answer::Fail, 0 },
		{ "set past the end", FF_SET_PARAMETER, Input::Record, kParameterCount, ffgl::FloatBits( 1.0f ), Answer::Fail, 0 },
		{ "set with a null record", FF_SET_PARAMETER, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "get past the end reads 0.0", FF_GET_PARAMETER, Input::UInt, kParameterCount, 0, Answer::Value, ffgl::FloatBits( 0.0f ) },
		{ "input 0 is in use", FF_GET_INPUT_STATUS, Input::UInt, 0, 0, Answer::Value, FF_INPUT_INUSE },
		{ "input 1 does not exist", FF_GET_INPUT_STATUS, Input::UInt, 1, 0, Answer::Fail, 0 },
		{ "process with a null frame", FF_PROCESS_OPENGL, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "set time with a null pointer", FF_SET_TIME, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "set time", FF_SET_TIME, Input::Record, 0, 0, Answer::Value, FF_SUCCESS },
		{ "connect", FF_CONNECT, Input::UInt, 0, 0, Answer::Value, FF_SUCCESS },
		{ "disconnect", FF_DISCONNECT, Input::UInt, 0, 0, Answer::Value, FF_SUCCESS },
		{ "resize with a null viewport", FF_RESIZE, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "resize", FF_RESIZE, Input::Record, 0, 0, Answer::Value, FF_SUCCESS },
		{ "elements of Scope", FF_GET_NUM_PARAMETER_ELEMENTS, Input::UInt, kScopeIndex, 0, Answer::Value, 2 },
		{ "set element value of no element", FF_SET_PARAMETER_ELEMENT_VALUE, Input::Record, kParameterCount, ffgl::FloatBits( 1.0f ), Answer::Fail, 0 },
		{ "beat with a null record", FF_SET_BEATINFO, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "beat", FF_SET_BEATINFO, Input::Record, 0, 0, Answer::Value, FF_SUCCESS },
		{ "host information with a null record", FF_SET_HOSTINFO, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "host information", FF_SET_HOSTINFO, Input::Record, 0, 0, Answer::Value, FF_SUCCESS },
		{ "sample rate", FF_SET_SAMPLERATE, Input::UInt, 48000, 0, Answer::Value, FF_SUCCESS },
		{ "events with a null record", FF_GET_PARAMETER_EVENTS, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "display name", FF_GET_PARAM_DISPLAY_NAME, Input::Record, kMotionDecayIndex, 0, Answer::Value, FF_SUCCESS },
		{ "display name past the end", FF_GET_PARAM_DISPLAY_NAME, Input::Record, kParameterCount, 0, Answer::Fail, 0 },
		{ "display name with a null record", FF_GET_PARAM_DISPLAY_NAME, Input::Null, 0, 0, Answer::Fail, 0 },
		{ "retired code on an instance", 24, Input::UInt, 0, 0, Answer::Fail, 0 },
		{ "unknown code on an instance", 52, Input::UInt, 0, 0, Answer::Fail, 0 },
	};
	// The same checks as the library-level rows, now with this instance as the third argument of
	// each call.
	CheckCodeCases( Plugin(), instance, cases );

	// None of the failed requests changed a value.
	const std::vector< ExpectedParameter >& expected = ExpectedParameters();
	// Afterwards every parameter must still hold its default: neither the failing rows nor the
	// succeeding time, beat, host-information and resize rows may write a value.
	for( FFUInt32 index = 0; index < expected.size(); ++index )
		EXPECT_EQ( Whole( Plugin().GetParameter( instance, index ) ), uint64_t( ffgl::FloatBits( expected[ index ].defaultValue ) ) ) << expected[ index ].name;
}

TEST_F( HostInstanceTest, PendingEventsAreNone )
{
	FFInstanceID instance = Instantiate();
	ASSERT_NE( instance, nullptr );
	// A null list with a capacity of 99 only asks for the count; numEvents must be overwritten
	// with 0.
	GetParamEventsStruct count = { 99, nullptr };
	EXPECT_EQ( Plugin().GetParameterEvents( instance, &count ), FF_SUCCESS );
	EXPECT_EQ( count.numEvents, 0u );

	ParamEventStruct events[ 4 ] = {};
	// A marker in the first event shows whether anything was copied into the host's list.
	events[ 0 ].ParameterNumber = 77;
	GetParamEventsStruct list = { 4, events };
	EXPECT_EQ( Plugin().GetParameterEvents( instance, &list ), FF_SUCCESS );
	EXPECT_EQ( list.numEvents, 0u );
	EXPECT_EQ( events[ 0 ].ParameterNumber, 77u ) << "nothing is copied when nothing is pending";
}

// ---------------------------------------------------------------------------------------
// Parameter protocol on an instance.

TEST_F( HostInstanceTest, ValuesTravelUnclampedAndOptionsFallBackToZero )
{
	// Set then read back, checking that range values are stored as sent, outside their bounds too,
	// and that option values outside their options become 0.
	FFInstanceID instance = Instantiate();
	ASSERT_NE( instance, nullptr );
	// readBack NaN means the value must read back as some NaN; a null display means the display
	// text is not checked.
	struct SetCase
	{
		const char* what;
		FFUInt32 index;
		float sent;
		float readBack; // NaN: must read back NaN
		const char* display; // null: not checked
	};
	// Scope has two options, Mask_Source three and Render_Scale four; their indices 18, 19 and 21
	// match ExpectedParameters.
	const FFUInt32 kScope = kScopeIndex;
	const FFUInt32 kRenderScale = 21;
	const FFUInt32 kMaskSource = 19;
	// Options are judged by truncation toward zero: Render_Scale 3.9 truncates to 3, inside four
	// options, and is stored as 3.9; 4.0 truncates to 4, past the last, and becomes 0.0. -0.5
	// truncates to 0 and is kept, -1 becomes 0, and NaN, infinity and 1e30 become 0. Display text
	// shows six decimals.
	const SetCase cases[] = {
		{ "range above its maximum", kCellIndex, 45.0f, 45.0f, "45.000000" },
		{ "range below its minimum", kCellIndex, -7.0f, -7.0f, "-7.000000" },
		{ "range at NaN", kCellIndex, kNaN, kNaN, nullptr },
		{ "range at infinity", kCellIndex, kInf, kInf, nullptr },
		{ "option index", kScope, 1.0f, 1.0f, "1.000000" },
		{ "option past the last", kScope, 2.0f, 0.0f, "0.000000" },
		{ "fractional option, stored as sent", kScope, 0.6f, 0.6f, "0.600000" },
		{ "negative fraction truncates to option 0", kScope, -0.5f, -0.5f, nullptr },
		{ "negative option", kScope, -1.0f, 0.0f, nullptr },
		{ "option at NaN", kScope, kNaN, 0.0f, nullptr },
		{ "option at infinity", kScope, kInf, 0.0f, nullptr },
		{ "option at 1e30", kScope, 1e30f, 0.0f, nullptr },
		{ "last option of four, fractional", kRenderScale, 3.9f, 3.9f, nullptr },
		{ "first past four options", kRenderScale, 4.0f, 0.0f, nullptr },
		{ "the mask source's third option, appended", kMaskSource, 2.0f, 2.0f, nullptr },
		{ "past the mask source's three options", kMaskSource, 3.0f, 0.0f, nullptr },
		{ "a negative mask source", kMaskSource, -2.0f, 0.0f, nullptr },
	};
	for( const SetCase& c : cases )
	{
		SCOPED_TRACE( c.what );
		// Start from a value the case must overwrite, so a set that silently does nothing shows.
		ASSERT_EQ( Plugin().SetFloatParameter( instance, c.index, 1.0f ), FF_SUCCESS );
		EXPECT_EQ( Plugin().SetFloatParameter( instance, c.index, c.sent ), FF_SUCCESS );
		const FFMixed answer = Plugin().GetParameter( instance, c.index );
		// The 32-bit float answer must leave the upper half of the 8-byte answer at zero.
		EXPECT_EQ( Whole( answer ) >> 32, 0u );
		const float readBack = ffgl::BitsToFloat( answer.UIntValue );
		// NaN never compares equal, even to itself, so NaN cases only require some NaN back.
		if( std::isnan( c.readBack ) )
			EXPECT_TRUE( std::isnan( readBack ) ) << readBack;
		else
			EXPECT_EQ( ffgl::FloatBits( readBack ), ffgl::FloatBits( c.readBack ) ) << readBack;
		if( c.display )
		{
			const char* display = Plugin().GetParameterDisplay( instance, c.index );
			ASSERT_NE( display, nullptr );
			EXPECT_STREQ( display, c.display );
		}
	}
}

// Values are held per instance: Cell defaults to 12 and Scope to 1, so each instance must read its
// own change and the other's default.
TEST_F( HostInstanceTest, InstancesHoldTheirOwnValues )
{
	FFInstanceID first = Instantiate();
	FFInstanceID second = Instantiate();
	ASSERT_NE( first, nullptr );
	ASSERT_NE( second, nullptr );
	ASSERT_NE( first, second );
	EXPECT_EQ( Plugin().SetFloatParameter( first, kCellIndex, 20.0f ), FF_SUCCESS );
	EXPECT_EQ( Plugin().SetFloatParameter( second, kScopeIndex, 0.0f ), FF_SUCCESS );
	EXPECT_EQ( Plugin().GetFloatParameter( first, kCellIndex ), 20.0f );
	EXPECT_EQ( Plugin().GetFloatParameter( second, kCellIndex ), 12.0f );
	EXPECT_EQ( Plugin().GetFloatParameter( first, kScopeIndex ), 1.0f );
	EXPECT_EQ( Plugin().GetFloatParameter( second, kScopeIndex ), 0.0f );
	// The prototype never takes a value.
	EXPECT_EQ( Whole( Plugin().GetParameterDefault( kCellIndex ) ), uint64_t( ffgl::FloatBits( 12.0f ) ) );

	// A third instance made after the others changed theirs starts from the defaults.
	EXPECT_EQ( Deinstantiate( first ), FF_SUCCESS );
	// Made after `first` was removed and `second` was changed, it must start from the declared
	// defaults, not from either instance's values.
	FFInstanceID third = Instantiate();
	ASSERT_NE( third, nullptr );
	EXPECT_EQ( Plugin().GetFloatParameter( third, kCellIndex ), 12.0f );
	EXPECT_EQ( Plugin().GetFloatParameter( third, kScopeIndex ), 1.0f );
}

// ---------------------------------------------------------------------------------------
// Hostile values and small buffers.

TEST_F( HostInstanceTest, DisplayTextStaysInItsBuffer )
{
	// Extreme Cell values whose display could run far past a 16-byte buffer if printed whole.
	FFInstanceID instance = Instantiate();
	ASSERT_NE( instance, nullptr );
	// Values with large magnitudes, NaN and infinity of either sign, and a tiny negative number
	// all go through the same 15-character limit.
	const float values[] = { 1e30f, -1e30f, std::numeric_limits< float >::max(), -std::numeric_limits< float >::max(), kNaN, -kNaN,
		kInf, -kInf, -1e-30f };
	for( float value : values )
	{
		SCOPED_TRACE( "Cell = " + std::to_string( value ) );
		ASSERT_EQ( Plugin().SetFloatParameter( instance, kCellIndex, value ), FF_SUCCESS );
		const char* display = Plugin().GetParameterDisplay( instance, kCellIndex );
		ASSERT_NE( display, nullptr );
		// At most 15 characters and the terminator, inside the 16-byte buffer.
		const size_t length = strnlen( display, 16 );
		// A length under 16 means the terminator lies inside the 16 bytes; on failure all 16 are
		// printed.
		EXPECT_LT( length, 16u ) << std::string( display, 16 );
		// Also never empty: each of these values must show something.
		EXPECT_GT( length, 0u );
	}
	// Neighbouring answers survived the long texts.
	const char* name = Plugin().GetParameterName( kPaletteIndex );
	ASSERT_NE( name, nullptr );
	EXPECT_STREQ( name, "Palette" );
	// The identity record is read again after the long texts, so writes past the display buffer
	// into it would show here.
	const PluginInfoStruct* info = Plugin().GetInfo();
	ASSERT_NE( info, nullptr );
	EXPECT_EQ( std::string( info->PluginUniqueID, 4 ), "Q7DK" );
}

TEST_F( HostInstanceTest, DisplayNameTruncatesInsideTheHostBuffer )
{
	FFInstanceID instance = Instantiate();
	ASSERT_NE( instance, nullptr );
	// The size the host gives and the text it must find. A size of n holds at most n-1 characters
	// and the terminator.
	struct BufferCase
	{
		FFUInt32 maxToWrite;
		const char* expected;
	};
	// "Motion Decay" is 12 characters: every buffer gets a terminator within its size.
	const BufferCase cases[] = { { 1, "" }, { 2, "M" }, { 3, "Mo" }, { 12, "Motion Deca" }, { 13, "Motion Decay" }, { 40, "Motion Decay" } };
	// Eight guard bytes past the size the plugin is told, to catch writes beyond it.
	const size_t kGuard = 8;
	for( const BufferCase& c : cases )
	{
		SCOPED_TRACE( "maxToWrite " + std::to_string( c.maxToWrite ) );
		// Filled with 0x7E up to maxToWrite plus the guard, so any byte written beyond the allowed
		// size is detectable.
		std::vector< char > buffer( c.maxToWrite + kGuard, '\x7E' );
		EXPECT_EQ( Plugin().GetParameterDisplayName( instance, kMotionDecayIndex, buffer.data(), c.maxToWrite ), FF_SUCCESS );
		// Only the first maxToWrite bytes are searched, so a missing terminator yields a wrong
		// string instead of reading into the guard.
		EXPECT_EQ( std::string( buffer.data(), strnlen( buffer.data(), c.maxToWrite ) ), c.expected );
		// A length below maxToWrite means a terminator was written inside the allowed bytes.
		EXPECT_LT( strnlen( buffer.data(), c.maxToWrite ), size_t( c.maxToWrite ) ) << "not terminated";
		// Every guard byte from maxToWrite onward must still hold the fill.
		for( size_t i = c.maxToWrite; i < buffer.size(); ++i )
			EXPECT_EQ( buffer[ i ], '\x7E' ) << "byte " << i << " past the buffer was written";
	}
	// A size of 0 must fail without touching the buffer, so its first byte stays 'x'.
	char buffer[ 4 ] = { 'x', 'x', 'x', 'x' };
	EXPECT_EQ( Plugin().GetParameterDisplayName( instance, kMotionDecayIndex, buffer, 0 ), FF_FAIL );
	EXPECT_EQ( buffer[ 0 ], 'x' );
	// A null buffer with a nonzero size must fail as well.
	EXPECT_EQ( Plugin().GetParameterDisplayName( instance, kMotionDecayIndex, nullptr, 16 ), FF_FAIL );
}
} // namespace
