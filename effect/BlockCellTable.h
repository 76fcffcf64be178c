// The block cells of one frame: a small pass before the main pass works out each cell's base
// colour and height once, into a float table that the block search reads by index, instead
// of every pixel fetching and raising the picture at up to twenty cell centres.
#pragma once

#include "ffgl/FFGLRenderTarget.h"
#include "ffgl/FFGLParams.h"
#include "pass/ProgramSlot.h"
#include "pass/Subsystem.h"

#include <memory>

namespace effect
{
// Which cells the table holds this frame: texel ( i, j ) is the cell ( originX + i,
// originY + j ), for i below countX and j below countY.
struct CellTableLayout
{
	int originX = 0;
	int originY = 0;
	int countX = 1;
	int countY = 1;
};

// The cells a frame needs for a cell size of `cell` pixels of a 1080-line frame on a picture
// `aspect` wide and 1 high: every cell whose centre lies in the picture plus one ring
// beyond it, at most `capacityX` by `capacityY`. A cell further out reads its ring cell,
// whose centre is already half a cell outside the picture, so both read the same clamped
// picture texel. Cell sizes outside the declared range still give a valid layout; below
// the smallest declared size the table is cut at its capacity and the board's far cells
// repeat its edge.
CellTableLayout ComputeCellTableLayout( float cell, float aspect, int capacityX, int capacityY );

// The samples of the block search that one read of four neighbouring heights can serve: n
// successive samples walk ( n - 1 ) steps, and while that stays under a cell on each axis
// they lie within one square of 2 x 2 cells (a margin keeps rounding out of it). The walk is
// taken at its longest over every angle. 1 to 4; 1 for a walk that is not a number.
int SamplesPerQuadRead( float cell, float height );

// Whether the search's walk this frame is a finite number of cells, at most `longest`: the
// only walks whose reach is worked out (the others run every sample).
bool SearchWalkBounded( float cell, float height, double longest );

// The table's allocation for a picture `aspect` wide: the layout of the smallest declared
// cell, so that no value of the control makes the table grow during a show.
pass::Size CellTableCapacity( float aspect );

class BlockCellTable : public pass::Subsystem
{
public:
	// The main pass's units for the cell table, the quads and the reach.
	static const GLuint kTableUnit = 2;
	static const GLuint kQuadsUnit = 7;
	static const GLuint kReachUnit = 13;

	BlockCellTable();

	// The effect's own "Cell", "Gamma", "Palette", "Height" and "Angle" parameters: the
	// tables must see the very values the main program gets.
	void UseParams( std::shared_ptr< ffglqs::Param > cell, std::shared_ptr< ffglqs::Param > gamma,
	                std::shared_ptr< ffglqs::Param > palette, std::shared_ptr< ffglqs::Param > height,
	                std::shared_ptr< ffglqs::Param > angle );

	// The four programs at the instantiation.
	void ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs ) override;
	// The tables at the capacity of the main pass's aspect, as the frame planned it;
	// created again only when that changes. A failed creation skips the pass (the frame
	// goes on): always true.
	bool EnsureTargets( pass::FrameContext& frame ) override;
	// The cells, their quads and the reach.
	void Run( pass::FrameContext& frame ) override;
	void AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const override;
	void ListTextures( pass::TextureList& textures ) const override;
	void Clean() override;

	// How many successive samples of the search one read of the quad table serves this
	// frame (1 to 4): those that walk at most a cell on each axis together, so that they
	// lie within one square of 2 x 2 cells. 1 when the quad table is missing or the walk is
	// too long (or not a number).
	int SamplesPerRead() const;

	// Whether the reach is drawn for the search (on by default).
	void UseReach( bool use ) { useReach_ = use; }

private:
	// The highest block of each cell's three by three, then of every cell a search from
	// the cell can land in; `cell` the frame's "Cell", as the table was drawn for.
	void DrawReach( const pass::FrameContext& frame, float cell );

	std::shared_ptr< ffglqs::Param > cell_;
	std::shared_ptr< ffglqs::Param > gamma_;
	std::shared_ptr< ffglqs::Param > palette_;
	std::shared_ptr< ffglqs::Param > height_;
	std::shared_ptr< ffglqs::Param > angle_;
	pass::ProgramSlot program_;
	pass::ProgramSlot quadProgram_;
	pass::ProgramSlot nearProgram_;
	pass::ProgramSlot reachProgram_;
	ffglex::RenderTarget table_;
	// Texel ( i, j ): the heights of cells ( i - 1, j - 1 ) .. ( i, j ) of the table.
	ffglex::RenderTarget quads_;
	bool quadsDrawn_ = false;
	// One texel per cell of the table: the highest block of its three by three, then within
	// its search's reach.
	ffglex::RenderTarget near_;
	ffglex::RenderTarget reach_;
	// The reach was drawn this frame.
	bool reachDrawn_ = false;
	bool useReach_ = true;
	CellTableLayout layout_;
};
} // namespace effect
