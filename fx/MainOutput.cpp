#include "fx/MainOutput.h"

#include "GlslSources.h"
#include "pass/PassDraw.h"

namespace fx
{
MainTargetKind WantedMainTarget( bool reducedScale, bool debrisReady )
{
	if( debrisReady )
		return MainTargetKind::kDebris;
	return reducedScale ? MainTargetKind::kReduced : MainTargetKind::kHost;
}

MainOutput::MainOutput() : copyProgram_( "blit", kGlsl_quad_vertex, kGlsl_copy ) {}

void MainOutput::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( copyProgram_, pass::ProgramNeed::kOnFirstNeed );
}

bool MainOutput::EnsureTargets( pass::FrameContext& frame )
{
	frame.mainTarget = &Begin( frame );
	frame.mainOffscreen = kind_ != MainTargetKind::kHost;
	frame.mainResolution[ 0 ] = static_cast< float >( frame.mainOffscreen ? frame.working.width : frame.viewport.width );
	frame.mainResolution[ 1 ] = static_cast< float >( frame.mainOffscreen ? frame.working.height : frame.viewport.height );
	frame.debrisPicture = DebrisPicture();
	return true;
}

const ffglex::Framebuffer& MainOutput::Begin( const pass::FrameContext& frame )
{
	host_.Wrap( frame.hostFramebuffer, frame.hostViewport );
	kind_ = WantedMainTarget( frame.reducedScale, frame.debrisReady );
	// No debris colour target: the frame is drawn as without debris.
	if( kind_ == MainTargetKind::kDebris && !AcquireShared( debrisTarget_, frame.working.width, frame.working.height ) )
		kind_ = WantedMainTarget( frame.reducedScale, false );
	if( kind_ == MainTargetKind::kDebris )
	{
		const ffglex::Framebuffer& target = debrisTarget_.Target()->GetFramebuffer();
		target.Clear();
		return target;
	}
	if( kind_ == MainTargetKind::kReduced &&
	    !( copyProgram_.EnsureBuilt() && AcquireShared( reducedTarget_, frame.working.width, frame.working.height ) ) )
		kind_ = MainTargetKind::kHost;
	if( kind_ == MainTargetKind::kHost )
		return host_;
	const ffglex::Framebuffer& target = reducedTarget_.Target()->GetFramebuffer();
	target.Clear();
	return target;
}

void MainOutput::Run( pass::FrameContext& frame )
{
	if( kind_ != MainTargetKind::kReduced || !reducedTarget_.Target() )
		return;
	pass::DrawPass( host_, copyProgram_, *frame.quad, { { "src", reducedTarget_.Target()->GetTextureHandle(), 0 } },
	                []( ffglex::FFGLShader& ) {} );
}

GLuint MainOutput::DebrisPicture() const
{
	return kind_ == MainTargetKind::kDebris && debrisTarget_.Target() ? debrisTarget_.Target()->GetTextureHandle() : 0;
}

void MainOutput::Clean()
{
	ReleaseShared( reducedTarget_ );
	ReleaseShared( debrisTarget_ );
	copyProgram_.Release();
	host_.Release();
	kind_ = MainTargetKind::kHost;
}
} // namespace fx
