// The effect framework object. An effect derives from it, declares its own parameters in
// its constructor and then calls SetupFramework once with its fragment text; from then on
// the framework declares its own parameters, assembles the programs, runs every pass of a
// frame and owns every GPU resource.
#pragma once

#include "ffgl/FFGLQuickEffect.h"
#include "fields/AnalysisFields.h"
#include "fields/BodyPhysics.h"
#include "fx/PerfLog.h"
#include "fx/RenderScale.h"
#include "fx/ShaderAssembly.h"
#include "fx/SharedTargets.h"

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

	// A parameter's current value by name; `fallback` when there is none.
	float ParamValue( const char* name, float fallback ) const;

private:
	// The mask settings the analysis stage reads once per frame.
	struct MaskSettings
	{
		float scope;
		float maskMode;
		float lumaKey;
		float edgeSmooth;
		float amin; // alpha floor of the temporal blends, from the last physics step
	};

	// What one frame works out before its passes run.
	struct FrameSizes
	{
		GLint hostViewport[ 4 ];
		float renderScale;
		fx::WorkingSize working;
		bool largeOutput;
		float maxU;
		float maxV;
	};

	void DeclareFrameworkParams( bool want3D, int maskKind );
	MaskSettings ReadMaskSettings() const;
	// "stab": fixes the frame's current input.
	void RunStabilisation( const FFGLTextureStruct& input, const MaskSettings& mask, const FrameSizes& sizes );
	// "fields": the analysis passes at field size.
	void RunFieldPasses( const MaskSettings& mask, const FrameSizes& sizes );
	// Chooses the main pass's target; answers the off-screen target or null for the host's.
	ffglex::FFGLFBO* ChooseMainTarget( const FrameSizes& sizes );
	// The main pass into the chosen target; an off-screen target is cleared first.
	void RunMainPass( const FrameSizes& sizes, ffglex::FFGLFBO* offscreen );
	void DrawMainPass( const FrameSizes& sizes, bool offscreen );
	void Blit( const FrameSizes& sizes );
	bool EnsureCopyProgram();

	int defaultMaterialRow_ = 0;
	bool motionFeature_ = false;
	bool genericInertia_ = false;
	bool brand_ = false;
	bool want3D_ = false;
	bool stateOn_ = false;
	bool preOn_ = false;
	std::string stateText_;
	std::string preText_;

	fields::AnalysisFields analysis_;
	fields::BodyPhysics physics_;
	GLuint currentInput_ = 0;

	// Beat clock.
	int barCount_ = 0;
	float lastPhase_ = 0.0f;

	// Reduced-size main pass and its blit.
	fx::SharedTargetSlot reducedTarget_;
	ffglex::FFGLShader copyProgram_;
	bool copyFailed_ = false;

	// The performance log's share of this instance (pass timing is process-wide).
	fx::PerfLog perfLog_;
};
