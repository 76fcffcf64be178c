// The block-relief effect: the input redrawn as a lit board of raised square blocks. It adds
// its eight parameters, its fragment text and the per-frame table of its block cells to the
// framework; the framework does the rest.
#pragma once

#include "effect/BlockCellTable.h"
#include "fx/FXBase.h"

#include <memory>
#include <vector>

class VIVI_Dravik : public FXBase
{
public:
	VIVI_Dravik();
	~VIVI_Dravik() override;

	// The effect's eight parameters, in the host's order (also for a reference build of it).
	static std::vector< std::shared_ptr< ffglqs::Param > > CreateParams();

	// Whether the block search leaves out the samples that cannot hit (on by default; off
	// for a test that compares it with the full search).
	void UseSearchReach( bool use ) { cells_.UseReach( use ); }

protected:
	// The search reading several samples' heights at once where the walk allows it.
	int EffectProgramForm() const override;
	// Mix: at 0 the host's picture, untouched.
	float EffectAmount() const override;

private:
	std::shared_ptr< ffglqs::Param > mix_;
	effect::BlockCellTable cells_;
};
