/*
 * Maps a frame's decisions and switch values to a MainVariant, and caches programs built for
 * variants. ChooseMainVariant packs the inertia path, the reveal flag, the switch-off bits and the
 * effect form. MainVariants holds kCapacity entries, each with its variant, its program,
 * used/failed/building flags and the frame it was last used. NextFrame counts how long the wanted
 * variant has held, and CanBuild gates a build on that count and on a free or stale slot. Build
 * compiles either at once or in the background, and PollBuilds finishes background builds once the
 * completion query answers true.
 */
#include "fx/MainVariants.h"

namespace fx
{
MainVariant ChooseMainVariant( const VariantInputs& in )
{
	MainVariant variant;
	// 0 when inertia is off, 1 when it is active, and 2 when it is active with the low-pass set.
	variant.inertiaPath = !in.inertiaActive ? 0 : ( in.inertiaLowPass ? 2 : 1 );
	variant.reveal = in.motionActive ? 1 : 0;
	for( int i = 0; i < in.switchCount && i < MainVariant::kMaxSwitches; ++i )
	{
		// Off only within the range: a value that is not a number keeps the step.
		const float value = in.switchValues[ i ];
		// The range is inclusive at both ends: with low 0 and high 0, a value of 0 sets bit i and
		// a value of 0.01 does not.
		if( value >= in.switchLows[ i ] && value <= in.switchHighs[ i ] )
			variant.switchesOff |= 1u << i;
	}
	// A negative form is clamped to 0, the general form.
	variant.effect = in.effectForm > 0 ? in.effectForm : 0;
	return variant;
}

int MainVariants::IndexOf( const MainVariant& variant ) const
{
	// Only used entries match, so a slot emptied by Release never answers.
	for( int i = 0; i < kCapacity; ++i )
	{
		if( entries_[ i ].used && entries_[ i ].variant == variant )
			return i;
	}
	return -1;
}

namespace
{
bool DriverReportsComplete( const ffglex::FFGLShader& building )
{
	return building.IsBuildComplete();
}
} // namespace

void MainVariants::UseParallelBuilds( bool parallel, CompletionQuery query )
{
	parallel_ = parallel;
	// A null query falls back to asking the shader itself whether its build is complete.
	query_ = query ? query : &DriverReportsComplete;
}

void MainVariants::PollBuilds()
{
	for( Entry& entry : entries_ )
	{
		// Only entries still building are asked. A completed one is finished exactly once, and is
		// marked failed when FinishBuild refuses it.
		if( !entry.building || !query_( entry.program ) )
			continue;
		entry.building = false;
		entry.failed = !entry.program.FinishBuild();
	}
}

bool MainVariants::IsBuilding( const MainVariant& variant ) const
{
	const int index = IndexOf( variant );
	return index >= 0 && entries_[ index ].building;
}

ffglex::FFGLShader* MainVariants::Find( const MainVariant& variant )
{
	const int index = IndexOf( variant );
	// Failed and still-building entries are never handed out.
	if( index < 0 || entries_[ index ].failed || entries_[ index ].building )
		return nullptr;
	entries_[ index ].lastUse = frame_;
	return &entries_[ index ].program;
}

int MainVariants::IndexToReuse() const
{
	// A free slot, else the one used longest ago.
	int oldest = 0;
	for( int i = 0; i < kCapacity; ++i )
	{
		if( !entries_[ i ].used )
			return i;
		// Strict less-than keeps the lowest index among equally old entries.
		if( entries_[ i ].lastUse < entries_[ oldest ].lastUse )
			oldest = i;
	}
	return oldest;
}

void MainVariants::NextFrame( const MainVariant& variant )
{
	++frame_;
	// Any change of variant restarts the count at 1. With settle 8, a variant first wanted on
	// frame 10 and held can be built from frame 17.
	if( variant == wanted_ )
		++wantedFrames_;
	else
	{
		wanted_ = variant;
		wantedFrames_ = 1;
	}
}

bool MainVariants::CanBuild() const
{
	if( wantedFrames_ < settleFrames_ )
		return false;
	const Entry& reused = entries_[ IndexToReuse() ];
	// A full cache gives up a slot only when its oldest entry has gone at least kStaleFrames
	// unused. For example, an entry last used on frame 100 becomes reusable on frame 700.
	return !reused.used || frame_ - reused.lastUse >= kStaleFrames;
}

bool MainVariants::HasFailed( const MainVariant& variant ) const
{
	const int index = IndexOf( variant );
	return index >= 0 && entries_[ index ].failed;
}

ffglex::FFGLShader* MainVariants::Build( const MainVariant& variant, const std::string& vertex, const std::string& fragment )
{
	const int found = IndexOf( variant );
	// Building a known variant again keeps its own slot. Otherwise the reused slot's old program
	// is released and the slot is claimed for this variant.
	Entry* entry = &entries_[ found >= 0 ? found : IndexToReuse() ];
	if( found < 0 )
	{
		entry->program.Release();
		entry->used = true;
		entry->variant = variant;
	}
	entry->program.SetLabel( "main" );
	entry->lastUse = frame_;
	if( !parallel_ )
	{
		entry->failed = !entry->program.Compile( vertex, fragment );
		return entry->failed ? nullptr : &entry->program;
	}
	entry->failed = !entry->program.StartCompile( vertex, fragment );
	// building is true only when the start succeeded and the shader still reports it compiling. A
	// start that finished at once leaves it false.
	entry->building = !entry->failed && entry->program.IsBuilding();
	// A driver that has already finished (or a program another instance built) serves this
	// very frame.
	PollBuilds();
	return entry->failed || entry->building ? nullptr : &entry->program;
}

int MainVariants::BuiltCount() const
{
	int count = 0;
	for( const Entry& entry : entries_ )
		count += entry.used && !entry.failed && !entry.building ? 1 : 0;
	return count;
}

void MainVariants::Release()
{
	for( Entry& entry : entries_ )
	{
		entry.program.Release();
		// Every entry is reset, so remembered failures are forgotten too.
		entry = Entry();
	}
	frame_ = 0;
	wanted_ = MainVariant();
	wantedFrames_ = 0;
}
} // namespace fx
