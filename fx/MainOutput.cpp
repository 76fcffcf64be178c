/*
 * Picks the main pass's render target each frame and delivers its picture to the host.
 * WantedMainTarget ranks the debris target, pass-through and the reduced target. Begin acquires
 * the chosen shared target, stepping down to the host framebuffer when it cannot, and
 * EnsureTargets publishes the result into the frame context. Run then either copies the host input
 * straight through or blits the reduced target up to the host, and Clean releases both shared
 * targets and the programs.
 */
#include "fx/MainOutput.h"

#include "GlslSources.h"
#include "pass/InputRead.h"
#include "pass/PassDraw.h"

namespace fx
{
// Debris outranks pass-through, so a frame that passes the input through still has the main pass
// draw for the debris. With reducedScale true and the other two flags false, the result is
// kReduced.
MainTargetKind WantedMainTarget( bool reducedScale, bool debrisReady, bool passThrough )
{
	if( debrisReady )
		return MainTargetKind::kDebris;
	if( passThrough )
		return MainTargetKind::kNone;
	return reducedScale ? MainTargetKind::kReduced : MainTargetKind::kHost;
}

MainOutput::MainOutput()
	: copyProgram_( "blit", kGlsl_quad_vertex, kGlsl_copy ),
	  inputCopyProgram_( "input copy", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_input_copy ) )
{
}

void MainOutput::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	// Neither program is built in Init; each is built when a frame first needs it.
	programs.Add( copyProgram_, pass::ProgramNeed::kOnFirstNeed );
	programs.Add( inputCopyProgram_, pass::ProgramNeed::kOnFirstNeed );
}

bool MainOutput::EnsureTargets( pass::FrameContext& frame )
{
	// Without its copy program the input cannot pass through: the frame is drawn as the
	// effect draws it at that amount.
	if( frame.passThrough && !inputCopyProgram_.EnsureBuilt() )
		frame.passThrough = false;
	frame.mainTarget = Begin( frame );
	// Reduced and debris targets are off-screen at working size, so the main pass is told the
	// working resolution; the host target uses the viewport's.
	frame.mainOffscreen = kind_ == MainTargetKind::kReduced || kind_ == MainTargetKind::kDebris;
	frame.mainResolution[ 0 ] = static_cast< float >( frame.mainOffscreen ? frame.working.width : frame.viewport.width );
	frame.mainResolution[ 1 ] = static_cast< float >( frame.mainOffscreen ? frame.working.height : frame.viewport.height );
	frame.debrisPicture = DebrisPicture();
	return true;
}

const ffglex::Framebuffer* MainOutput::Begin( const pass::FrameContext& frame )
{
	host_.Wrap( frame.hostFramebuffer, frame.hostViewport );
	kind_ = WantedMainTarget( frame.reducedScale, frame.debrisReady, frame.passThrough );
	// No debris colour target: the frame is drawn as without debris.
	if( kind_ == MainTargetKind::kDebris && !AcquireShared( debrisTarget_, frame.working.width, frame.working.height ) )
		kind_ = WantedMainTarget( frame.reducedScale, false, frame.passThrough );
	if( kind_ == MainTargetKind::kNone )
		return nullptr;
	if( kind_ == MainTargetKind::kDebris )
	{
		const ffglex::Framebuffer& target = debrisTarget_.Target()->GetFramebuffer();
		target.Clear();
		return &target;
	}
	// A reduced target is useless without the blit that brings it to the host, so a failed copy
	// program, like a missing target, falls back to drawing into the host directly.
	if( kind_ == MainTargetKind::kReduced &&
	    !( copyProgram_.EnsureBuilt() && AcquireShared( reducedTarget_, frame.working.width, frame.working.height ) ) )
		kind_ = MainTargetKind::kHost;
	if( kind_ == MainTargetKind::kHost )
		return &host_;
	const ffglex::Framebuffer& target = reducedTarget_.Target()->GetFramebuffer();
	target.Clear();
	return &target;
}

void MainOutput::Run( pass::FrameContext& frame )
{
	if( frame.passThrough )
	{
		CopyInput( frame );
		return;
	}
	// Nothing is blitted when the main pass drew into the host or the debris target, since the
	// debris render composites the latter itself.
	if( kind_ != MainTargetKind::kReduced || !reducedTarget_.Target() )
		return;
	pass::DrawPass( host_, copyProgram_, *frame.quad, { { "src", reducedTarget_.Target()->GetTextureHandle(), 0 } },
	                []( ffglex::FFGLShader& ) {} );
}

void MainOutput::CopyInput( const pass::FrameContext& frame )
{
	// Texel for texel where the host's viewport is the picture's visible size (what the
	// host hands over comes back to the bit), else filtered to the viewport's size as every
	// pass reads the picture.
	const bool texels = frame.inputVisible.width == frame.hostViewport[ 2 ] && frame.inputVisible.height == frame.hostViewport[ 3 ];
	pass::DrawPass( host_, inputCopyProgram_, *frame.quad, { { "inputTexture", frame.hostInput, 0 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "maxUV", frame.maxUV[ 0 ], frame.maxUV[ 1 ] );
		                program.Set( "viewOrigin", static_cast< float >( frame.hostViewport[ 0 ] ), static_cast< float >( frame.hostViewport[ 1 ] ) );
		                program.Set( "texels", texels ? 1 : 0 );
	                } );
}

GLuint MainOutput::DebrisPicture() const
{
	return kind_ == MainTargetKind::kDebris && debrisTarget_.Target() ? debrisTarget_.Target()->GetTextureHandle() : 0;
}

void MainOutput::ListTextures( pass::TextureList& textures ) const
{
	if( const ffglex::RenderTarget* target = reducedTarget_.Target() )
		textures.Add( *target, "reduced main target" );
	if( const ffglex::RenderTarget* target = debrisTarget_.Target() )
		textures.Add( *target, "debris picture" );
}

void MainOutput::Clean()
{
	ReleaseShared( reducedTarget_ );
	ReleaseShared( debrisTarget_ );
	copyProgram_.Release();
	inputCopyProgram_.Release();
	host_.Release();
	// Resetting to kHost makes DebrisPicture return 0 and Run skip the blit until Begin chooses a
	// target again.
	kind_ = MainTargetKind::kHost;
}
} // namespace fx
