// The effect framework object. An effect derives from it, declares its own parameters in
// its constructor and then calls SetupFramework once with its fragment text; from then on
// the framework declares its own parameters, assembles the programs, runs every pass of a
// frame and owns every GPU resource.
#pragma once

#include "debris/Debris.h"
#include "ffgl/FFGLQuickEffect.h"
#include "fields/AnalysisStage.h"
#include "fx/BeatClock.h"
#include "fx/EchoHistory.h"
#include "fx/FrameworkParams.h"
#include "fx/MainVariants.h"
#include "fx/MainOutput.h"
#include "fx/MemorySizes.h"
#include "fx/PerfLog.h"
#include "fx/PrePass.h"
#include "fx/ShaderAssembly.h"
#include "fx/StateMemory.h"
#include "pass/EffectUniforms.h"
#include "pass/FrameContext.h"
#include "pass/Subsystem.h"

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

	// Draw with the general main program only (a reference build for tests); call before
	// the frames.
	void UseMainVariants( bool use ) { useMainVariants_ = use; }
	// Frames the settings must hold before their variant is built (1: at once, for tests).
	void SetMainVariantSettleFrames( int frames ) { mainVariants_.SetSettleFrames( frames ); }
	int MainVariantCount() const { return mainVariants_.BuiltCount(); }

	// The memory passes, for tests and diagnostics.
	const fx::EchoHistory& Echo() const { return echo_; }
	const fx::StateMemory& State() const { return state_; }
	const fx::PrePass& Pre() const { return pre_; }

protected:
	// fragmentText: the effect's GLSL with an ordinary main. want3D asks for "Studio_3D" and
	// the 3D step; materialRow is the debris row "Auto" stands for (clamped to 0..9);
	// maskKind 2 = full frame with alpha, 1 = person with luma key, else person with alpha.
	void SetupFramework( const std::string& fragmentText, bool want3D, int materialRow, int maskKind );

	// A parameter of the effect whose values from `low` to `high` make a step of its text do
	// nothing. The main program is then also built without that step: the text sees
	// "#define FX_OFF_<name> 1" there and must draw exactly what those values would draw (a
	// value that is not a number keeps the step). Up to four; call after declaring the
	// parameter and before SetupFramework.
	void AddProgramSwitch( const char* name, float low, float high );
	// The effect's own form of its text for this frame, asked right before the main pass: a
	// number above 0 builds the main program with "#define FX_EFFECT_FORM n" in front, and
	// the text must draw exactly what its general form (0, no define) draws.
	virtual int EffectProgramForm() const { return 0; }

	// The memory features. An effect calls them in its constructor before SetupFramework,
	// which assembles and later builds the programs they need.
	// Echo history: `frames` past frames of the input (1 to 4; 0 or less: off) at `scale` of
	// the host viewport, one captured every `interval` seconds of host time (an effect
	// parameter named "Delay" overrides the interval). Read with echoAt, echoAge, echoCount.
	void EnableHistory( int frames, float scale = 0.5f, float interval = 0.1f );
	// State memory: `passes` runs of the effect's fxState( uv ) a frame (stateIter counts
	// them) into a memory of `scale` times the host viewport that survives between frames.
	// Read with stateAt, stateCell, stateTexel, stateDt.
	void EnableState( int passes = 1, float scale = 1.0f );
	// Pre pass: the effect's fxPre( uv ) once a frame into a smaller texture (`scale` of the
	// working height, at least 720 rows when the output has them, at most `pixelBudget`
	// pixels), or at a fixed size when `fixedWidth` is above 0. Read with preAt, preCell,
	// preTexel.
	void EnablePre( float scale = 0.5f, long long pixelBudget = fx::kDefaultPreBudget, int fixedWidth = 0, int fixedHeight = 0 );

	// A pass of the effect's own that feeds its main program: its programs are built after
	// the framework's in Init, it runs right before the main pass (once the main target and
	// its resolution are known), binds its results into the main program and is released in
	// Clean. The stage must outlive the framework object's GL life.
	void AddMainStage( pass::Subsystem& stage );

	// The field blur's fragment text, for a reference build that runs the text a faster one
	// replaced; call before the GL instantiation. `text` must outlive the object's GL life.
	void UseFieldBlurText( const char* text ) { analysis_.UseFieldBlurText( text ); }

private:
	// Everything the frame derives once, read from the host's call and the parameters.
	pass::FrameContext BeginFrame( const FFGLTextureStruct& input );
	// The main program is chosen per frame; DrawMainPass sends it its uniforms.
	bool SendsOwnUniforms() const override { return true; }
	// The main program for this frame's switches: a built variant, else the general one.
	ffglex::FFGLShader& ChooseMainProgram( const pass::FrameContext& frame );
	// The effect's main program into `target`, with every subsystem's inputs bound.
	void DrawMainPass( const pass::FrameContext& frame, const ffglex::Framebuffer& target, bool offscreen );

	fx::FrameworkParamSet paramSet_;
	bool motionFeature_ = false;
	bool genericInertia_ = false;
	bool brand_ = false;
	bool want3D_ = false;
	int defaultMaterialRow_ = 0;
	std::string stateText_;
	std::string preText_;

	// The main program's variants: the effect text and flags they are assembled from, the
	// effect's switches (the parameter found once, when the switch is added).
	std::string effectText_;
	fx::AssemblyFlags flags_;
	const char* switchNames_[ fx::MainVariant::kMaxSwitches ] = {};
	std::shared_ptr< ffglqs::Param > switchParams_[ fx::MainVariant::kMaxSwitches ];
	float switchLows_[ fx::MainVariant::kMaxSwitches ] = {};
	float switchHighs_[ fx::MainVariant::kMaxSwitches ] = {};
	int switchCount_ = 0;
	bool useMainVariants_ = true;
	fx::MainVariants mainVariants_;

	// The standard and parameter uniforms for programs made from the effect's text.
	class EffectUniformSource : public pass::EffectUniforms
	{
	public:
		explicit EffectUniformSource( const FXBase& owner ) : owner_( owner ) {}
		void Send( ffglex::FFGLShader& program ) const override;

	private:
		const FXBase& owner_;
	};

	static const int kMaxMainStages = 2;
	pass::Subsystem* mainStages_[ kMaxMainStages ] = {};
	int mainStageCount_ = 0;

	fields::AnalysisStage analysis_;
	fx::EchoHistory echo_;
	fx::PrePass pre_;
	fx::StateMemory state_;
	EffectUniformSource effectUniforms_{ *this };
	fx::MainOutput output_;
	debris::Debris debris_;
	fx::BeatClock beatClock_;
	// The performance log's share of this instance (pass timing is process-wide).
	fx::PerfLog perfLog_;
};
