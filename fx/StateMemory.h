// State memory: an effect-defined texture that survives from frame to frame, written by one
// or more state passes per frame that run the effect's own fxState, each pass reading what
// the previous one wrote; for trails, growth or distance fields. An effect switches it on
// with EnableState.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "fx/EffectTextPass.h"
#include "pass/TargetPair.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

#include <string>

namespace fx
{
// The state memory's clock, apart from GL: the time step `stateDt` and when the memory
// starts afresh.
class StateClock
{
public:
	static constexpr float kResetStep = 1.0f / 60.0f;

	struct Step
	{
		// Clear the memory: the targets were just created, or this is the first frame, the
		// clock went back or paused for more than a second.
		bool reset;
		float dt;
	};

	// A step between 1/240 and 1/15 s, or 1/60 s on a reset. A clock that is not finite
	// holds: a step of 1/60 s and no reset unless the targets are new.
	Step Advance( double now, bool targetsCreated );
	void Reset();
	float Dt() const { return dt_; }
	double LastTime() const { return last_; }

private:
	double last_ = -1.0;
	float dt_ = kResetStep;
};

class StateMemory : public pass::Subsystem
{
public:
	// The main pass's (and the state passes') unit for the state memory.
	static const GLuint kMainUnit = 8;

	StateMemory();

	// `passes` state passes per frame (0 or less: none) into a memory of `scale` times the
	// host viewport. Called while the effect is constructed.
	void Enable( int passes, float scale );
	bool IsOn() const { return on_; }
	int Passes() const { return passes_; }

	// The state program: the kit's vertex program, and the kit's header followed by the
	// effect's text assembled as its state variant. Set once, at construction.
	void SetProgramTexts( const std::string& vertexText, const std::string& fragmentText ) { program_.SetTexts( vertexText, fragmentText ); }
	// The state program at the instantiation, when the memory is on.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The pair at this frame's state size; creates again on a new size or a missing first
	// target. A creation failure leaves the size 0 x 0 (no passes, no binding) and the next
	// frame tries again. Always true.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The clock, the clear on a reset, then the passes, each flipping the pair.
	void Run( pass::FrameContext& frame ) override;
	// stateTex on unit 8 (the newest target), stateTexel and stateDt.
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	pass::Size Size() const { return size_; }
	const StateClock& Clock() const { return clock_; }
	const ffglex::RenderTarget& Newest() const { return pair_.Newest(); }

private:
	void ReleasePair();

	EffectTextProgram program_{ "state" };
	bool on_ = false;
	int passes_ = 1;
	float scale_ = 1.0f;

	pass::FramebufferPair pair_;
	pass::Size size_;
	bool created_ = false;
	StateClock clock_;
};
} // namespace fx
