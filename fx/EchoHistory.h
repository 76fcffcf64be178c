// Echo history: past frames of the input in a ring of up to four RGBA8 textures, captured
// every interval of host time and given to the main program newest first with their ages,
// for echoes and trails of the input itself. An effect switches it on with EnableHistory.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "ffgl/FFGLParams.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

#include <memory>

namespace fx
{
// The ring's bookkeeping apart from GL, so that its rules can be checked on their own:
// when a frame captures, which slots it writes, which slot each echoTex shows and its age.
class EchoSchedule
{
public:
	static constexpr int kSlots = 4;

	enum class Capture
	{
		kNone,
		// The slot at the write index takes the frame.
		kOneSlot,
		// Every slot takes the frame: nothing stale or undefined may stay in the ring.
		kEverySlot,
	};

	struct Plan
	{
		Capture capture;
		int slot;
	};

	// This frame's capture, recorded as done. A reset (every slot) is due after the ring
	// was created (`ringCreated`), at the first capture, when the clock went back and after
	// a pause of more than 1.5 s; otherwise one slot once `interval` seconds have passed,
	// measured in single precision so that 0.1 s at 60 frames a second is every sixth frame.
	// A clock that is not finite holds: no capture, except that a new ring is filled.
	Plan Advance( double now, float interval, int count, bool ringCreated );

	// The slot bound as echoTex`i` (newest first); i beyond the count repeats the oldest.
	int BoundSlot( int i, int count ) const;
	// Seconds since `slot` was captured, 0 when that is not above 0 (or not a number).
	float Age( int slot, double now ) const;

	void Reset();
	int WriteIndex() const { return writeIndex_; }
	double LastCapture() const { return lastCapture_; }

private:
	int writeIndex_ = 0;
	double captureTimes_[ kSlots ] = {};
	double lastCapture_ = -1.0;
};

// The interval between captures: the effect's "Delay" parameter when it has one (at least
// 0.02 s), else the interval the effect enabled the history with.
float EchoInterval( const ffglqs::Param* delay, float configured );

class EchoHistory : public pass::Subsystem
{
public:
	// The main pass's units: echoTex0 .. echoTex3 on kFirstUnit and the three after it.
	static const GLuint kFirstUnit = 9;

	static constexpr int kSlots = EchoSchedule::kSlots;

	EchoHistory();

	// `count` past frames (at most 4; 0 or less: off) at `scale` of the host viewport,
	// captured every `interval` seconds. Called while the effect is constructed.
	void Enable( int count, float scale, float interval );
	// The effect's "Delay" parameter, when it declared one: it then sets the interval.
	void UseDelayParameter( std::shared_ptr< ffglqs::Param > delay ) { delay_ = std::move( delay ); }

	bool IsOn() const { return count_ > 0; }
	int Count() const { return count_; }
	// The capture program at the instantiation, when the history is on.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;

	// The ring at this frame's echo size; creates again on a new size or a missing slot 0.
	// A creation failure leaves the size 0 x 0 (no capture, no binding) and the next frame
	// tries again. Always true: the frame goes on without the history.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The capture of this frame, if one is due.
	void Run( pass::FrameContext& frame ) override;
	// echoTex0..3 on units 9..12, newest first, with echoAge and echoCount.
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	pass::Size Size() const { return size_; }
	const EchoSchedule& Schedule() const { return schedule_; }
	const ffglex::RenderTarget& Slot( int slot ) const { return ring_[ slot ]; }

private:
	void ReleaseRing();

	pass::ProgramSlot captureProgram_;
	std::shared_ptr< ffglqs::Param > delay_;
	int count_ = 0;
	float scale_ = 0.5f;
	float interval_ = 0.1f;

	ffglex::RenderTarget ring_[ kSlots ];
	pass::Size size_;
	bool created_ = false;
	EchoSchedule schedule_;
};
} // namespace fx
