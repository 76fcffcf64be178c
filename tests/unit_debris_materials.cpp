// The material presets and the "Material" option's mapping. The expected table below is
// written field by field across the ten presets (the transpose of the code's rows), so a
// value slipped into the wrong row or column of either shows.
#include "debris/DebrisMaterials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const float kNaN = std::numeric_limits< float >::quiet_NaN();
const float kInf = std::numeric_limits< float >::infinity();

struct Column
{
	const char* field;
	float debris::Material::*member;
	float values[ debris::kMaterialRows ];
};

TEST( DebrisMaterials, EveryPresetHoldsItsConstants )
{
	using M = debris::Material;
	//                                Fragment Solid  Leaf   Water   Viscous Gas    Light  Sparks Sand   Digital
	const Column columns[] = {
		{ "mG", &M::mG, { 0.03f, 4.9f, 4.9f, 4.9f, 4.9f, -0.9f, 0.0f, 2.2f, 4.9f, 3.0f } },
		{ "mTau", &M::mTau, { 0.3f, 2.5f, 0.09f, 1.5f, 0.9f, 0.45f, 0.35f, 0.7f, 0.22f, 0.6f } },
		{ "mInherit", &M::mInherit, { 2.0f, 1.2f, 1.4f, 1.3f, 0.9f, 0.8f, 0.7f, 1.6f, 1.1f, 1.0f } },
		{ "mPop", &M::mPop, { 0.13f, 0.35f, 0.2f, 0.45f, 0.15f, 0.1f, 0.08f, 0.3f, 0.15f, 0.12f } },
		{ "mSpin", &M::mSpin, { 3.5f, 6.0f, 1.5f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f } },
		{ "mFlutA", &M::mFlutA, { 0.0f, 0.0f, 0.28f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
		{ "mFlutW", &M::mFlutW, { 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
		{ "mStretch", &M::mStretch, { 0.0f, 0.0f, 0.0f, 0.12f, 0.25f, 0.0f, 0.0f, 0.35f, 0.05f, 0.0f } },
		{ "mExpand", &M::mExpand, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.2f, 0.0f, 0.0f, 0.0f, 0.0f } },
		{ "mTwinkle", &M::mTwinkle, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.3f, 0.0f, 0.0f } },
		{ "mAdditive", &M::mAdditive, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f } },
		{ "mLife", &M::mLife, { 1.8f, 2.2f, 3.0f, 1.4f, 1.6f, 2.0f, 1.0f, 0.9f, 1.6f, 1.2f } },
		{ "mSizeMin", &M::mSizeMin, { 0.012f, 0.012f, 0.016f, 0.004f, 0.008f, 0.02f, 0.006f, 0.004f, 0.003f, 0.008f } },
		{ "mSizeMax", &M::mSizeMax, { 0.034f, 0.03f, 0.032f, 0.012f, 0.022f, 0.045f, 0.016f, 0.01f, 0.007f, 0.02f } },
		{ "mSpawn", &M::mSpawn, { 1.0f, 1.0f, 1.0f, 2.2f, 1.0f, 1.2f, 1.6f, 2.0f, 3.0f, 1.2f } },
		{ "mDrip", &M::mDrip, { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
		{ "mQuant", &M::mQuant, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f } },
		{ "mTurb", &M::mTurb, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.05f, 0.0f, 0.02f, 0.0f } },
		{ "mSizeBy", &M::mSizeBy, { 0.3f, 1.0f, 0.5f, -1.0f, -0.5f, 1.0f, 0.0f, -0.3f, 0.0f, 0.5f } },
		{ "mRest", &M::mRest, { 0.25f, 0.45f, 0.1f, 0.05f, 0.0f, 0.0f, 0.0f, 0.5f, 0.2f, 0.3f } },
		{ "mFric", &M::mFric, { 0.4f, 0.3f, 0.6f, 0.25f, 0.9f, 0.05f, 0.0f, 0.2f, 0.5f, 0.3f } },
		{ "mCollide", &M::mCollide, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f } },
	};
	const int shapes[ debris::kMaterialRows ] = { 0, 1, 2, 3, 3, 4, 5, 6, 7, 8 };

	static_assert( sizeof( debris::Material ) == 23 * 4, "23 fields of 32 bits" );
	for( int row = 0; row < debris::kMaterialRows; ++row )
	{
		for( const Column& column : columns )
			EXPECT_EQ( debris::kMaterials[ row ].*column.member, column.values[ row ] ) << column.field << ", row " << row;
		EXPECT_EQ( debris::kMaterials[ row ].mShape, shapes[ row ] ) << "mShape, row " << row;
	}
}

TEST( DebrisMaterials, TheOptionSelectsARow )
{
	struct Case
	{
		float option;
		int defaultRow;
		bool debrisOn;
		int row;
	};
	const Case cases[] = {
		{ 0.0f, 1, false, 0 },   // "None"
		{ 0.49f, 1, false, 0 },  // rounds to "None"
		{ 1.0f, 1, true, 1 },    // "Auto" is this effect's "Solid"
		{ 0.5f, 1, true, 1 },    // halves round away from zero
		{ 1.0f, 7, true, 7 },    // another effect's default
		{ 1.0f, -4, true, 0 },   // a default out of range is clamped
		{ 1.0f, 30, true, 9 },
		{ 2.0f, 1, true, 0 },    // "Fragment"
		{ 3.0f, 1, true, 1 },    // "Solid", the same row "Auto" gives
		{ 7.0f, 1, true, 5 },    // "Gas Fire"
		{ 8.0f, 1, true, 6 },    // "Light"
		{ 11.0f, 1, true, 9 },   // "Digital"
		{ 11.6f, 1, true, 9 },   // past the last option: the row is clamped
		{ 1e9f, 1, true, 9 },
		{ 1e30f, 1, true, 9 },
		{ kInf, 1, true, 9 },
		{ -1.0f, 1, true, 1 },   // neither "None" nor a preset: "Auto"
		{ -kInf, 1, true, 1 },
		{ kNaN, 1, false, 0 },   // no index at all: the option's default, "None"
	};
	for( const Case& c : cases )
	{
		const debris::MaterialChoice choice = debris::ChooseMaterial( c.option, c.defaultRow );
		EXPECT_EQ( choice.debrisOn, c.debrisOn ) << c.option << " default " << c.defaultRow;
		if( c.debrisOn )
		{
			EXPECT_EQ( choice.row, c.row ) << c.option << " default " << c.defaultRow;
		}
	}
}

TEST( DebrisMaterials, DebrisRunsAboveATinyAmountWithAMaterial )
{
	struct Case
	{
		float material;
		float amount;
		bool runs;
	};
	const Case cases[] = {
		{ 3.0f, 0.35f, true }, { 3.0f, 0.001f, false }, { 3.0f, 0.0011f, true }, { 0.0f, 1.0f, false },
		{ 3.0f, kNaN, false }, { 3.0f, 1e30f, true }, { 3.0f, -kInf, false }, { kNaN, 1.0f, false },
	};
	for( const Case& c : cases )
		EXPECT_EQ( debris::DebrisRuns( c.material, c.amount ), c.runs ) << c.material << ", " << c.amount;
}
} // namespace
