/*
 * Keeps heap-allocated records in a function-local static vector. AcquireShared keeps the slot's
 * own record if it still matches, then joins a matching record, and otherwise creates one.
 * ReleaseShared drops one reference and deletes the record when none remain.
 */
#include "fx/SharedTargets.h"

#include "platform/Platform.h"

#include <algorithm>
#include <vector>

namespace fx
{
namespace
{
std::vector< SharedTarget* >& Registry()
{
	static std::vector< SharedTarget* > records;
	return records;
}

bool Matches( const SharedTarget& record, void* context, int width, int height )
{
	return record.context == context && record.width == width && record.height == height && record.format == GL_RGBA8 &&
	       record.target.IsValid();
}
} // namespace

bool AcquireShared( SharedTargetSlot& slot, int width, int height )
{
	void* context = platform::CurrentGLContext();
	if( slot.record && Matches( *slot.record, context, width, height ) )
		return true;
	// The old hold is dropped before the search, and this may delete the record if it was the last
	// reference.
	ReleaseShared( slot );

	for( SharedTarget* record : Registry() )
	{
		if( Matches( *record, context, width, height ) )
		{
			++record->references;
			slot.record = record;
			return true;
		}
	}

	SharedTarget* record = new SharedTarget;
	record->context = context;
	record->width = width;
	record->height = height;
	record->format = GL_RGBA8;
	record->references = 1;
	// A failed creation is never registered, and the slot stays empty because it was released
	// above.
	if( !record->target.Create( width, height, GL_RGBA8, {}, "main (working size)" ) )
	{
		record->target.Release();
		delete record;
		return false;
	}
	Registry().push_back( record );
	slot.record = record;
	return true;
}

void ReleaseShared( SharedTargetSlot& slot )
{
	SharedTarget* record = slot.record;
	if( !record )
		return;
	slot.record = nullptr;
	// This is a post-decrement, so a count of 2 or more before the call means others still hold
	// the record. A count of 1 falls through to deletion.
	if( record->references-- >= 2 )
		return;
	std::vector< SharedTarget* >& records = Registry();
	auto found = std::find( records.begin(), records.end(), record );
	if( found != records.end() )
		records.erase( found );
	record->target.Release();
	delete record;
}

size_t SharedTargetCount()
{
	return Registry().size();
}
} // namespace fx
