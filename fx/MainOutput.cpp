#include "fx/MainOutput.h"

#include "GlslSources.h"
#include "pass/PassDraw.h"

namespace fx
{
MainTargetKind WantedMainTarget( float renderScale )
{
	return renderScale < 0.999f ? MainTargetKind::kReduced : MainTargetKind::kHost;
}

MainOutput::MainOutput() : copyProgram_( "blit", kGlsl_quad_vertex, kGlsl_copy ) {}

const ffglex::Framebuffer& MainOutput::Begin( const pass::FrameContext& frame )
{
	host_.Wrap( frame.hostFramebuffer, frame.hostViewport );
	kind_ = WantedMainTarget( frame.renderScale );
	if( kind_ == MainTargetKind::kReduced &&
	    !( copyProgram_.EnsureBuilt() && AcquireShared( reducedTarget_, frame.working.width, frame.working.height ) ) )
		kind_ = MainTargetKind::kHost;
	if( kind_ == MainTargetKind::kHost )
		return host_;
	const ffglex::Framebuffer& target = reducedTarget_.Target()->GetFramebuffer();
	target.Clear();
	return target;
}

void MainOutput::Finish( const pass::FrameContext& frame )
{
	if( kind_ != MainTargetKind::kReduced || !reducedTarget_.Target() )
		return;
	pass::DrawPass( host_, copyProgram_, *frame.quad, { { "src", reducedTarget_.Target()->GetTextureHandle(), 0 } },
	                []( ffglex::FFGLShader& ) {} );
}

void MainOutput::Clean()
{
	ReleaseShared( reducedTarget_ );
	copyProgram_.Release();
	host_.Release();
	kind_ = MainTargetKind::kHost;
}
} // namespace fx
