// The analysis fields of one instance: the input stabilisation at the input's resolution and
// the mask field at field size (mask pass, separable blur, temporal smoothing). The frame
// driver calls the steps in order; this class owns their targets, programs and counters.
#pragma once

#include "ffgl/FFGLFBO.h"
#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fields/FieldSize.h"

#include <GL/glew.h>

namespace fields
{
// What the stabilisation step needs from the frame.
struct StabiliseInput
{
	GLuint hostTexture = 0;
	// The host texture's allocated size (the FFGL record's hardware size).
	unsigned int allocatedWidth = 0;
	unsigned int allocatedHeight = 0;
	int workingWidth = 0;
	int workingHeight = 0;
	float renderScale = 1.0f;
	float scope = 1.0f;
	float edgeSmooth = 0.0f;
	// The blend floor of this frame (BlendFloor with the previous physics step).
	float amin = 1.0f;
	// Motion detection asks for consecutive stabilised frames for its reveal pass.
	bool motionActive = false;
};

class AnalysisFields
{
public:
	// Mask pass and blur programs; then stabilisation and field smoothing. Init builds them
	// in that order around the other framework programs.
	bool BuildMaskPrograms();
	bool BuildTemporalPrograms();

	// Raw field, blur scratch and the mask field pair at `size`: created again when the
	// size changed or a target is missing. False when a creation failed; then nothing is
	// left and the stored size is cleared so that the next frame tries again.
	bool EnsureTargets( FieldSize size );

	// The mask pass's mode: the mask source (0 alpha, 1 luma key), or 2 (full frame) when
	// the scope is not "Person".
	static float MaskMode( float maskSource, float scope );
	// The per-frame blend floor 1 - ( 0.9 * Edge_Smooth ) ^ ( 60 * dt ) of the temporal
	// passes, for the physics step dt of the previous frame.
	static float BlendFloor( float edgeSmooth, float previousDt );

	// The stabilisation decision and, when it says so, the stabilisation pass. Answers the
	// frame's current input: the newest stabilised texture, or the host's texture when the
	// pass did not run.
	GLuint Stabilise( const StabiliseInput& input, const ffglex::FFGLScreenQuad& quad );
	bool StabiliseRanThisFrame() const { return passRanThisFrame_; }

	// For the reveal pass, which runs right after a stabilisation with motion detection
	// active: the two stabilised frames, their size, and whether the pair was created again
	// this frame (the reveal targets must then follow the new size). The reveal warm-up
	// counter lives here because the stabilisation decision resets it.
	GLuint NewestStabilised() const { return stabilised_[ stabilisedIndex_ ].GetTextureHandle(); }
	GLuint PreviousStabilised() const { return stabilised_[ 1 - stabilisedIndex_ ].GetTextureHandle(); }
	FieldSize StabilisedSize() const { return stabilisedSize_; }
	bool StabilisedPairRecreatedThisFrame() const { return stabilisedRecreated_; }
	int StabiliseWarmUp() const { return stabiliseWarmUp_; }
	int RevealWarmUp() const { return revealWarmUp_; }
	void ResetRevealWarmUp() { revealWarmUp_ = kWarmUpFrames; }
	void CountRevealFrame()
	{
		if( revealWarmUp_ > 0 )
			--revealWarmUp_;
	}

	// Mask pass, horizontal and vertical blur, field smoothing. `amin` is the frame's blend
	// floor; it applies only while Edge_Smooth is above 0.001.
	void RunMaskPasses( GLuint currentInput, float maxU, float maxV, float maskMode, float lumaKey, float amin, float edgeSmooth,
	                    const ffglex::FFGLScreenQuad& quad );

	GLuint NewestMaskField() const { return maskField_[ maskIndex_ ].GetTextureHandle(); }
	FieldSize GetFieldSize() const { return fieldSize_; }

	// Releases every target and program (a context must be current) and returns to the
	// state of a new instance.
	void Clean();

private:
	// Each ping-pong pair blends only once both of its targets have been written.
	static const int kWarmUpFrames = 2;

	void ReleaseFieldTargets();
	void ReleaseStabilisedTargets();
	bool EnsureStabilisedTargets( FieldSize size );

	ffglex::FFGLFBO rawField_;
	ffglex::FFGLFBO blurScratch_;
	ffglex::FFGLFBO maskField_[ 2 ];
	ffglex::FFGLFBO stabilised_[ 2 ];

	ffglex::FFGLShader maskProgram_;
	ffglex::FFGLShader blurProgram_;
	ffglex::FFGLShader stabiliseProgram_;
	ffglex::FFGLShader smoothProgram_;

	FieldSize fieldSize_{ 0, 0 };
	FieldSize stabilisedSize_{ 0, 0 };
	int maskIndex_ = 0;
	int stabilisedIndex_ = 0;
	int fieldWarmUp_ = kWarmUpFrames;
	int stabiliseWarmUp_ = kWarmUpFrames;
	int revealWarmUp_ = kWarmUpFrames;
	// The stabilisation ran on the previous frame; with motion detection active (reveal).
	bool stabiliseRan_ = false;
	bool reveal_ = false;
	bool passRanThisFrame_ = false;
	bool stabilisedRecreated_ = false;
};
} // namespace fields
