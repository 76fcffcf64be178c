// Where the inertial lag can move the picture at all: a small table, once a frame, of the
// largest displacement that the nine-tap disc around any pixel of each square of the field
// can read. Where it stays under the lag's dead zone the disc's answer is zero whatever it
// reads, so the main program reads only a first few taps there (the rest of the disc would
// change nothing). Only for the disc computed in place (the large-output path reads one
// low-passed texel instead).
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

namespace fields
{
// The squares of the reach table and the window of squares, relative to a pixel's own
// square, that holds every physics texel the disc's taps around any point of that square
// touch (the disc's radius on each axis, the filter's texel beyond it, one more for
// rounding). `squareSide` 0: no table this frame.
struct InertiaReachLayout
{
	int squareSide = 0;
	int squaresX = 1;
	int squaresY = 1;
	int lowX = 0;
	int lowY = 0;
	int highX = 0;
	int highY = 0;
};

// For a field of `field` texels and a main pass of `resolution` (the disc is round on its
// screen: 0.04 of its height on y, 0.04 x height / width of the width on x).
InertiaReachLayout ComputeInertiaReachLayout( pass::Size field, const float resolution[ 2 ] );

class InertiaReach : public pass::Subsystem
{
public:
	// The main pass's unit for the reach.
	static const GLuint kMainUnit = 14;

	InertiaReach();

	// Both programs at the instantiation, only with the inertial lag.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// The two tables at the field size's squares; none without the lag.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The largest displacement of each square of the newest physics field, then of each
	// square's window; only while the disc runs in place.
	void Run( pass::FrameContext& frame ) override;
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	// Whether the main program may leave out the taps (on by default; off for a test that
	// compares it with the whole disc).
	void Use( bool use ) { use_ = use; }

private:
	void ReleaseTargets();

	pass::ProgramSlot squareProgram_;
	pass::ProgramSlot reachProgram_;
	ffglex::RenderTarget squares_;
	ffglex::RenderTarget reach_;
	pass::Size field_;
	// Field texels per square side when the reach was drawn this frame (at field_), else 0.
	int drawnSquare_ = 0;
	bool use_ = true;
};
} // namespace fields
