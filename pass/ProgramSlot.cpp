/*
 * Builds a pass's program from its stored texts and remembers a failed compile. EnsureBuilt calls
 * Build only while the program is not ready and no build has failed. Build itself always compiles
 * again, and Release clears the failure so the next EnsureBuilt tries once more.
 */
#include "pass/ProgramSlot.h"

namespace pass
{
ProgramSlot::ProgramSlot( const char* passName, const char* vertexText, const char* fragmentText ) :
	name_( passName ),
	vertexText_( vertexText ),
	fragmentText_( fragmentText )
{
	program_.SetLabel( passName );
}

void ProgramSlot::SetTexts( const char* vertexText, const char* fragmentText )
{
	vertexText_ = vertexText;
	fragmentText_ = fragmentText;
}

bool ProgramSlot::Build()
{
	// Null texts are compiled as empty strings rather than passed on as null pointers.
	failed_ = !program_.Compile( vertexText_ ? vertexText_ : "", fragmentText_ ? fragmentText_ : "" );
	return !failed_;
}

bool ProgramSlot::EnsureBuilt()
{
	if( program_.IsReady() )
		return true;
	if( failed_ )
		return false;
	return Build();
}

void ProgramSlot::Release()
{
	program_.Release();
	failed_ = false;
}
} // namespace pass
