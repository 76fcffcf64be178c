/*
 * Default host-information calls that store what the host sent for derived classes to read.
 */
#include "ffgl/FFGLPlugin.h"

FFResult CFFGLPlugin::SetTime( double seconds )
{
	hostTime_ = seconds;
	return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo( float bpm, float barPhase )
{
	bpm_ = bpm;
	barPhase_ = barPhase;
}

void CFFGLPlugin::SetHostInfo( const char* name, const char* version )
{
	hostName_ = name ? name : "";
	hostVersion_ = version ? version : "";
}

void CFFGLPlugin::SetSampleRate( unsigned int rate )
{
	sampleRate_ = rate;
}

FFUInt32 CFFGLPlugin::GetInputStatus( unsigned int index )
{
	// Inputs below GetMaxInputs() report in use; any other index fails.
	return index < GetMaxInputs() ? FF_INPUT_INUSE : FF_FAIL;
}

FFResult CFFGLPlugin::Resize( const FFGLViewportStruct* viewport )
{
	// A null viewport fails and keeps the previous one.
	if( !viewport )
		return FF_FAIL;
	viewport_ = *viewport;
	return FF_SUCCESS;
}
