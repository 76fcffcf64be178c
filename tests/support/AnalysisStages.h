// The analysis stages down the frame driver's own rows (fields::AnalysisStages), for GL
// tests that drive them without the framework object: the programs the instantiation
// builds, the targets, and the two timing segments of the frame ("stab": the rows before
// the "fields" segment opens; "fields": the rest). And the fixture those tests share: one
// headless GL 4.1 core context for the suite, the full-target quad, the programs built, and
// at the end of each test no GL error and no live object of ours.
#pragma once

#include "fields/AnalysisStages.h"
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
	const fields::InputStabiliser& Stabiliser() const { return stages_.Stabiliser(); }
	const fields::MotionSubject& Subject() const { return stages_.Subject(); }
	const fields::MaskField& Mask() const { return stages_.Mask(); }
	const fields::MotionField& Motion() const { return stages_.Motion(); }
	const fields::Reveal& RevealField() const { return stages_.RevealField(); }
	const fields::BodyPhysics& Physics() const { return stages_.Physics(); }
	fields::MaskField& Mask() { return stages_.Mask(); }

private:
	// The rows from `first` up to (not including) `end`, and the row that opens "fields".
	void RunRows( int first, int end, pass::FrameContext& frame );
	int FieldsRow() const;

	fields::AnalysisStages stages_;
	fx::FramePast past_;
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
