// The parameter table of one effect object, as the host sees it: index, name, display
// name, type, default, range, option elements, usage, visibility, group, pending events.
// Every object (the prototype and each instance) has its own table.
#pragma once

#include "ffgl/FFGL.h"

#include <string>
#include <vector>

class CFFGLPluginManager
{
public:
	struct ParamElement
	{
		std::string name;
		float value = 0.0f;
	};
	struct ParamInfo
	{
		std::string name;
		std::string displayName;
		FFUInt32 type = FF_TYPE_STANDARD;
		float defaultValue = 0.0f;
		std::string defaultText;
		RangeStruct range{ 0.0f, 1.0f };
		std::vector< ParamElement > elements;
		FFUInt32 usage = FF_USAGE_STANDARD;
		bool visible = true;
		std::string group;
		FFUInt64 pendingEvents = 0;
	};

	CFFGLPluginManager() = default;
	virtual ~CFFGLPluginManager() = default;
	CFFGLPluginManager( const CFFGLPluginManager& ) = delete;
	CFFGLPluginManager& operator=( const CFFGLPluginManager& ) = delete;

	unsigned int GetNumParams() const { return static_cast< unsigned int >( params_.size() ); }
	// Null when the index names no parameter.
	const ParamInfo* FindParamInfo( unsigned int index ) const;
	ParamInfo* FindParamInfo( unsigned int index );

	unsigned int GetMinInputs() const { return minInputs_; }
	unsigned int GetMaxInputs() const { return maxInputs_; }
	bool IsTopLeftTextureOrientationSupported() const { return topLeftOrientation_; }
	bool IsTimeSupported() const { return true; }

	// The answer of code 10 for a capability number.
	FFUInt32 GetCapability( FFUInt32 capability ) const;

	// Code 46: pending parameter events. A null array asks for the count only.
	FFResult GetParamEvents( GetParamEventsStruct* request );

protected:
	// Table entries in declaration order; the new entry's index is GetNumParams() - 1.
	unsigned int AddRangeParamInfo( const std::string& name, float defaultValue, float minimum, float maximum );
	unsigned int AddOptionParamInfo( const std::string& name, const std::vector< std::string >& options, float defaultIndex );
	// Sets the display name; raises a host event only when asked to.
	void SetParamDisplayName( unsigned int index, const std::string& displayName, bool notifyHost );

	void SetMinInputs( unsigned int count ) { minInputs_ = count; }
	void SetMaxInputs( unsigned int count ) { maxInputs_ = count; }
	void SetTopLeftTextureOrientation( bool supported ) { topLeftOrientation_ = supported; }

private:
	std::vector< ParamInfo > params_;
	unsigned int minInputs_ = 1;
	unsigned int maxInputs_ = 1;
	bool topLeftOrientation_ = false;
};
