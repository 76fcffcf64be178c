// The effect framework object. An effect derives from it, declares its own parameters in
// its constructor and then calls SetupFramework once with its fragment text; from then on
// the framework declares its own parameters, assembles the programs, runs every pass of a
// frame and owns every GPU resource.
#pragma once

#include "ffgl/FFGLQuickEffect.h"
#include "fields/AnalysisStage.h"
#include "fx/BeatClock.h"
#include "fx/FrameworkParams.h"
#include "fx/MainOutput.h"
#include "fx/PerfLog.h"
#include "fx/ShaderAssembly.h"
#include "pass/FrameContext.h"

#include <string>

class FXBase : public ffglqs::Effect
{
public:
	FXBase();
	~FXBase() override;

	FFResult Init() override;
	FFResult Render( ProcessOpenGLStruct* frame ) override;
	void Clean() override;

	// Hooks at fixed points of the frame; empty here.
	virtual void BeforeMainDraw() {}
	virtual void AfterMainDraw() {}
	virtual void AfterAnalysis() {}
	virtual void BindBrand( GLuint /*mainProgram*/ ) {}
	virtual void UnbindBrand() {}

	// Derived feature flags and settings, readable for tests and diagnostics.
	bool HasMotionFeature() const { return motionFeature_; }
	bool HasGenericInertia() const { return genericInertia_; }
	bool HasBrand() const { return brand_; }
	bool Wants3D() const { return want3D_; }
	int GetDefaultMaterialRow() const { return defaultMaterialRow_; }
	const std::string& GetMainText() const { return GetFragmentShader(); }
	const std::string& GetStateText() const { return stateText_; }
	const std::string& GetPreText() const { return preText_; }

protected:
	// fragmentText: the effect's GLSL with an ordinary main. want3D asks for "Studio_3D" and
	// the 3D step; materialRow is the debris row "Auto" stands for (clamped to 0..9);
	// maskKind 2 = full frame with alpha, 1 = person with luma key, else person with alpha.
	void SetupFramework( const std::string& fragmentText, bool want3D, int materialRow, int maskKind );

private:
	// Everything the frame derives once, read from the host's call and the parameters.
	pass::FrameContext BeginFrame( const FFGLTextureStruct& input );
	// The effect's main program into `target`, with every subsystem's inputs bound.
	void DrawMainPass( const pass::FrameContext& frame, const ffglex::Framebuffer& target, bool offscreen );

	fx::FrameworkParamSet paramSet_;
	bool motionFeature_ = false;
	bool genericInertia_ = false;
	bool brand_ = false;
	bool want3D_ = false;
	int defaultMaterialRow_ = 0;
	bool stateOn_ = false;
	bool preOn_ = false;
	std::string stateText_;
	std::string preText_;

	fields::AnalysisStage analysis_;
	fx::MainOutput output_;
	fx::BeatClock beatClock_;
	// The performance log's share of this instance (pass timing is process-wide).
	fx::PerfLog perfLog_;
};
