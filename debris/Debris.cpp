#include "debris/Debris.h"

#include "debris/DebrisMaterials.h"

namespace debris
{
void Debris::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	simulation_.ListPrograms( programs );
	render_.ListPrograms( programs );
}

bool Debris::BuildPrograms( int shape )
{
	pass::ProgramSlot* slots[ DebrisSimulation::kPrograms + DebrisRender::kPrograms ];
	simulation_.Programs( slots );
	render_.Programs( shape, slots + DebrisSimulation::kPrograms );
	bool ready = true;
	for( pass::ProgramSlot* slot : slots )
		ready = ready && slot->IsReady();
	if( ready )
		return true;
	if( ProgramsFailed() )
		return false;
	for( pass::ProgramSlot* slot : slots )
	{
		if( slot->EnsureBuilt() )
			continue;
		// All or none; the failed flag of the one that failed keeps the debris off until
		// Clean releases the slots.
		for( pass::ProgramSlot* built : slots )
			built->Program().Release();
		render_.ReleaseShapePrograms();
		return false;
	}
	return true;
}

bool Debris::EnsureTargets( pass::FrameContext& frame )
{
	const int shape = kMaterials[ frame.materialRow ].mShape;
	ready_ = frame.debrisOn && BuildPrograms( shape ) && simulation_.EnsureTextures();
	if( ready_ )
	{
		// The pieces live in uv: a new working size keeps every one of them.
		width_ = frame.working.width;
		height_ = frame.working.height;
		row_ = frame.materialRow;
		if( frame.hostViewport[ 2 ] > 0 && frame.hostViewport[ 3 ] > 0 )
			render_.EnsureLayers( frame.hostViewport[ 2 ], frame.hostViewport[ 3 ], DebrisRender::GlowLayers( shape ) == 1 );
	}
	frame.debrisReady = ready_;
	return true;
}

void Debris::Run( pass::FrameContext& frame )
{
	if( !ready_ || !frame.debrisPicture )
		return;
	Simulate( frame );
	// A frame that passes the input through shows no piece (the main output copies the input
	// over the whole picture), yet they fly on.
	if( !frame.passThrough )
		Render( frame );
}

void Debris::Simulate( const pass::FrameContext& frame )
{
	if( simulation_.Step( frame, width_, height_ ) )
		row_ = frame.materialRow;
}

void Debris::Render( const pass::FrameContext& frame )
{
	if( width_ <= 0 || height_ <= 0 )
		return;
	render_.Draw( frame, simulation_, row_, Aspect() );
}

void Debris::ListTextures( pass::TextureList& textures ) const
{
	simulation_.ListTextures( textures );
	render_.ListTextures( textures );
}

void Debris::Clean()
{
	simulation_.Release();
	render_.Release();
	ready_ = false;
	width_ = 0;
	height_ = 0;
	row_ = 0;
}
} // namespace debris
