/*
 * Implements the pre pass as a subsystem. Enable normalizes the settings, EnsureTargets sizes the
 * single target each frame, and Run draws the effect's pre program into it and publishes its
 * texture and size through frame.memory for the state passes. AddMainInputs binds the same texture
 * for the main pass. Run empties frame.memory first, so a later stage never sees a texture from an
 * earlier frame when the pass is off or not ready.
 */
#include "fx/PrePass.h"

#include "fx/MemoryTargets.h"
#include "pass/EffectUniforms.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <cmath>

namespace fx
{
PrePass::PrePass() = default;

void PrePass::Enable( const PreSettings& settings )
{
	on_ = true;
	settings_ = settings;
	// A scale that PositiveScaleOr rejects is replaced by the default PreSettings scale.
	settings_.scale = PositiveScaleOr( settings_.scale, PreSettings().scale );
	// Negative fixed sizes become 0, which the format choice in EnsureTargets reads as "no fixed
	// size".
	settings_.fixedWidth = std::max( settings_.fixedWidth, 0 );
	settings_.fixedHeight = std::max( settings_.fixedHeight, 0 );
}

void PrePass::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( program_.Slot(), on_ ? pass::ProgramNeed::kAtInit : pass::ProgramNeed::kNever );
}

bool PrePass::EnsureTargets( pass::FrameContext& frame )
{
	if( !on_ )
		return true;
	const pass::Size wanted = PreSize( frame.working, frame.unclampedWorkingHeight, settings_ );
	// Only fixedWidth picks the format: a fixed width with height 0 still gets RGBA32F.
	const GLenum format = settings_.fixedWidth > 0 ? GL_RGBA32F : GL_RGBA16F;
	EnsureMemoryTargets( wanted, target_.IsValid(), size_, [this] { target_.Release(); },
	                     [this, format]( pass::Size size ) { return target_.Create( size.width, size.height, format, {}, "pre" ); } );
	return true;
}

void PrePass::Run( pass::FrameContext& frame )
{
	// Cleared before any early return; StateMemory::Run tests preTexture != 0 to decide whether it
	// binds the pre texture.
	frame.memory.preTexture = 0;
	frame.memory.preSize = pass::Size{};
	if( !on_ )
		return;
	// A width of 0 means there is no target, so the frame's pre entry stays empty.
	if( size_.width <= 0 || !program_.Slot().IsReady() )
		return;

	pass::PassTexture inputs[ 4 ];
	const size_t count = AddAnalysisInputs( frame, inputs, 0 );
	pass::DrawPass( target_.GetFramebuffer(), program_.Slot(), *frame.quad, inputs, count,
	                [&]( ffglex::FFGLShader& program )
	                {
		                // The text uniforms get the working size, while preTexel is the pre
		                // target's own texel; a 480 x 270 target gives 1/480 and 1/270.
		                SendEffectTextUniforms( program, frame, static_cast< float >( frame.working.width ),
		                                        static_cast< float >( frame.working.height ) );
		                program.Set( "preTexel", 1.0f / static_cast< float >( size_.width ), 1.0f / static_cast< float >( size_.height ) );
	                } );
	frame.memory.preTexture = target_.GetTextureHandle();
	frame.memory.preSize = size_;
}

void PrePass::AddMainInputs( const pass::FrameContext& /*frame*/, pass::MainInputs& inputs ) const
{
	// The width test also keeps the texel division below away from zero.
	if( !on_ || size_.width <= 0 )
		return;
	inputs.AddTexture( "preTex", target_.GetTextureHandle(), kMainUnit );
	inputs.AddUniform( "preTexel", 1.0f / static_cast< float >( size_.width ), 1.0f / static_cast< float >( size_.height ) );
}

void PrePass::ListTextures( pass::TextureList& textures ) const
{
	textures.Add( target_, "pre" );
}

void PrePass::Clean()
{
	target_.Release();
	// Zeroing size_ makes Run and AddMainInputs skip until EnsureTargets makes a new target.
	size_ = pass::Size{};
	program_.Slot().Release();
}
} // namespace fx
