#include "effect/BlockCellTable.h"

#include "GlslSources.h"
#include "pass/InputRead.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace effect
{
namespace
{
// The lower end of the "Cell" control: the most cells a frame can ask for within it.
const float kSmallestCell = 3.0f;
// A side of the table never exceeds this, whatever the picture's shape (a 1:24 strip at
// the smallest cell stays exact).
const int kLargestSide = 4096;
// A walk of more cells than this is not bounded (the search's reach would cover the table).
const double kLongestWalk = 4096.0;

// The search's whole walk (its last sample against its first), in cells on the longer axis
// at most: off / cs, off = Height * 0.12 along the angle, cs = Cell / 1080. Bounded for every
// angle by |Height| * 0.12, so a driver's cosine of a huge angle never walks further.
double SearchWalkCells( float cell, float height )
{
	return std::fabs( static_cast< double >( height ) * 0.12 ) / std::fabs( static_cast< double >( cell ) / 1080.0 );
}

// One axis of the layout: the picture spans 0..extent in aspect space, cells are cs wide.
void LayOutAxis( double extent, double cs, int capacity, int* origin, int* count )
{
	*origin = 0;
	*count = 1;
	if( !std::isfinite( cs ) || cs == 0.0 || !( extent > 0.0 ) || !std::isfinite( extent ) )
		return;
	// Cells 0 .. ceil( extent / |cs| ) - 1 can have their centre in the picture; with one
	// ring cell on either side the table holds ceil( extent / |cs| ) + 2.
	const double cells = std::ceil( extent / std::fabs( cs ) );
	const int wanted = cells + 2.0 > double( capacity ) ? capacity : static_cast< int >( cells ) + 2;
	*count = std::max( 1, wanted );
	// A negative size counts cells the other way: cell 0 sits at the picture's start and
	// the picture lies at negative indices.
	*origin = cs > 0.0 ? -1 : 1 - *count;
}
} // namespace

CellTableLayout ComputeCellTableLayout( float cell, float aspect, int capacityX, int capacityY )
{
	CellTableLayout layout;
	const double cs = static_cast< double >( cell / 1080.0f );
	LayOutAxis( static_cast< double >( aspect ), cs, std::max( 1, capacityX ), &layout.originX, &layout.countX );
	LayOutAxis( 1.0, cs, std::max( 1, capacityY ), &layout.originY, &layout.countY );
	return layout;
}

int SamplesPerQuadRead( float cell, float height )
{
	// The search's walk from one sample to the next, in cells: a nineteenth of the whole.
	const double walk = SearchWalkCells( cell, height ) / 19.0;
	if( !std::isfinite( walk ) )
		return 1;
	int samples = 1;
	while( samples < 4 && static_cast< double >( samples ) * walk <= 0.999 )
		++samples;
	return samples;
}

bool SearchWalkBounded( float cell, float height, double longest )
{
	const double walk = SearchWalkCells( cell, height );
	return std::isfinite( walk ) && walk <= longest;
}

pass::Size CellTableCapacity( float aspect )
{
	const CellTableLayout layout = ComputeCellTableLayout( kSmallestCell, aspect, kLargestSide, kLargestSide );
	return pass::Size{ layout.countX, layout.countY };
}

BlockCellTable::BlockCellTable()
	: program_( "cells", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_dravik_cells ) )
	, quadProgram_( "cell quads", kGlsl_quad_vertex, kGlsl_dravik_cell_quads )
	, nearProgram_( "cell neighbours", kGlsl_quad_vertex, kGlsl_window_max )
	, reachProgram_( "cell reach", kGlsl_quad_vertex, kGlsl_dravik_cell_reach )
{
}

void BlockCellTable::UseParams( std::shared_ptr< ffglqs::Param > cell, std::shared_ptr< ffglqs::Param > gamma,
                                std::shared_ptr< ffglqs::Param > palette, std::shared_ptr< ffglqs::Param > height,
                                std::shared_ptr< ffglqs::Param > angle )
{
	cell_ = std::move( cell );
	gamma_ = std::move( gamma );
	palette_ = std::move( palette );
	height_ = std::move( height );
	angle_ = std::move( angle );
}

void BlockCellTable::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( program_, pass::ProgramNeed::kAtInit );
	programs.Add( quadProgram_, pass::ProgramNeed::kAtInit );
	programs.Add( nearProgram_, pass::ProgramNeed::kAtInit );
	programs.Add( reachProgram_, pass::ProgramNeed::kAtInit );
}

namespace
{
float AspectOf( const pass::FrameContext& frame )
{
	// The library's ASPECT() of the main program, to the letter.
	return frame.mainResolution[ 0 ] / std::max( frame.mainResolution[ 1 ], 1.0f );
}
} // namespace

