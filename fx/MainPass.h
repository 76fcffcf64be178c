// The main pass: the effect's program, assembled with the framework's main around it, drawn
// into the target the main output chose, with every stage's inputs bound. It keeps the
// program's texts and switches, the variants built for the frame's switches, the beat clock
// and the draw; the general program is the kit's, built at the instantiation.
#pragma once

#include "ffgl/FFGLParams.h"
#include "ffgl/FFGLShader.h"
#include "fx/BeatClock.h"
#include "fx/MainVariants.h"
#include "fx/ShaderAssembly.h"
#include "pass/Subsystem.h"

#include <memory>
#include <string>

namespace fx
{
// What the main pass borrows from the framework object: the kit's general program and the
// texts a variant is built with, the effect's choice of form, every stage's inputs and the
// hooks an effect overrides.
class MainPassOwner
{
public:
	virtual ffglex::FFGLShader& GeneralProgram() = 0;
	// The kit's vertex program and its fragment header (every parameter declared).
	virtual std::string VertexText() const = 0;
	virtual std::string FragmentHeader() const = 0;
	virtual int EffectForm() const = 0;
	// Every stage's textures and uniforms for the main program, in the frame's order.
	virtual void AddStageInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const = 0;
	// Around the draw, with the target, the program and the inputs bound.
	virtual void BeforeDraw( GLuint program ) = 0;
	virtual void AfterDraw() = 0;

protected:
	~MainPassOwner() = default;
};

class MainPass : public pass::Subsystem
{
public:
	// The unit of the current input, in the main pass and in every pass run from the
	// effect's text.
	static const GLuint kInputUnit = 0;

	explicit MainPass( MainPassOwner& owner ) : owner_( owner ) {}

	// The effect's text and the flags every main program is assembled with; answers the
	// general program's text.
	std::string Setup( const std::string& effectText, const AssemblyFlags& flags );
	// A switch of the effect (see FXBase::AddProgramSwitch); `param` may be empty.
	void AddSwitch( const char* name, std::shared_ptr< ffglqs::Param > param, float low, float high );

	// Draw with the general program only (a reference build for tests).
	void UseVariants( bool use ) { useVariants_ = use; }
	// Frames the settings must hold before their variant is built.
	void SetVariantSettleFrames( int frames ) { variants_.SetSettleFrames( frames ); }
	int VariantCount() const { return variants_.BuiltCount(); }
	// Variants built in the background (see MainVariants::UseParallelBuilds).
	void UseParallelBuilds( bool parallel, MainVariants::CompletionQuery query ) { variants_.UseParallelBuilds( parallel, query ); }
	// The program that drew the last main pass (its GL name).
	GLuint LastProgram() const { return lastProgram_; }

	// `beatClock` for the passes before the main pass.
	float BeatClockBeforeMain( float barPhase ) const { return beatClock_.BeforeMain( barPhase ); }

	// The draw into `frame.mainTarget`, when the frame has one.
	void Run( pass::FrameContext& frame ) override;
	// Frees the variants; the general program is the kit's.
	void Clean() override;

private:
	// The main program for this frame's switches: a built variant, else the general one.
	ffglex::FFGLShader& ChooseProgram( const pass::FrameContext& frame );

	MainPassOwner& owner_;
	std::string effectText_;
	AssemblyFlags flags_;
	const char* switchNames_[ MainVariant::kMaxSwitches ] = {};
	std::shared_ptr< ffglqs::Param > switchParams_[ MainVariant::kMaxSwitches ];
	float switchLows_[ MainVariant::kMaxSwitches ] = {};
	float switchHighs_[ MainVariant::kMaxSwitches ] = {};
	int switchCount_ = 0;
	bool useVariants_ = true;
	MainVariants variants_;
	GLuint lastProgram_ = 0;
	BeatClock beatClock_;
};
} // namespace fx
