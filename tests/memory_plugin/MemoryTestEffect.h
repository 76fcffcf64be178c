// A second effect, for tests only: it switches on everything the block-relief effect leaves
// off (echo history of three frames, state memory with two passes, the pre pass and Studio
// 3D) and shows each result on its own, so that the framework's memory passes and 3D step
// can be proven through a real plugin. Built as its own plugin library; never shipped.
#pragma once

#include "fx/FXBase.h"

class MemoryTestEffect : public FXBase
{
public:
	// Parameter indices as a host lists them: the effect's eight, then the framework's.
	enum Parameter : unsigned int
	{
		kView = 0,
		kDelay,
		kWave,
		kEchoMix,
		kTrail,
		kGlow,
		kPreMix,
		kMix,
		kMotionMode,
		kMotion,
		kMotionSens,
		kMotionDecay,
		kStudio3D,
		kDebris,
		kCollide,
		kGround,
		kMaterial,
		kEdgeSmooth,
		kInertia,
		kScope,
		kMaskSource,
		kLumaKey,
		kRenderScale,
		kParameterCount
	};

	// "View" options.
	enum View
	{
		kViewAll = 0,
		kViewSource,
		kViewEcho,
		kViewEchoAge,
		kViewState,
		kViewPre,
	};

	static constexpr int kEchoFrames = 3;
	static constexpr int kStatePasses = 2;
	static constexpr float kStateScale = 0.5f;

	MemoryTestEffect();
	~MemoryTestEffect() override;
};
