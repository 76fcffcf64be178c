// The main program built for the switch settings of the frame. A step that a uniform
// switches off still costs its full work where fragments run in SIMD groups (both sides of
// a branch execute), so the framework builds the main program without the steps the
// current settings skip, once per combination met, and draws the same picture with less
// work. The general program (the kit's, built at Init) stays the fallback.
#pragma once

#include "ffgl/FFGLShader.h"
#include "fx/ShaderAssembly.h"

#include <string>

namespace fx
{
// What a frame's switches read: BeginFrame's decisions (see pass::FrameContext) and
// each effect switch's value against the range where its step does nothing.
struct VariantInputs
{
	// The inertial lag runs this frame, from the low-passed field on a large output.
	bool inertiaActive = false;
	bool inertiaLowPass = false;
	// Motion detection limits the effect to what moves.
	bool motionActive = false;
	int switchCount = 0;
	float switchValues[ MainVariant::kMaxSwitches ] = {};
	float switchLows[ MainVariant::kMaxSwitches ] = {};
	float switchHighs[ MainVariant::kMaxSwitches ] = {};
	// The effect's own form for this frame (0 = general), passed through.
	int effectForm = 0;
};

// The variant whose fixed steps are exactly those the general program runs for these
// values (the general program reads the same decisions; a switch value that is not a
// number keeps its step, as it does there).
MainVariant ChooseMainVariant( const VariantInputs& in );

// Up to kCapacity programs, one per variant the settings stay on. Each build costs a compile
// and, on a CPU driver, megabytes, so settings that keep changing (a hand on a slider, a
// host sending values frame by frame) draw with the general program and build nothing: a
// variant is built once the frame's variant has been the same for `settleFrames` frames in
// a row, and a full set gives up its least recently used program only once that has gone
// unused for kStaleFrames frames. A variant that failed to build is remembered (as long as
// it holds its slot) and not built again until Release.
//
// Where the driver compiles in the background, a build is only started: the general program
// keeps drawing until the driver reports the build complete (asked once a frame, without
// waiting), so a show never stalls on a compiler that takes tens of milliseconds.
class MainVariants
{
public:
	static const int kCapacity = 4;
	static const int kSettleFrames = 8;
	static const unsigned long long kStaleFrames = 600;

	// Whether a started build is complete: the driver's answer, or a test's.
	using CompletionQuery = bool ( * )( const ffglex::FFGLShader& building );
	// Builds started in the background (the driver offers parallel compilation), finished
	// once `query` (null: the driver) answers true; off: built where they are asked for.
	void UseParallelBuilds( bool parallel, CompletionQuery query = nullptr );
	// Finishes the started builds the driver reports complete; call once per frame.
	void PollBuilds();
	// A build started for `variant` and not finished yet.
	bool IsBuilding( const MainVariant& variant ) const;

	// Frames a variant must hold before it is built (tests build at once with 1).
	void SetSettleFrames( int frames ) { settleFrames_ = frames < 1 ? 1 : frames; }
	// Counts a frame that wants `variant`; call once per frame before Find.
	void NextFrame( const MainVariant& variant );
	// The program for `variant`, or null when it is not built yet or failed.
	ffglex::FFGLShader* Find( const MainVariant& variant );
	bool HasFailed( const MainVariant& variant ) const;
	// Whether the frame's variant may be built now: it has settled, and a slot is free or
	// holds a stale program.
	bool CanBuild() const;
	// Builds the program for `variant` from the texts; null when the driver refused them, or
	// while a build started in the background is not complete.
	ffglex::FFGLShader* Build( const MainVariant& variant, const std::string& vertex, const std::string& fragment );
	int BuiltCount() const;
	void Release();

private:
	struct Entry
	{
		MainVariant variant;
		ffglex::FFGLShader program;
		bool used = false;
		bool failed = false;
		bool building = false;
		unsigned long long lastUse = 0;
	};

	// The entry holding `variant`, or -1.
	int IndexOf( const MainVariant& variant ) const;
	// A free entry, else the one used longest ago.
	int IndexToReuse() const;

	Entry entries_[ kCapacity ];
	unsigned long long frame_ = 0;
	MainVariant wanted_;
	int wantedFrames_ = 0;
	int settleFrames_ = kSettleFrames;
	bool parallel_ = false;
	CompletionQuery query_ = nullptr;
};
} // namespace fx
