// The values a hostile host sends: parameters in and far out of range, clocks that jump,
// input records that make no sense.
#include "tools/soak/Soak.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace soak
{
// Makes and sends the values a hostile host sends: parameters in range, out of range or taken from
// a list of extreme floats; host clocks that step, go back, stand still or jump; and input records
// that are sometimes falsified. ReadParameterTable fills parameters_ once, and RandomiseValues and
// InRangeValues build HostValues from it, both carrying lastHostTime_ forward as the running
// clock. SendValues first writes the set through Describe into g_parameters, so that a crash or
// failure can name it, then sends each parameter, the host time and the beat, stopping at the
// first refusal.
std::string FloatText( float value )
{
	char text[ 32 ];
	// NaN is spelt out with its sign bit, so -NaN prints as "-nan"; other values use %.9g, enough
	// digits to read back the same float.
	if( std::isnan( value ) )
		std::snprintf( text, sizeof( text ), "%snan", std::signbit( value ) ? "-" : "" );
	else
		std::snprintf( text, sizeof( text ), "%.9g", double( value ) );
	return text;
}
// Values no control of a well-behaved host ever sends, but automation does.
const float kHostileValues[] = {
	std::numeric_limits< float >::quiet_NaN(),
	-std::numeric_limits< float >::quiet_NaN(),
	std::numeric_limits< float >::infinity(),
	-std::numeric_limits< float >::infinity(),
	1e30f,
	-1e30f,
	std::numeric_limits< float >::max(),
	-std::numeric_limits< float >::max(),
	1e-40f, // denormal
	-1e-40f,
	std::numeric_limits< float >::denorm_min(),
	0.0f,
	-0.0f,
	1e9f,
	-1e9f,
	65504.0f, // the largest half float
	-1.0f,
};

float RandomValue( Random& random, const ParameterInfo& info )
{
	// The split is 45 in range, 15 out of range and 40 from kHostileValues, out of 100.
	const int kind = random.Below( 100 );
	if( kind < 45 )
	{
		// An option parameter gets an index from 0 to options - 1, and one time in five a fraction
		// is added on top (with 3 options, 1.37 can come out).
		if( info.options > 0 )
			return float( random.Below( info.options ) ) + ( random.Chance( 20 ) ? float( random.Unit() ) : 0.0f );
		return info.minimum + float( random.Unit() ) * ( info.maximum - info.minimum );
	}
	if( kind < 60 )
	{
		// Out of range, by up to ten spans on either side.
		const float span = info.options > 0 ? float( info.options ) : std::max( 1e-3f, info.maximum - info.minimum );
		// For a range of 0 to 1 and a Unit of 0.5, beyond is 5.001, giving -5.001 or 6.001. The
		// added 1e-3 keeps the value outside even when Unit is 0, and the 1e-3 floor on span does
		// the same for an empty range.
		const float beyond = span * float( 10.0 * random.Unit() ) + 1e-3f;
		const float low = info.options > 0 ? 0.0f : info.minimum;
		const float high = info.options > 0 ? float( info.options - 1 ) : info.maximum;
		return random.Chance( 50 ) ? low - beyond : high + beyond;
	}
	return kHostileValues[ random.Below( int( sizeof( kHostileValues ) / sizeof( kHostileValues[ 0 ] ) ) ) ];
}

double RandomHostTime( Random& random, double previous )
{
	const int kind = random.Below( 100 );
	// The split is 70 steps of 1/60 s, 10 steps back by up to a second, 5 standing still and 15
	// from the extremes.
	if( kind < 70 )
		return previous + 1.0 / 60.0;
	if( kind < 80 )
		return previous - random.Unit(); // a clock that goes back
	if( kind < 85 )
		return previous; // a clock that stands still
	const double hostile[] = { std::numeric_limits< double >::quiet_NaN(), std::numeric_limits< double >::infinity(),
		-std::numeric_limits< double >::infinity(), 1e300, -1e300, 4095.99, 1e-310 };
	return hostile[ random.Below( int( sizeof( hostile ) / sizeof( hostile[ 0 ] ) ) ) ];
}

FFGLTextureStruct InputRecord( Random& random, const host::InputTexture& input, bool hostile, std::string* what )
{
	FFGLTextureStruct record = input.Description();
	*what = "";
	// Non-hostile calls, and 70% of hostile ones, get the truthful description with an empty what.
	if( !hostile || !random.Chance( 30 ) )
		return record;
	switch( random.Below( 6 ) )
	{
	case 0:
		record.Width = 0;
		*what = "Width 0";
		break;
	case 1:
		record.Height = 0;
		*what = "Height 0";
		break;
	case 2:
		// With a HardwareWidth of 256, Width becomes 513.
		record.Width = record.HardwareWidth * 2 + 1;
		*what = "Width beyond HardwareWidth";
		break;
	case 3:
		record.HardwareWidth = 0;
		record.HardwareHeight = 0;
		*what = "Hardware size 0";
		break;
	case 4:
		record.Width = 0xFFFFFFFFu;
		record.Height = 0xFFFFFFFFu;
		*what = "visible size 0xFFFFFFFF";
		break;
	default:
		// With a Height of 100, HardwareHeight becomes 50.
		record.HardwareHeight = record.Height / 2;
		*what = "HardwareHeight below Height";
		break;
	}
	return record;
}

bool Soak::ReadParameterTable()
{
	const FFUInt32 count = plugin_.GetNumParameters();
	// A table of none or more than 1000 parameters counts as unreadable. Entries are appended, so
	// this runs once.
	if( count == 0 || count > 1000 )
		return false;
	for( FFUInt32 index = 0; index < count; ++index )
	{
		ParameterInfo info;
		const char* name = plugin_.GetParameterName( index );
		info.name = name ? name : "?";
		info.type = plugin_.GetParameterType( index );
		RangeStruct range = { 0.0f, 1.0f };
		plugin_.GetParameterRange( index, &range );
		info.minimum = range.min;
		info.maximum = range.max;
		if( info.type == FF_TYPE_OPTION )
			info.options = int( plugin_.GetNumParameterElements( index ) );
		// These indices stay -1 when the plugin has no such parameter.
		if( info.name == "Render_Scale" )
			renderScaleIndex_ = int( index );
		if( info.name == "Inertia" )
			inertiaIndex_ = int( index );
		parameters_.push_back( info );
	}
	return true;
}

void Soak::RandomiseValues( HostValues& values, bool all )
{
	values.parameters.resize( parameters_.size(), 0.0f );
	for( size_t i = 0; i < parameters_.size(); ++i )
	{
		// When all is false, only about 30% change and the rest keep the previous set's values;
		// slots added by the resize start at 0.
		if( all || random_.Chance( 30 ) )
			values.parameters[ i ] = RandomValue( random_, parameters_[ i ] );
	}
	// A NaN, infinite or very large clock restarts from 0, so one hostile jump (1e300, say) does
	// not hold the clock for the rest of the run.
	lastHostTime_ = RandomHostTime( random_, std::isfinite( lastHostTime_ ) && std::fabs( lastHostTime_ ) < 1e6 ? lastHostTime_ : 0.0 );
	values.hostTime = lastHostTime_;
	// A default ParameterInfo spans 0 to 1, so times 1e3 an in-range draw gives 0 to 1000 bpm, and
	// the extremes give values such as 1e33 or infinity.
	values.bpm = random_.Chance( 80 ) ? 60.0f + float( random_.Below( 120 ) ) : RandomValue( random_, ParameterInfo() ) * 1e3f;
	values.barPhase = random_.Chance( 80 ) ? float( random_.Unit() ) : RandomValue( random_, ParameterInfo() );
}

void Soak::InRangeValues( HostValues& values )
{
	values.parameters.resize( parameters_.size(), 0.0f );
	for( size_t i = 0; i < parameters_.size(); ++i )
	{
		const ParameterInfo& info = parameters_[ i ];
		values.parameters[ i ] = info.options > 0 ? float( random_.Below( info.options ) )
		                                          : info.minimum + float( random_.Unit() ) * ( info.maximum - info.minimum );
	}
	lastHostTime_ += 1.0 / 60.0;
	values.hostTime = lastHostTime_;
	values.bpm = 120.0f;
	values.barPhase = float( random_.Unit() );
}

std::string Soak::Describe( const HostValues& values ) const
{
	std::string text;
	for( size_t i = 0; i < parameters_.size() && i < values.parameters.size(); ++i )
		text += parameters_[ i ].name + "=" + FloatText( values.parameters[ i ] ) + " ";
	char extra[ 128 ];
	std::snprintf( extra, sizeof( extra ), "| host time %.17g, bpm %s, bar phase %s", values.hostTime, FloatText( values.bpm ).c_str(),
		FloatText( values.barPhase ).c_str() );
	return text + extra;
}

bool Soak::SendValues( FFInstanceID instance, const HostValues& values )
{
	// Recorded before any call, so a crash mid-set still names it.
	std::snprintf( g_parameters, sizeof( g_parameters ), "%s", Describe( values ).c_str() );
	for( size_t i = 0; i < values.parameters.size(); ++i )
	{
		SetStep( "code 8, parameter %zu (%s) = %s", i, parameters_[ i ].name.c_str(), FloatText( values.parameters[ i ] ).c_str() );
		// parameters_ is indexed by the same i, so values must come from RandomiseValues or
		// InRangeValues.
		if( !Expect( plugin_.SetFloatParameter( instance, FFUInt32( i ), values.parameters[ i ] ) == FF_SUCCESS, kCheckAnswer,
				"code 8 refused parameter " + parameters_[ i ].name + " = " + FloatText( values.parameters[ i ] ) ) )
			return false;
	}
	SetStep( "code 20 (host time) and code 38 (beat)" );
	if( !Expect( plugin_.SetTime( instance, values.hostTime ) == FF_SUCCESS, kCheckAnswer, "code 20 refused a host time" ) )
		return false;
	return Expect( plugin_.SetBeatInfo( instance, values.bpm, values.barPhase ) == FF_SUCCESS, kCheckAnswer, "code 38 refused beat information" );
}
} // namespace soak
