// Packing and reading the 8-byte FFMixed that every plugMain call carries, the same on both
// sides of the interface: a plugin answering and a host asking.
#pragma once

#include "ffgl/FFGL.h"

#include <cstdint>
#include <cstring>

namespace ffgl
{
// A number in the low half; the high half must be zero, not stack garbage, because the
// other side may read the whole union.
inline FFMixed MixedFromUInt( FFUInt32 value )
{
	FFMixed mixed;
	mixed.PointerValue = nullptr;
	mixed.UIntValue = value;
	return mixed;
}

inline FFMixed MixedFromPointer( const void* pointer )
{
	FFMixed mixed;
	mixed.PointerValue = const_cast< void* >( pointer );
	return mixed;
}

// Float parameter values travel as the raw bits of a 32-bit float in UIntValue.
inline FFUInt32 FloatBits( float value )
{
	FFUInt32 bits = 0;
	std::memcpy( &bits, &value, sizeof( bits ) );
	return bits;
}

inline float BitsToFloat( FFUInt32 bits )
{
	float value = 0.0f;
	std::memcpy( &value, &bits, sizeof( value ) );
	return value;
}

inline FFMixed MixedFromFloat( float value )
{
	return MixedFromUInt( FloatBits( value ) );
}

// True for the answer FF_FAIL in the low half and nothing in the high half.
inline bool IsFail( FFMixed answer )
{
	return reinterpret_cast< uintptr_t >( answer.PointerValue ) == FF_FAIL;
}

// Parameters whose values are texts (passed as pointers) rather than float bits.
inline bool IsTextType( FFUInt32 type )
{
	return type == FF_TYPE_TEXT || type == FF_TYPE_FILE;
}
} // namespace ffgl
