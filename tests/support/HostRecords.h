// Well-formed input records for every function code that takes one, as a careful host
// fills them. Tests send them to check answers; the robustness test sends them to prove a
// plugin survives any code with any well-formed input.
#pragma once

#include "host/PluginLibrary.h"

#include <cstring>

namespace support
{
// True for the codes whose input is a pointer (a record, a double or a string buffer):
// sending them a small integer would be a host bug, not a plugin test.
inline bool TakesPointer( FFUInt32 code )
{
	switch( code )
	{
	case FF_SET_PARAMETER:
	case FF_PROCESS_OPENGL:
	case FF_INSTANTIATE_GL:
	case FF_SET_TIME:
	case FF_RESIZE:
	case FF_GET_PARAMETER_ELEMENT_NAME:
	case FF_GET_PARAMETER_ELEMENT_VALUE:
	case FF_SET_PARAMETER_ELEMENT_VALUE:
	case FF_SET_BEATINFO:
	case FF_SET_HOSTINFO:
	case FF_GET_RANGE:
	case FF_GET_THUMBNAIL:
	case FF_GET_FILE_PARAMETER_EXTENSION:
	case FF_GET_PARAMETER_EVENTS:
	case FF_GET_SEPARATOR_ELEMENT_INDEX:
	case FF_GET_PARAM_GROUP:
	case FF_GET_PARAM_DISPLAY_NAME:
		return true;
	default:
		return false;
	}
}

// One object holds one record of each kind; Fill( code, a, b ) sets the one for code and
// answers its address. a is the parameter (or first) number, b the element, separator or
// extension number, or a float's bits for the value of codes 8 and 37.
class HostRecords
{
public:
	static constexpr FFUInt32 kBufferSize = 64;

	void* Fill( FFUInt32 code, FFUInt32 a = 0, FFUInt32 b = 0 )
	{
		std::memset( buffer, 0x7E, sizeof( buffer ) );
		switch( code )
		{
		case FF_SET_PARAMETER:
			set = {};
			set.ParameterNumber = a;
			set.NewParameterValue = ffgl::MixedFromUInt( b );
			return &set;
		case FF_PROCESS_OPENGL:
			// No input texture and the default framebuffer: a minimal but complete frame.
			frame = {};
			return &frame;
		case FF_INSTANTIATE_GL:
		case FF_RESIZE:
			viewport = { 0, 0, 160, 90 };
			return &viewport;
		case FF_SET_TIME:
			seconds = 1.5;
			return &seconds;
		case FF_GET_PARAMETER_ELEMENT_NAME:
			elementName = { a, b };
			return &elementName;
		case FF_GET_PARAMETER_ELEMENT_VALUE:
			elementValue = { a, b };
			return &elementValue;
		case FF_SET_PARAMETER_ELEMENT_VALUE:
			setElement = {};
			setElement.ParameterNumber = a;
			setElement.ElementNumber = 0;
			setElement.NewParameterValue = ffgl::MixedFromUInt( b );
			return &setElement;
		case FF_SET_BEATINFO:
			beat = { 128.0f, 0.25f };
			return &beat;
		case FF_SET_HOSTINFO:
			hostInfo = { "ffhost", "1.0" };
			return &hostInfo;
		case FF_GET_RANGE:
			range = {};
			range.parameterNumber = a;
			range.range = { -5.0f, 7.0f };
			return &range;
		case FF_GET_THUMBNAIL:
			thumbnail = { 4, 4, buffer };
			return &thumbnail;
		case FF_GET_FILE_PARAMETER_EXTENSION:
			extension = { a, b };
			return &extension;
		case FF_GET_PARAMETER_EVENTS:
			events = { 0, nullptr };
			return &events;
		case FF_GET_SEPARATOR_ELEMENT_INDEX:
			separator = { a, b };
			return &separator;
		case FF_GET_PARAM_GROUP:
		case FF_GET_PARAM_DISPLAY_NAME:
			text = {};
			text.parameterNumber = a;
			text.buffer.address = buffer;
			text.buffer.maxToWrite = kBufferSize;
			return &text;
		default:
			return buffer;
		}
	}

	SetParameterStruct set = {};
	ProcessOpenGLStruct frame = {};
	FFGLViewportStruct viewport = {};
	double seconds = 0.0;
	GetParameterElementNameStruct elementName = {};
	GetParameterElementValueStruct elementValue = {};
	SetParameterElementValueStruct setElement = {};
	SetBeatinfoStruct beat = {};
	SetHostinfoStruct hostInfo = {};
	GetRangeStruct range = {};
	GetThumbnailStruct thumbnail = {};
	GetFileParameterExtensionStruct extension = {};
	GetParamEventsStruct events = {};
	GetSeparatorElementIndexStruct separator = {};
	GetStringStruct text = {};
	// Big enough for a 4 x 4 RGBA thumbnail and any string answer.
	char buffer[ kBufferSize ] = {};
};
} // namespace support
