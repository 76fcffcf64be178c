// The host-facing operations of one effect object. The dispatch in FFGLDispatch.cpp turns
// each function code into one of these calls; derived classes supply the behaviour.
#pragma once

#include "ffgl/FFGLPluginManager.h"

#include <string>

class CFFGLPlugin : public CFFGLPluginManager
{
public:
	CFFGLPlugin() = default;
	~CFFGLPlugin() override = default;

	// GL lifetime: the host's context is current during both.
	virtual FFResult InitGL( const FFGLViewportStruct* viewport ) = 0;
	virtual FFResult DeInitGL() = 0;

	// Parameters (index as the host counts them).
	virtual char* GetParameterDisplay( unsigned int index ) = 0;
	virtual FFResult SetFloatParameter( unsigned int index, float value ) = 0;
	virtual FFResult SetTextParameter( unsigned int index, const char* value ) = 0;
	virtual float GetFloatParameter( unsigned int index ) = 0;
	virtual char* GetTextParameter( unsigned int index ) = 0;

	// One frame into the framebuffer bound by the host.
	virtual FFResult ProcessOpenGL( ProcessOpenGLStruct* frame ) = 0;

	virtual FFResult SetTime( double seconds );
	virtual void SetBeatInfo( float bpm, float barPhase );
	virtual void SetHostInfo( const char* name, const char* version );
	virtual void SetSampleRate( unsigned int rate );
	// Called just before the host collects parameter events.
	virtual void OnParamEventsQuery() {}
	virtual FFUInt32 GetInputStatus( unsigned int index );
	virtual const char* GetShortName() { return nullptr; }
	virtual void Connect() {}
	virtual void Disconnect() {}
	virtual FFResult Resize( const FFGLViewportStruct* viewport );

	bool IsConnected() const { return connected_; }
	void SetConnected( bool connected ) { connected_ = connected; }

	double GetHostTime() const { return hostTime_; }
	float GetBpm() const { return bpm_; }
	float GetBarPhase() const { return barPhase_; }
	unsigned int GetViewportWidth() const { return viewport_.width; }
	unsigned int GetViewportHeight() const { return viewport_.height; }
	const FFGLViewportStruct& GetViewport() const { return viewport_; }

protected:
	void StoreViewport( const FFGLViewportStruct& viewport ) { viewport_ = viewport; }

	double hostTime_ = 0.0;
	float bpm_ = 120.0f;
	float barPhase_ = 0.0f;
	unsigned int sampleRate_ = 0;
	std::string hostName_;
	std::string hostVersion_;

private:
	FFGLViewportStruct viewport_{ 0, 0, 0, 0 };
	bool connected_ = false;
};
