// The quick-start plugin: parameters as objects, one main fragment program with the kit's
// header, the standard uniforms, and the per-frame clock. Derived classes supply Init,
// Update, Render and Clean.
#pragma once

#include "ffgl/FFGLParams.h"
#include "ffgl/FFGLPlugin.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffglqs
{
class Plugin : public CFFGLPlugin
{
public:
	Plugin();
	~Plugin() override;

	FFResult InitGL( const FFGLViewportStruct* viewport ) override;
	FFResult DeInitGL() override;
	char* GetParameterDisplay( unsigned int index ) override;
	FFResult SetFloatParameter( unsigned int index, float value ) override;
	FFResult SetTextParameter( unsigned int index, const char* value ) override;
	float GetFloatParameter( unsigned int index ) override;
	char* GetTextParameter( unsigned int index ) override;
	FFResult ProcessOpenGL( ProcessOpenGLStruct* frame ) override;

	// Called after the main program compiled / before it is released.
	virtual FFResult Init() { return FF_SUCCESS; }
	virtual void Update() {}
	virtual FFResult Render( ProcessOpenGLStruct* frame ) = 0;
	virtual void Clean() {}

	// The kit's header (version, output, standard uniforms, one uniform per parameter) that
	// goes in front of every fragment body the kit builds.
	std::string CreateFragmentHeader() const;
	const std::string& GetFragmentShader() const { return fragmentShader_; }
	virtual std::string GetVertexShader() const;
	// The vertex program drawing the quad, with or without the maxUV scaling of i_uv.
	static std::string QuadVertexShader( bool scaleByMaxUV );

	// The standard uniforms and every parameter's uniform into a bound program.
	void SendDefaultUniforms( ffglex::FFGLShader& shader ) const;
	void SendParams( ffglex::FFGLShader& shader ) const;

	// A parameter by its exact name; empty when there is none.
	std::shared_ptr< Param > GetParam( const char* name ) const;
	const std::vector< std::shared_ptr< Param > >& GetParams() const { return params_; }

	unsigned int GetFrameCounter() const { return frame_; }
	float GetTime() const { return time_; }
	float GetDeltaTime() const { return deltaTime_; }

protected:
	void AddParam( const std::shared_ptr< Param >& param );
	void SetParamDisplayName( const std::string& name, const std::string& displayName, bool notifyHost );
	using CFFGLPluginManager::SetParamDisplayName;
	void SetFragmentShader( const std::string& text ) { fragmentShader_ = text; }
	// A plugin that draws with programs of its own choosing sends them the standard uniforms
	// and the parameters itself; the kit then sends nothing to its main program.
	virtual bool SendsOwnUniforms() const { return false; }

	ffglex::FFGLShader shader_;
	ffglex::FFGLScreenQuad quad_;

private:
	void UpdateTime();

	std::vector< std::shared_ptr< Param > > params_;
	std::string fragmentShader_;
	unsigned int frame_ = 0;
	float time_ = 0.0f;
	float deltaTime_ = 0.0f;
	float previousTime_ = 0.0f;
	int64_t startNanoseconds_ = 0;
};
} // namespace ffglqs