bool BlockCellTable::EnsureTargets( pass::FrameContext& frame )
{
	const pass::Size capacity = CellTableCapacity( AspectOf( frame ) );
	if( table_.IsValid() && table_.GetWidth() == capacity.width && table_.GetHeight() == capacity.height )
		return true;
	table_.Release();
	quads_.Release();
	near_.Release();
	reach_.Release();
	// Read by index only: no filtering between cells.
	const ffglex::TextureSampling byIndex{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	if( !table_.Create( capacity.width, capacity.height, GL_RGBA32F, byIndex, "cells" ) )
		table_.Release();
	// One more texel on each axis: the squares that start one cell before the table.
	else if( !quads_.Create( capacity.width + 1, capacity.height + 1, GL_RGBA32F, byIndex, "cell quads" ) )
		quads_.Release();
	if( !table_.IsValid() )
		return true;
	// Heights kept exactly: a bound rounded down could leave out a sample that hits.
	if( !near_.Create( capacity.width, capacity.height, GL_R32F, byIndex, "cell neighbours" ) ||
	    !reach_.Create( capacity.width, capacity.height, GL_R32F, byIndex, "cell reach" ) )
	{
		near_.Release();
		reach_.Release();
	}
	return true;
}

void BlockCellTable::DrawReach( const pass::FrameContext& frame, float cell )
{
	reachDrawn_ = false;
	if( !useReach_ || !near_.IsValid() || !reach_.IsValid() || !nearProgram_.IsReady() || !reachProgram_.IsReady() )
		return;
	const float height = height_ ? height_->GetValue() : 0.85f;
	if( !SearchWalkBounded( cell, height, kLongestWalk ) )
		return;
	const GLint viewport[ 4 ] = { 0, 0, layout_.countX, layout_.countY };
	pass::DrawPassInViewport( near_.GetFramebuffer(), viewport, nearProgram_, *frame.quad,
	                          { { "source", table_.GetTextureHandle(), 0 } },
	                          [&]( ffglex::FFGLShader& program )
	                          {
		                          program.Set( "sourceCount", float( layout_.countX ), float( layout_.countY ) );
		                          program.Set( "window", -1.0f, -1.0f, 1.0f, 1.0f );
		                          program.Set( "channel", 3 );
	                          } );
	pass::DrawPassInViewport( reach_.GetFramebuffer(), viewport, reachProgram_, *frame.quad,
	                          { { "cellNear", near_.GetTextureHandle(), 0 } },
	                          [&]( ffglex::FFGLShader& program )
	                          {
		                          program.Set( "cellOrigin", float( layout_.originX ), float( layout_.originY ) );
		                          program.Set( "cellCount", float( layout_.countX ), float( layout_.countY ) );
		                          program.Set( "cell", cell );
		                          program.Set( "height", height );
		                          program.Set( "angle", angle_ ? angle_->GetValue() : 60.0f );
	                          } );
	reachDrawn_ = true;
}

void BlockCellTable::Run( pass::FrameContext& frame )
{
	// Only a quad table and a reach drawn this frame from this frame's cells may serve the
	// search.
	quadsDrawn_ = false;
	reachDrawn_ = false;
	const float cell = cell_ ? cell_->GetValue() : 12.0f;
	layout_ = ComputeCellTableLayout( cell, AspectOf( frame ), table_.GetWidth(), table_.GetHeight() );
	if( !table_.IsValid() )
		return;
	const GLint viewport[ 4 ] = { 0, 0, layout_.countX, layout_.countY };
	pass::DrawPassInViewport( table_.GetFramebuffer(), viewport, program_, *frame.quad,
	                          { { "inputTexture", frame.analysis.currentInput, 0 } },
	                          [&]( ffglex::FFGLShader& program )
	                          {
		                          program.Set( "maxUV", frame.analysis.currentMaxUV[ 0 ], frame.analysis.currentMaxUV[ 1 ] );
		                          program.Set( "resolution", frame.mainResolution[ 0 ], frame.mainResolution[ 1 ] );
		                          program.Set( "cell", cell );
		                          program.Set( "gamma", gamma_ ? gamma_->GetValue() : 1.2f );
		                          program.Set( "palette", palette_ ? palette_->GetValue() : 0.0f );
		                          program.Set( "cellOrigin", float( layout_.originX ), float( layout_.originY ) );
	                          } );
	if( !quads_.IsValid() || !quadProgram_.IsReady() )
		return;
	const GLint quadViewport[ 4 ] = { 0, 0, layout_.countX + 1, layout_.countY + 1 };
	pass::DrawPassInViewport( quads_.GetFramebuffer(), quadViewport, quadProgram_, *frame.quad,
	                          { { "cellTable", table_.GetTextureHandle(), 0 } },
	                          [&]( ffglex::FFGLShader& program )
	                          { program.Set( "cellCount", float( layout_.countX ), float( layout_.countY ) ); } );
	quadsDrawn_ = true;
	DrawReach( frame, cell );
}

int BlockCellTable::SamplesPerRead() const
{
	if( !quadsDrawn_ || !height_ )
		return 1;
	return SamplesPerQuadRead( cell_ ? cell_->GetValue() : 12.0f, height_->GetValue() );
}

void BlockCellTable::AddMainInputs( const pass::FrameContext& /*frame*/, pass::MainInputs& inputs ) const
{
	inputs.AddTexture( "cellTable", table_.GetTextureHandle(), kTableUnit );
	if( quads_.IsValid() )
		inputs.AddTexture( "cellQuads", quads_.GetTextureHandle(), kQuadsUnit );
	inputs.AddUniform( "cellOrigin", float( layout_.originX ), float( layout_.originY ) );
	inputs.AddUniform( "cellCount", float( layout_.countX ), float( layout_.countY ) );
	if( reach_.IsValid() )
		inputs.AddTexture( "cellReach", reach_.GetTextureHandle(), kReachUnit );
	inputs.AddUniform( "cellReachOn", reachDrawn_ ? 1.0f : 0.0f );
}

void BlockCellTable::ListTextures( pass::TextureList& textures ) const
{
	textures.Add( table_, "cells" );
	textures.Add( quads_, "cell quads" );
	textures.Add( near_, "cell neighbours" );
	textures.Add( reach_, "cell reach" );
}

void BlockCellTable::Clean()
{
	table_.Release();
	quads_.Release();
	near_.Release();
	reach_.Release();
	program_.Release();
	quadProgram_.Release();
	nearProgram_.Release();
	reachProgram_.Release();
	quadsDrawn_ = false;
	reachDrawn_ = false;
	layout_ = CellTableLayout{};
}
} // namespace effect
