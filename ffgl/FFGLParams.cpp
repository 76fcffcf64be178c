/*
 * Implements the quick-start parameter objects: ParamRange keeps its range and default beside the
 * value, and ParamOption keeps its option list and checks each value set against it.
 */
#include "ffgl/FFGLParams.h"

#include <cmath>

namespace ffglqs
{
Param::Param( std::string name, FFUInt32 type, float value ) :
	name_( std::move( name ) ),
	type_( type ),
	value_( value )
{
}

std::shared_ptr< ParamRange > ParamRange::Create( const std::string& name, float defaultValue, RangeStruct range )
{
	return std::make_shared< ParamRange >( name, defaultValue, range );
}

ParamRange::ParamRange( const std::string& name, float defaultValue, RangeStruct range ) :
	Param( name, FF_TYPE_STANDARD, defaultValue ),
	range_( range ),
	default_( defaultValue )
{
}

std::shared_ptr< ParamOption > ParamOption::Create( const std::string& name, const std::vector< std::string >& options, unsigned int defaultIndex )
{
	return std::make_shared< ParamOption >( name, options, defaultIndex );
}

ParamOption::ParamOption( const std::string& name, const std::vector< std::string >& options, unsigned int defaultIndex ) :
	Param( name, FF_TYPE_OPTION, static_cast< float >( defaultIndex ) ),
	options_( options ),
	defaultIndex_( defaultIndex )
{
}

// With three options, 2.7 truncates to 2 and is kept as 2.7, while 3.0 fails the upper bound and
// becomes 0. A value between -1 and 0 truncates to -0.0, which passes the lower test. An empty
// option list accepts nothing.
void ParamOption::SetValue( float value )
{
	const bool valid = std::isfinite( value ) && std::trunc( value ) >= 0.0f &&
	                   std::trunc( value ) < static_cast< float >( options_.size() );
	value_ = valid ? value : 0.0f;
}
} // namespace ffglqs
