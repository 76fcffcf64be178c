// The benchmark's timing core: wall time around glFinish, the host's own pass-through copy
// that every figure is a ratio to, and one size's two cases (default parameters, debris)
// through plugMain and through the effect built into the benchmark, stage by stage.
#pragma once

#include "ffgl/FFGLScreenQuad.h"
#include "ffgl/FFGLShader.h"
#include "fx/PassTiming.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/PluginLibrary.h"

#include <functional>
#include <string>
#include <vector>

namespace bench
{
// The demo frames fed to the plugin: two neighbouring frames of the glide, alternated, so
// the stabilisation and the physics see a moving body as in a show.
const int kDemoFrameA = 20;
const int kDemoFrameB = 21;
// The debris case: "Material" option "Solid" and the "Debris" amount, by host index.
const FFUInt32 kMaterialIndex = 15;
const FFUInt32 kDebrisIndex = 12;
const float kSolid = 3.0f;

struct Size
{
	int width;
	int height;
};

double Median( std::vector< double > values );
// Milliseconds of `work` between two glFinish calls: the GL queue is empty when the clock
// starts and holds nothing of `work` when it stops.
double TimeMilliseconds( const std::function< void() >& work );
// Prints the reason and answers false.
bool Fail( const std::string& message );
std::string SizeText( int width, int height );

// The host's own pass-through: the input texture drawn into the output framebuffer with a
// full-screen quad, the least any effect could cost at that size.
class PassThrough
{
public:
	bool Create();
	void Release();
	void Draw( const host::InputTexture& input, const host::OutputTarget& output );

private:
	ffglex::FFGLScreenQuad quad_;
	ffglex::FFGLShader program_;
};

// The segments this program reports, by the names the frame's table of stages gives them.
inline constexpr const char* kStageNames[] = { "stab", "fields", "main", "blit", "debris" };
inline constexpr int kStages = int( sizeof( kStageNames ) / sizeof( kStageNames[ 0 ] ) );

struct SizeResult
{
	double pluginMs = 0.0;
	double copyMs = 0.0;
	double stagedMs = 0.0;
	double stageMs[ kStages ] = {};
	bool stageSeen[ kStages ] = {};
	std::string memory;
};

// Both cases at one size: default parameters on the glide, and debris ("Material" "Solid",
// "Debris" 1) on a jump with every piece alive.
bool MeasureSize( const host::PluginLibrary& plugin, PassThrough& copy, Size size, int frames, int warmUp, SizeResult* defaults,
	SizeResult* debris );
} // namespace bench
