#include "fields/InertiaReach.h"

#include "GlslSources.h"
#include "pass/MainInputs.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <cmath>

namespace fields
{
namespace
{
// The smallest square side; squares grow so that a window stays within about four squares
// on each axis.
const int kSmallestSquare = 8;
const int kWindowSquares = 4;
// The disc's radius, in picture heights.
const double kDiscRadius = 0.04;

int FloorDiv( int a, int b )
{
	return a >= 0 ? a / b : -( ( -a + b - 1 ) / b );
}
} // namespace

InertiaReachLayout ComputeInertiaReachLayout( pass::Size field, const float resolution[ 2 ] )
{
	InertiaReachLayout layout;
	if( field.width <= 0 || field.height <= 0 )
		return layout;
	// The main program's own aspect: height / width, the width taken as at least 1.
	const double aspectYX = static_cast< double >( resolution[ 1 ] ) / std::max( static_cast< double >( resolution[ 0 ] ), 1.0 );
	const double radiusX = kDiscRadius * aspectYX * field.width;
	const double radiusY = kDiscRadius * field.height;
	if( !std::isfinite( radiusX ) || !std::isfinite( radiusY ) || radiusX < 0.0 || radiusY < 0.0 || radiusX > 1e6 || radiusY > 1e6 )
		return layout;
	// A tap at texel position x (centres at .5) filters texels floor( x - 0.5 ) and the next:
	// from a point of square b ( b * side .. b * side + side, `side` the square's side) the
	// disc reaches b * side - radius - 1 .. b * side + side + radius, one more each way for
	// rounding.
	const int reachX = static_cast< int >( std::ceil( radiusX ) );
	const int reachY = static_cast< int >( std::ceil( radiusY ) );
	const int widest = 2 * std::max( reachX, reachY ) + 3;
	layout.squareSide = std::max( kSmallestSquare, ( widest + kWindowSquares - 1 ) / kWindowSquares );
	layout.squaresX = ( field.width + layout.squareSide - 1 ) / layout.squareSide;
	layout.squaresY = ( field.height + layout.squareSide - 1 ) / layout.squareSide;
	layout.lowX = FloorDiv( -reachX - 2, layout.squareSide );
	layout.lowY = FloorDiv( -reachY - 2, layout.squareSide );
	layout.highX = FloorDiv( layout.squareSide + reachX + 1, layout.squareSide );
	layout.highY = FloorDiv( layout.squareSide + reachY + 1, layout.squareSide );
	return layout;
}

InertiaReach::InertiaReach() :
	squareProgram_( "inertia squares", kGlsl_quad_vertex, kGlsl_inertia_squares ),
	reachProgram_( "inertia reach", kGlsl_quad_vertex, kGlsl_window_max )
{
}

void InertiaReach::ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs )
{
	const pass::ProgramNeed need = features.inertiaLag ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever;
	programs.Add( squareProgram_, need );
	programs.Add( reachProgram_, need );
}

bool InertiaReach::EnsureTargets( pass::FrameContext& frame )
{
	if( !frame.inertiaLag )
		return true;
	if( squares_.IsValid() && reach_.IsValid() && frame.field == field_ )
		return true;
	ReleaseTargets();
	// At the smallest square, so that the aspect's squares always fit. Without the tables
	// the disc reads every tap: the frame goes on.
	const int width = ( frame.field.width + kSmallestSquare - 1 ) / kSmallestSquare;
	const int height = ( frame.field.height + kSmallestSquare - 1 ) / kSmallestSquare;
	const ffglex::TextureSampling byIndex{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	if( width > 0 && height > 0 && squares_.Create( width, height, GL_R32F, byIndex, "inertia squares" ) &&
	    reach_.Create( width, height, GL_R32F, byIndex, "inertia reach" ) )
		field_ = frame.field;
	else
		ReleaseTargets();
	return true;
}

void InertiaReach::Run( pass::FrameContext& frame )
{
	drawnSquare_ = 0;
	if( !use_ || !frame.inertiaLag || !frame.inertiaActive || frame.inertiaLowPass || !squares_.IsValid() || !reach_.IsValid() ||
	    !( frame.field == field_ ) || frame.analysis.physicsField == 0 || !squareProgram_.IsReady() || !reachProgram_.IsReady() )
		return;
	const InertiaReachLayout reach = ComputeInertiaReachLayout( field_, frame.mainResolution );
	if( reach.squareSide == 0 || reach.squaresX > squares_.GetWidth() || reach.squaresY > squares_.GetHeight() )
		return;
	const GLint viewport[ 4 ] = { 0, 0, reach.squaresX, reach.squaresY };
	pass::DrawPassInViewport( squares_.GetFramebuffer(), viewport, squareProgram_, *frame.quad,
	                          { { "physTex", frame.analysis.physicsField, 0 } },
	                          [&]( ffglex::FFGLShader& program ) { program.Set( "squareSide", reach.squareSide ); } );
	pass::DrawPassInViewport( reach_.GetFramebuffer(), viewport, reachProgram_, *frame.quad,
	                          { { "source", squares_.GetTextureHandle(), 0 } },
	                          [&]( ffglex::FFGLShader& program )
	                          {
		                          program.Set( "sourceCount", float( reach.squaresX ), float( reach.squaresY ) );
		                          program.Set( "window", float( reach.lowX ), float( reach.lowY ), float( reach.highX ), float( reach.highY ) );
		                          program.Set( "channel", 0 );
	                          } );
	drawnSquare_ = reach.squareSide;
}

void InertiaReach::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	if( !frame.inertiaLag )
		return;
	if( drawnSquare_ > 0 )
	{
		inputs.AddTexture( "fxInertiaReach", reach_.GetTextureHandle(), kMainUnit );
		inputs.AddUniform( "fxInertiaReachScale", float( field_.width ) / float( drawnSquare_ ),
		                   float( field_.height ) / float( drawnSquare_ ) );
	}
	else
		inputs.AddUniform( "fxInertiaReachScale", 0.0f, 0.0f );
}

void InertiaReach::ReleaseTargets()
{
	squares_.Release();
	reach_.Release();
	field_ = pass::Size{};
	drawnSquare_ = 0;
}

void InertiaReach::ListTextures( pass::TextureList& textures ) const
{
	textures.Add( squares_, "inertia squares" );
	textures.Add( reach_, "inertia reach" );
}

void InertiaReach::Clean()
{
	ReleaseTargets();
	squareProgram_.Release();
	reachProgram_.Release();
}
} // namespace fields
