// What every stage of the frame offers the frame driver. A stage owns its targets, programs,
// counters and failed flags; nothing else touches them. Stages never include each other:
// they meet through the frame context (what earlier stages produced) and the main pass's
// input list.
#pragma once

#include "pass/FrameContext.h"
#include "pass/MainInputs.h"
#include "pass/ProgramSlot.h"
#include "pass/TextureList.h"

namespace pass
{
// The framework's features fixed at construction, which decide which programs a stage
// needs at all.
struct StageFeatures
{
	// The effect left the motion controls to the framework.
	bool motion = false;
	// The framework displaces the effect's coordinate by the body's inertial lag.
	bool inertiaLag = false;
};

// When a stage's program is built: at the instantiation (a failure fails it), by the stage
// itself the first time a frame needs it (a failure keeps its feature off until Clean), or
// never for this effect.
enum class ProgramNeed
{
	kAtInit,
	kOnFirstNeed,
	kNever,
};

// The programs of every stage, with their rules, in the order the stages list them. Fixed
// capacity, no allocation.
class ProgramList
{
public:
	static const int kCapacity = 48;

	void Add( ProgramSlot& slot, ProgramNeed need )
	{
		if( count_ < kCapacity )
			entries_[ count_++ ] = Entry{ &slot, need };
	}
	int Count() const { return count_; }
	ProgramSlot& Slot( int i ) const { return *entries_[ i ].slot; }
	ProgramNeed Need( int i ) const { return entries_[ i ].need; }

private:
	struct Entry
	{
		ProgramSlot* slot;
		ProgramNeed need;
	};
	Entry entries_[ kCapacity ] = {};
	int count_ = 0;
};

class Subsystem
{
public:
	virtual ~Subsystem() = default;

	// Every program of the stage, each with its rule for these features.
	virtual void ListPrograms( const StageFeatures& /*features*/, ProgramList& /*programs*/ ) {}

	// Makes sure the targets wanted by this frame's sizes exist, before any stage of the
	// frame draws; a stage whose decision later stages need (where the main pass draws, at
	// what resolution) publishes it into the frame here. False only when the frame cannot go
	// on without them; a stage that can skip its passes answers true.
	virtual bool EnsureTargets( FrameContext& /*frame*/ ) { return true; }
	// This frame's passes; results go into the frame (or the stage's own state).
	virtual void Run( FrameContext& frame ) = 0;
	// Appends this stage's textures and uniforms for the main pass.
	virtual void AddMainInputs( const FrameContext& /*frame*/, MainInputs& /*inputs*/ ) const {}
	// Appends every texture the stage holds now (for the memory figures); a texture it
	// shares with other instances counts for each of them.
	virtual void ListTextures( TextureList& /*textures*/ ) const {}
	// Releases every GL object (a context must be current) and returns to the state of a
	// new instance.
	virtual void Clean() = 0;
};
} // namespace pass
