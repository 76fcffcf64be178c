// The double-buffered target's bookkeeping, on targets that only count what is done to them:
// a temporal pass must never read memory nobody wrote, and an all-or-nothing creation must
// leave nothing behind.
#include "pass/TargetPair.h"

#include <gtest/gtest.h>

namespace
{
struct CountingTarget
{
	int creations = 0;
	int clears = 0;
	int releases = 0;
	bool valid = false;

	void Release()
	{
		++releases;
		valid = false;
	}
	bool IsValid() const { return valid; }
	void Clear() const { ++const_cast< CountingTarget* >( this )->clears; }
};

TEST( TargetPair, ClearsBothTargetsAtCreationAndStartsTheWarmUp )
{
	pass::TargetPair< CountingTarget > pair;
	ASSERT_TRUE( pair.Create(
		[]( CountingTarget& target )
		{
			++target.creations;
			target.valid = true;
			return true;
		} ) );
	EXPECT_EQ( pair.Newest().creations, 1 );
	EXPECT_EQ( pair.Older().creations, 1 );
	EXPECT_EQ( pair.Newest().clears, 1 ) << "the newest is read by the first pass";
	EXPECT_EQ( pair.Older().clears, 1 ) << "the older is read once the pair swaps";
	const int warmUpFrames = pass::TargetPair< CountingTarget >::kWarmUpFrames;
	EXPECT_EQ( pair.WarmUp(), warmUpFrames );
	EXPECT_FALSE( pair.Warm() );

	// Two passes written: both hold frames, and the newest is the last one written.
	const CountingTarget* first = &pair.Older();
	pair.Swap();
	EXPECT_EQ( &pair.Newest(), first );
	pair.Swap();
	EXPECT_TRUE( pair.Warm() );
	EXPECT_EQ( pair.WarmFactor(), 1.0f );
}

TEST( TargetPair, ACreationThatFailsHalfWayLeavesNothing )
{
	pass::TargetPair< CountingTarget > pair;
	int attempts = 0;
	EXPECT_FALSE( pair.Create(
		[&attempts]( CountingTarget& target )
		{
			if( ++attempts > 1 )
				return false;
			target.valid = true;
			return true;
		} ) );
	EXPECT_FALSE( pair.Newest().IsValid() );
	EXPECT_FALSE( pair.Older().IsValid() );
	EXPECT_FALSE( pair.IsValid() );
	EXPECT_EQ( pair.Newest().clears + pair.Older().clears, 0 ) << "nothing half made is drawn into";
}
} // namespace
