// The analysis stages in the frame's order, for GL tests that drive them without the
// framework object: the programs the instantiation builds, the targets, and the two timing
// segments of the frame ("stab": stabilisation and reveal at input resolution; "fields":
// motion subject, mask field, motion field, body flow and body physics at field size). And the fixture those
// tests share: one headless GL 4.1 core context for the suite, the full-target quad, the
// programs built, and at the end of each test no GL error and no live object of ours.
#pragma once

#include "fields/BodyFlow.h"
#include "fields/BodyPhysics.h"
#include "fields/InputStabiliser.h"
#include "fields/MaskField.h"
#include "fields/MotionField.h"
#include "fields/MotionSubject.h"
#include "fields/Reveal.h"
#include "fx/BeginFrame.h"
#include "host/InputTexture.h"
#include "pass/Subsystem.h"
#include "support/PluginFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace support
{
class AnalysisStages
{
public:
	// Builds what the instantiation builds for `features`; false names the failed pass.
	bool BuildPrograms( const pass::StageFeatures& features, std::string* failed = nullptr );
	// Every stage's targets; false when the frame cannot go on. A frame that can go on is
	// the one the next BeginFrame looks back on (Past()).
	bool EnsureTargets( pass::FrameContext& frame );
	void RunInputStage( pass::FrameContext& frame );
	void RunFieldStage( pass::FrameContext& frame );
	void Clean();

	const fx::FramePast& Past() const { return past_; }
	const fields::InputStabiliser& Stabiliser() const { return stabiliser_; }
	const fields::MotionSubject& Subject() const { return subject_; }
	const fields::MaskField& Mask() const { return mask_; }
	const fields::MotionField& Motion() const { return motion_; }
	const fields::Reveal& RevealField() const { return reveal_; }
	const fields::BodyPhysics& Physics() const { return physics_; }
	fields::MaskField& Mask() { return mask_; }

private:
	fields::InputStabiliser stabiliser_;
	fields::Reveal reveal_;
	fields::MotionSubject subject_;
	fields::MaskField mask_;
	fields::MotionField motion_;
	fields::BodyFlow flow_;
	fields::BodyPhysics physics_;
	fx::FramePast past_;
	pass::Subsystem* const inputSteps_[ 2 ] = { &stabiliser_, &reveal_ };
	pass::Subsystem* const fieldSteps_[ 5 ] = { &subject_, &mask_, &motion_, &flow_, &physics_ };
};

using Texels = std::vector< float >; // RGBA, rows bottom-up

// A texture read back as floats at its own size.
Texels ReadTexture( GLuint texture );
float TexelAt( const Texels& texels, int width, int x, int y, int channel );

class AnalysisFixture : public GLContextTest
{
protected:
	// The suite's context, with the plugin code's GL entry points loaded in this process.
	static void SetUpTestSuite();
	// Context current, census taken, quad made, the programs of every feature built.
	void SetUp() override;
	// Stages cleaned, quad and input released; no GL error and no object of ours left.
	void TearDown() override;

	// The host's input: premultiplied RGBA8, rows bottom-up, created on first use and
	// refilled in place while its size stays.
	void SetInput( int width, int height, const std::vector< uint8_t >& texels );

	AnalysisStages stage_;
	ffglex::FFGLScreenQuad quad_;
	host::InputTexture input_;

private:
	static bool entryPointsLoaded_;
};
} // namespace support
