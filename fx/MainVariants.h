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
	bool largeOutput = false;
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
class MainVariants
{
public:
	static const int kCapacity = 4;
	static const int kSettleFrames = 8;
	static const unsigned long long kStaleFrames = 600;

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
	// Builds the program for `variant` from the texts; null when the driver refused them.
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
};
} // namespace fx
