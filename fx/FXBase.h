// The effect framework object. An effect derives from it, declares its own parameters in
// its constructor and then calls SetupFramework once with its fragment text; from then on
// the framework declares its own parameters, assembles the programs, runs every pass of a
// frame and owns every GPU resource.
#pragma once

#include "ffgl/FFGLQuickEffect.h"
#include "fx/BeginFrame.h"
#include "fx/EchoHistory.h"
#include "fx/FrameStages.h"
#include "fx/FrameworkParams.h"
#include "fx/MainPass.h"
#include "fx/MemorySizes.h"
#include "fx/PassTiming.h"
#include "fx/PerfLog.h"
#include "fx/PrePass.h"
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
	bool HasInertiaLag() const { return inertiaLag_; }
	bool Wants3D() const { return want3D_; }
	int GetDefaultMaterialRow() const { return defaultMaterialRow_; }
	const std::string& GetMainText() const { return GetFragmentShader(); }
	const std::string& GetStateText() const { return stateText_; }
	const std::string& GetPreText() const { return preText_; }

	// Draw with the general main program only (a reference build for tests); call before
	// the frames.
	void UseMainVariants( bool use ) { stages_.Main().UseVariants( use ); }
	// Whether the inertial lag's disc leaves out its taps where the displacement around a
	// pixel is too small to move it (on by default; off for a test that compares it with
	// the whole disc).
	void UseInertiaReach( bool use ) { stages_.Reach().Use( use ); }
	// Frames the settings must hold before their variant is built (1: at once, for tests).
	void SetMainVariantSettleFrames( int frames ) { stages_.Main().SetVariantSettleFrames( frames ); }
	int MainVariantCount() const { return stages_.Main().VariantCount(); }
	// Build the variants in the background as on a driver that offers parallel compilation,
	// whatever this one offers, asking `query` whether a build is complete (null: the
	// driver). For tests; call before the GL instantiation.
	void UseParallelMainBuilds( fx::MainVariants::CompletionQuery query )
	{
		forceParallelBuilds_ = true;
		parallelQuery_ = query;
	}
	// The program that drew the last main pass (its GL name), for tests.
	GLuint LastMainProgram() const { return stages_.Main().LastProgram(); }

	// The stages in the frame's order, each by its name, and the textures each holds now:
	// what the memory figures of an instance are counted from.
	int StageCount() const { return stages_.Count(); }
	const char* StageName( int row ) const { return stages_.At( row ).name; }
	void ListStageTextures( int row, pass::TextureList& textures ) const { stages_.At( row ).stage->ListTextures( textures ); }

	// The memory passes, for tests and diagnostics.
	const fx::EchoHistory& Echo() const { return stages_.Echo(); }
	const fx::StateMemory& State() const { return stages_.State(); }
	const fx::PrePass& Pre() const { return stages_.Pre(); }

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
	// How much of the effect's picture the frame shows, asked once a frame before any pass
	// runs: 1 (the default) the effect as drawn, at 0 (or below, or not a number) the host's
	// input passes through untouched, and in between the debris' pieces are laid over the
	// picture at that strength (the effect's own text blends itself). Past 1 reads as 1.
	virtual float EffectAmount() const { return 1.0f; }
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

	// A pass of the effect's own that feeds its main program: its programs are built with
	// the framework's in Init, it runs right before the main pass (once the main target and
	// its resolution are known), binds its results into the main program and is released in
	// Clean. The stage must outlive the framework object's GL life.
	// `name` names it in figures and reports.
	void AddMainStage( pass::Subsystem& stage, const char* name );

	// The field blur's fragment text, for a reference build that runs a reference blur;
	// call before the GL instantiation. `text` must outlive the object's GL life.
	void UseFieldBlurText( const char* text ) { stages_.Analysis().Mask().UseBlurText( text ); }
	// The same for the physics pass's fragment text.
	void UsePhysicsText( const char* text ) { stages_.Analysis().Physics().UsePhysicsText( text ); }

private:
	// Everything the frame derives once, read from the host's call and the parameters.
	pass::FrameContext BeginFrame( const FFGLTextureStruct& input );
	// The main program is chosen per frame; the main pass sends it its uniforms.
	bool SendsOwnUniforms() const override { return true; }

	fx::FrameworkParamSet paramSet_;
	bool motionFeature_ = false;
	bool inertiaLag_ = false;
	bool brand_ = false;
	bool forceParallelBuilds_ = false;
	fx::MainVariants::CompletionQuery parallelQuery_ = nullptr;
	bool want3D_ = false;
	int defaultMaterialRow_ = 0;
	std::string stateText_;
	std::string preText_;
	// What the next BeginFrame carries over from the last frame that ran.
	fx::FramePast past_;

	// What the stages borrow from the framework object: the standard and parameter uniforms
	// for programs made from the effect's text, and the main pass's general program, texts,
	// inputs and hooks.
	class Services : public pass::EffectUniforms, public fx::MainPassOwner
	{
	public:
		explicit Services( FXBase& owner ) : owner_( owner ) {}
		void Send( ffglex::FFGLShader& program ) const override;
		ffglex::FFGLShader& GeneralProgram() override { return owner_.shader_; }
		std::string VertexText() const override { return owner_.GetVertexShader(); }
		std::string FragmentHeader() const override { return owner_.CreateFragmentHeader(); }
		int EffectForm() const override { return owner_.EffectProgramForm(); }
		void AddStageInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
		void BeforeDraw( GLuint program ) override;
		void AfterDraw() override;

	private:
		FXBase& owner_;
	};
	Services services_{ *this };

	// The stages in the frame's order, each owning its programs, targets and counters.
	fx::FrameStages stages_{ services_ };

	// The performance log's share of this instance, and its queries for the pass times
	// (whose sums are process-wide).
	fx::PerfLog perfLog_;
	ffglex::QuerySet segmentQueries_;
};
