// The debris materials: the user picks one of ten presets and this table turns the choice
// into the 23 constants the simulation and render programs take. Nothing here changes at
// run time; a new choice reaches every living piece on the next frame.
#pragma once

namespace debris
{
// One preset. Every field reaches the programs as the uniform of the same name; mShape as an
// integer, mCollide multiplied by the "Collide" parameter.
struct Material
{
	float mG;        // gravity, uv/s^2 downwards; 0 <= mG < 0.5 floats, below 0 rises
	float mTau;      // air-drag time constant (s) of a piece of middle size
	float mInherit;  // share of the body's velocity taken at birth
	float mPop;      // outward pop speed at birth (also scales the depth pop)
	float mSpin;     // spin and flip rate at birth
	float mFlutA;    // flutter sway; its displacement amplitude is mFlutA / mFlutW
	float mFlutW;    // flutter angular frequency (rad/s); 0 turns flutter off
	float mStretch;  // stretch along the travel with speed
	float mExpand;   // growth over the lifetime
	float mTwinkle;  // twinkle strength (light and spark shapes)
	float mAdditive; // glow share of the cloud shape
	float mLife;     // base lifetime (s)
	float mSizeMin;  // smallest nominal half extent, picture heights
	float mSizeMax;  // largest nominal half extent
	float mSpawn;    // spawn-rate multiplier
	float mDrip;     // above 0: slow undersides drip
	float mQuant;    // above 0.5: pieces snap to a grid of their own size
	float mTurb;     // turbulence strength
	int mShape;      // 0 shard, 1 polygon, 2 leaf, 3 drop, 4 cloud, 5 light, 6 spark, 7 grain, 8 pixel block
	float mSizeBy;   // a violent move sizes towards mSizeMax (>= 0) or mSizeMin (< 0) by abs( mSizeBy )
	float mRest;     // restitution of bounces
	float mFric;     // friction of body contact and floor
	float mCollide;  // collision strength; 0 disables every collision
};

const int kMaterialRows = 10;

// Rows in the order of the "Material" options that follow "None" and "Auto".
constexpr Material kMaterials[ kMaterialRows ] = {
	//  mG    mTau  mInh  mPop  mSpin mFlA  mFlW mStr  mExp mTw  mAdd mLife mSzMin  mSzMax mSpwn mDrip mQ mTurb mShape mSzBy mRest mFric mCol
	{ 0.03f, 0.3f, 2.0f, 0.13f, 3.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.8f, 0.012f, 0.034f, 1.0f, 0.0f, 0.0f, 0.0f, 0, 0.3f, 0.25f, 0.4f, 1.0f },     // "Fragment"
	{ 4.9f, 2.5f, 1.2f, 0.35f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.012f, 0.03f, 1.0f, 0.0f, 0.0f, 0.0f, 1, 1.0f, 0.45f, 0.3f, 1.0f },      // "Solid"
	{ 4.9f, 0.09f, 1.4f, 0.2f, 1.5f, 0.28f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.016f, 0.032f, 1.0f, 0.0f, 0.0f, 0.0f, 2, 0.5f, 0.1f, 0.6f, 1.0f },    // "Leaf Paper"
	{ 4.9f, 1.5f, 1.3f, 0.45f, 0.0f, 0.0f, 0.0f, 0.12f, 0.0f, 0.0f, 0.0f, 1.4f, 0.004f, 0.012f, 2.2f, 1.0f, 0.0f, 0.0f, 3, -1.0f, 0.05f, 0.25f, 1.0f }, // "Water"
	{ 4.9f, 0.9f, 0.9f, 0.15f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 1.6f, 0.008f, 0.022f, 1.0f, 1.0f, 0.0f, 0.0f, 3, -0.5f, 0.0f, 0.9f, 1.0f },  // "Viscous"
	{ -0.9f, 0.45f, 0.8f, 0.1f, 0.8f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.5f, 2.0f, 0.02f, 0.045f, 1.2f, 0.0f, 0.0f, 0.25f, 4, 1.0f, 0.0f, 0.05f, 1.0f },  // "Gas Fire"
	{ 0.0f, 0.35f, 0.7f, 0.08f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.006f, 0.016f, 1.6f, 0.0f, 0.0f, 0.05f, 5, 0.0f, 0.0f, 0.0f, 0.0f },   // "Light"
	{ 2.2f, 0.7f, 1.6f, 0.3f, 0.0f, 0.0f, 0.0f, 0.35f, 0.0f, 0.3f, 1.0f, 0.9f, 0.004f, 0.01f, 2.0f, 0.0f, 0.0f, 0.0f, 6, -0.3f, 0.5f, 0.2f, 1.0f },    // "Sparks"
	{ 4.9f, 0.22f, 1.1f, 0.15f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 1.6f, 0.003f, 0.007f, 3.0f, 0.0f, 0.0f, 0.02f, 7, 0.0f, 0.2f, 0.5f, 1.0f },  // "Sand Dust"
	{ 3.0f, 0.6f, 1.0f, 0.12f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.008f, 0.02f, 1.2f, 0.0f, 1.0f, 0.0f, 8, 0.5f, 0.3f, 0.3f, 1.0f },     // "Digital"
};

// What the "Material" option selects this frame.
struct MaterialChoice
{
	bool debrisOn; // false for "None"
	int row;       // 0..9 whenever debrisOn
};

// The option's value rounds to an index k: 0 is "None", k > 1 is row k - 2 and every other
// index stands for "Auto", the effect's default row. The row is clamped to 0..9 whatever
// the index. A value that is not a number selects nothing: "None" is the option's default.
MaterialChoice ChooseMaterial( float option, int defaultRow );

// True when the debris runs this frame: a material is chosen and "Debris" exceeds 0.001.
bool DebrisRuns( float materialOption, float amount );
} // namespace debris
