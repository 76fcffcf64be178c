// Parameters as objects (the quick-start layer): a range parameter carries a float in its
// own units, an option parameter the index of the selected option as a float.
#pragma once

#include "ffgl/FFGL.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs
{
class Param
{
public:
	Param( std::string name, FFUInt32 type, float value );
	virtual ~Param() = default;

	const std::string& GetName() const { return name_; }
	FFUInt32 GetType() const { return type_; }
	float GetValue() const { return value_; }
	virtual void SetValue( float value ) { value_ = value; }

protected:
	std::string name_;
	FFUInt32 type_;
	float value_;
};

class ParamRange : public Param
{
public:
	static std::shared_ptr< ParamRange > Create( const std::string& name, float defaultValue, RangeStruct range );
	ParamRange( const std::string& name, float defaultValue, RangeStruct range );

	RangeStruct GetRange() const { return range_; }
	float GetDefault() const { return default_; }

private:
	RangeStruct range_;
	float default_;
};

class ParamOption : public Param
{
public:
	static std::shared_ptr< ParamOption > Create( const std::string& name, const std::vector< std::string >& options, unsigned int defaultIndex );
	ParamOption( const std::string& name, const std::vector< std::string >& options, unsigned int defaultIndex );

	// A value whose truncation names an option is kept as sent; anything else (out of
	// range, NaN, infinite) selects option 0.
	void SetValue( float value ) override;
	const std::vector< std::string >& GetOptions() const { return options_; }
	unsigned int GetDefaultIndex() const { return defaultIndex_; }

private:
	std::vector< std::string > options_;
	unsigned int defaultIndex_;
};
} // namespace ffglqs
