// How steady the board stays around a moving subject: the built-in demo through the plugin,
// and the mean change between consecutive output frames in a ring at a given distance
// outside the subject, where the input is the still stage. Shared by the body-motion test
// and the benchmark, so both measure the same thing.
#pragma once

#include "host/PluginLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// Pixels (width x height, rows bottom-up) whose distance to the nearest subject pixel of
// either picture lies in inner..outer pixels: a subject pixel is one whose alpha is above
// half, the stage's 0.3 lies well below. 1 inside the ring, 0 elsewhere.
std::vector< uint8_t > RingOutsideSubject( const std::vector< uint8_t >& pictureA, const std::vector< uint8_t >& pictureB, int width,
                                           int height, float inner, float outer );

// Mean absolute difference of the colour channels (0..255) of two RGBA8 pictures over the
// pixels a ring marks; 0 for an empty ring.
double MeanChangeInRing( const std::vector< uint8_t >& a, const std::vector< uint8_t >& b, const std::vector< uint8_t >& ring );

struct SteadinessRun
{
	int width = 960;
	int height = 540;
	float speed = 6.0f;
	float inertia = 1.0f;
	int frames = 32;
	// Frames before the first one measured: the physics' warm-up and the first glide's start.
	int skipFrames = 8;
	float ringInner = 60.0f;
	float ringOuter = 120.0f;
};

struct Steadiness
{
	double ringChange = 0.0; // mean over the measured frame pairs
	double farChange = 0.0;  // the same beyond 200 pixels, where nothing should move
};

// Runs one new instance of the loaded plugin over the demo at run.speed with every other
// parameter at its default; a GL context must be current. False with a reason when the
// plugin refuses a call.
bool MeasureSteadiness( const PluginLibrary& plugin, const SteadinessRun& run, Steadiness* result, std::string* error );
} // namespace host
