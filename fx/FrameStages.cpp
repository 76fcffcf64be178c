/*
 * Lays out the frame's rows: the analysis rows first, then the framework's own, with an effect's
 * stages inserted right before the main pass.
 */
#include "fx/FrameStages.h"

namespace fx
{
FrameStages::FrameStages( MainPassOwner& mainOwner ) : mainPass_( mainOwner )
{
	while( count_ < kMaxRows && rows_[ count_ ].stage )
		++count_;
	for( int i = count_ - 1; i >= 0; --i )
		rows_[ i + fields::AnalysisStages::kRows ] = rows_[ i ];
	for( int i = 0; i < fields::AnalysisStages::kRows; ++i )
		rows_[ i ] = Row{ analysis_.At( i ).stage, analysis_.At( i ).name, analysis_.At( i ).segment, false };
	count_ += fields::AnalysisStages::kRows;
}

bool FrameStages::AddBeforeMain( pass::Subsystem& stage, const char* name )
{
	if( count_ >= kMaxRows )
		return false;
	int at = 0;
	while( at < count_ && rows_[ at ].stage != &mainPass_ )
		++at;
	for( int i = count_; i > at; --i )
		rows_[ i ] = rows_[ i - 1 ];
	++count_;
	// The new row takes the main row's segment and the main row drops it, so a stage added later
	// inherits null and the "main" segment opens at the first added stage.
	rows_[ at ] = Row{ &stage, name, rows_[ at + 1 ].segment, false };
	rows_[ at + 1 ].segment = nullptr;
	return true;
}
} // namespace fx
