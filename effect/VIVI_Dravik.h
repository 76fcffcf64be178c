// The block-relief effect: the input redrawn as a lit board of raised square blocks. It adds
// its eight parameters and its fragment text to the framework; the framework does the rest.
#pragma once

#include "fx/FXBase.h"

class VIVI_Dravik : public FXBase
{
public:
	VIVI_Dravik();
	~VIVI_Dravik() override;
};
