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
const int kSmallestBlock = 8;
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
	// from a point of square b ( b * block .. b * block + block ) the disc reaches
	// b * block - radius - 1 .. b * block + block + radius, one more each way for rounding.
	const int reachX = static_cast< int >( std::ceil( radiusX ) );
	const int reachY = static_cast< int >( std::ceil( radiusY ) );
	const int widest = 2 * std::max( reachX, reachY ) + 3;
	layout.block = std::max( kSmallestBlock, ( widest + kWindowSquares - 1 ) / kWindowSquares );
	layout.blocksX = ( field.width + layout.block - 1 ) / layout.block;
	layout.blocksY = ( field.height + layout.block - 1 ) / layout.block;
	layout.lowX = FloorDiv( -reachX - 2, layout.block );
	layout.lowY = FloorDiv( -reachY - 2, layout.block );
	layout.highX = FloorDiv( layout.block + reachX + 1, layout.block );
	layout.highY = FloorDiv( layout.block + reachY + 1, layout.block );
	return layout;
}

InertiaReach::InertiaReach() :
	blockProgram_( "inertia blocks", kGlsl_quad_vertex, kGlsl_inertia_blocks ),
	reachProgram_( "inertia reach", kGlsl_quad_vertex, kGlsl_window_max )
{
}

void InertiaReach::ListPrograms( const pass::StageFeatures& features, pass::ProgramList& programs )
{
	const pass::ProgramNeed need = features.inertiaLag ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever;
	programs.Add( blockProgram_, need );
	programs.Add( reachProgram_, need );
}

bool InertiaReach::EnsureTargets( pass::FrameContext& frame )
{
	if( !frame.inertiaLag )
		return true;
	if( blocks_.IsValid() && reach_.IsValid() && frame.field == field_ )
		return true;
	ReleaseTargets();
	// At the smallest square, so that the aspect's squares always fit. Without the tables
	// the disc reads every tap: the frame goes on.
	const int width = ( frame.field.width + kSmallestBlock - 1 ) / kSmallestBlock;
	const int height = ( frame.field.height + kSmallestBlock - 1 ) / kSmallestBlock;
	const ffglex::TextureSampling byIndex{ GL_NEAREST, GL_CLAMP_TO_EDGE };
	if( width > 0 && height > 0 && blocks_.Create( width, height, GL_R32F, byIndex, "inertia blocks" ) &&
	    reach_.Create( width, height, GL_R32F, byIndex, "inertia reach" ) )
		field_ = frame.field;
	else
		ReleaseTargets();
	return true;
}

void InertiaReach::Run( pass::FrameContext& frame )
{
	drawnBlock_ = 0;
	if( !use_ || !frame.inertiaLag || !frame.inertiaActive || frame.inertiaLowPass || !blocks_.IsValid() || !reach_.IsValid() ||
	    !( frame.field == field_ ) || frame.analysis.physicsField == 0 || !blockProgram_.IsReady() || !reachProgram_.IsReady() )
		return;
	const InertiaReachLayout reach = ComputeInertiaReachLayout( field_, frame.mainResolution );
	if( reach.block == 0 || reach.blocksX > blocks_.GetWidth() || reach.blocksY > blocks_.GetHeight() )
		return;
	const GLint viewport[ 4 ] = { 0, 0, reach.blocksX, reach.blocksY };
	pass::DrawPassInViewport( blocks_.GetFramebuffer(), viewport, blockProgram_, *frame.quad,
	                          { { "physTex", frame.analysis.physicsField, 0 } },
	                          [&]( ffglex::FFGLShader& program ) { program.Set( "block", reach.block ); } );
	pass::DrawPassInViewport( reach_.GetFramebuffer(), viewport, reachProgram_, *frame.quad,
	                          { { "source", blocks_.GetTextureHandle(), 0 } },
	                          [&]( ffglex::FFGLShader& program )
	                          {
		                          program.Set( "sourceCount", float( reach.blocksX ), float( reach.blocksY ) );
		                          program.Set( "window", float( reach.lowX ), float( reach.lowY ), float( reach.highX ), float( reach.highY ) );
		                          program.Set( "channel", 0 );
	                          } );
	drawnBlock_ = reach.block;
}

void InertiaReach::AddMainInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	if( !frame.inertiaLag )
		return;
	if( drawnBlock_ > 0 )
	{
		inputs.AddTexture( "fxInertiaReach", reach_.GetTextureHandle(), kMainUnit );
		inputs.AddUniform( "fxInertiaReachScale", float( field_.width ) / float( drawnBlock_ ),
		                   float( field_.height ) / float( drawnBlock_ ) );
	}
	else
		inputs.AddUniform( "fxInertiaReachScale", 0.0f, 0.0f );
}

void InertiaReach::ReleaseTargets()
{
	blocks_.Release();
	reach_.Release();
	field_ = pass::Size{};
	drawnBlock_ = 0;
}

void InertiaReach::Clean()
{
	ReleaseTargets();
	blockProgram_.Release();
	reachProgram_.Release();
}
} // namespace fields
