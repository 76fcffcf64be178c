/*
 * Holds one object's parameter table and answers the host's queries from it, including pending
 * parameter events that setters raise as flags and GetParamEvents hands over and clears. Entries
 * are only ever appended, so an index stays valid for the object's life.
 */
#include "ffgl/FFGLPluginManager.h"

#include <algorithm>

const CFFGLPluginManager::ParamInfo* CFFGLPluginManager::FindParamInfo( unsigned int index ) const
{
	// Any index at or past the end, including every index of an empty table, gives null.
	return index < params_.size() ? &params_[ index ] : nullptr;
}

CFFGLPluginManager::ParamInfo* CFFGLPluginManager::FindParamInfo( unsigned int index )
{
	return index < params_.size() ? &params_[ index ] : nullptr;
}

FFUInt32 CFFGLPluginManager::GetCapability( FFUInt32 capability ) const
{
	switch( capability )
	{
	case FF_CAP_SET_TIME:
		return IsTimeSupported() ? FF_SUPPORTED : FF_UNSUPPORTED;
	case FF_CAP_MINIMUM_INPUT_FRAMES:
		return minInputs_;
	case FF_CAP_MAXIMUM_INPUT_FRAMES:
		return maxInputs_;
	case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
		return topLeftOrientation_ ? FF_SUPPORTED : FF_UNSUPPORTED;
	default:
		return FF_UNSUPPORTED;
	}
}

FFResult CFFGLPluginManager::GetParamEvents( GetParamEventsStruct* request )
{
	if( !request )
		return FF_FAIL;
	// Counts parameters with any flag set, one per parameter however many flags it carries.
	FFUInt32 pending = 0;
	for( const ParamInfo& param : params_ )
		pending += param.pendingEvents != 0 ? 1 : 0;
	// A null array is the first of two calls: the host learns how many slots to provide, and
	// nothing is cleared.
	if( !request->events )
	{
		request->numEvents = pending;
		return FF_SUCCESS;
	}
	// The host's capacity bounds what we write; events that do not fit stay pending.
	const FFUInt32 capacity = request->numEvents;
	FFUInt32 written = 0;
	// Writes in index order up to the capacity; with 3 pending and capacity 2, the first two by
	// index are written and cleared and the third waits for the next call.
	for( FFUInt32 index = 0; index < params_.size() && written < capacity; ++index )
	{
		ParamInfo& param = params_[ index ];
		if( param.pendingEvents == 0 )
			continue;
		request->events[ written ].ParameterNumber = index;
		request->events[ written ].eventFlags = param.pendingEvents;
		param.pendingEvents = 0;
		++written;
	}
	request->numEvents = written;
	return FF_SUCCESS;
}

unsigned int CFFGLPluginManager::AddRangeParamInfo( const std::string& name, float defaultValue, float minimum, float maximum )
{
	ParamInfo info;
	info.name = name;
	info.displayName = name;
	info.type = FF_TYPE_STANDARD;
	// A standard parameter's default is reported as declared, whatever its magnitude:
	// values travel in the parameter's own units, not normalised to 0..1.
	info.defaultValue = defaultValue;
	info.range = RangeStruct{ minimum, maximum };
	// A standard parameter carries one element, its own name with the default value.
	info.elements.push_back( ParamElement{ name, defaultValue } );
	params_.push_back( std::move( info ) );
	return static_cast< unsigned int >( params_.size() - 1 );
}

unsigned int CFFGLPluginManager::AddOptionParamInfo( const std::string& name, const std::vector< std::string >& options, float defaultIndex )
{
	ParamInfo info;
	info.name = name;
	info.displayName = name;
	info.type = FF_TYPE_OPTION;
	info.defaultValue = defaultIndex;
	// Elements are valued 0, 1, 2 and so on in list order, the same numbers the default index
	// uses; the range stays 0..1.
	info.range = RangeStruct{ 0.0f, 1.0f };
	for( size_t i = 0; i < options.size(); ++i )
		info.elements.push_back( ParamElement{ options[ i ], static_cast< float >( i ) } );
	params_.push_back( std::move( info ) );
	return static_cast< unsigned int >( params_.size() - 1 );
}

void CFFGLPluginManager::SetParamDisplayName( unsigned int index, const std::string& displayName, bool notifyHost )
{
	ParamInfo* info = FindParamInfo( index );
	if( !info )
		return;
	info->displayName = displayName;
	if( notifyHost )
		info->pendingEvents |= FF_EVENT_FLAG_DISPLAY_NAME;
}
