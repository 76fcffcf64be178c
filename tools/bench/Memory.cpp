/*
 * Measures the GPU texture memory that one effect instance holds, for each case of Cases() at each
 * requested size. PrintMemory makes one input and one output target per size and renders the
 * case's two demo pictures. It then measures the loaded plugin's instance (MeasurePlugin) and
 * after it the built-in instance (MeasureBuiltIn), one at a time on the same context. Each runs
 * frames through RunUntilSettled until the set of live textures stops changing, then takes the
 * textures that are new since before the instance and sums their driver-reported sizes. The
 * built-in instance is also asked, stage by stage, what it holds, so the table can split bytes by
 * stage and flag textures that no stage lists or that are listed twice.
 */
#include "tools/bench/Memory.h"

#include "effect/VIVI_Dravik.h"
#include "host/DemoInput.h"
#include "host/InputTexture.h"
#include "host/OutputTarget.h"
#include "host/TextureMemory.h"
#include "pass/TextureList.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench
{
namespace
{
// "Mask_Source": option 2 takes the subject from motion. "Motion_Mode": option 1 limits the
// effect to what moves.
const FFUInt32 kMaskSourceIndex = 19;
const FFUInt32 kMotionModeIndex = 8;
const float kMaskFromMotion = 2.0f;
// The Material value given for the Sparks case, beside kSolid for the Solid case.
const float kSparks = 9.0f;

// Frames before the count: until the instance's textures held for two frames (whatever is
// made on a later frame than the first, on first need, is then there), at least three.
const int kLeastFrames = 3;
// Upper bound on the frames run: a case whose textures keep changing is still measured after this
// many frames, with whatever textures are live at that moment.
const int kMostFrames = 12;

// One float parameter, set on an instance after it is created and before its first frame.
struct Parameter
{
	FFUInt32 index;
	float value;
};

// One row of the table: the parameters that differ from the defaults, which demo motion feeds it,
// and the 4K budget that the plugin's bytes are checked against.
struct MemoryCase
{
	const char* name;
	std::vector< Parameter > parameters;
	// The jumping dancer the debris breaks off (else the glide).
	bool jump;
	// The budget at 3840x2160 in MiB; 0: none.
	double budget4K;
};

// Built once, on the first call. PrintMemory walks it twice, once to measure and once to print,
// and pairs results with cases by position, so its order must stay the same between the two walks.
const std::vector< MemoryCase >& Cases()
{
	static const std::vector< MemoryCase > cases = {
		{ "default", {}, false, 100.0 },
		{ "mask Motion", { { kMaskSourceIndex, kMaskFromMotion } }, false, 0.0 },
		{ "mode Motion", { { kMotionModeIndex, 1.0f } }, false, 0.0 },
		{ "Solid", { { kMaterialIndex, kSolid }, { kDebrisIndex, 1.0f } }, true, 192.0 },
		{ "Sparks", { { kMaterialIndex, kSparks }, { kDebrisIndex, 1.0f } }, true, 256.0 },
	};
	return cases;
}

// One texture of the built-in instance, with the stage that holds it.
struct Held
{
	int stage;
	const char* label;
	GLuint name;
	// Width, height, bits per texel, levels and bytes, as MeasureTexture reports them.
	host::TextureSize size;
};

struct CaseResult
{
	// The plugin instance as a host counts it: the textures new in the context.
	long long pluginBytes = 0;
	int pluginTextures = 0;
	// Frames that RunUntilSettled ran for the plugin; 0 means a frame failed.
	int pluginFrames = 0;
	// The built-in instance: by stage, what the context counts and whether the two agree.
	std::vector< long long > stageBytes;
	// Bytes of every texture that is new in the context while the built-in instance lives, whether
	// or not a stage lists it; it is compared against the sum of stageBytes.
	long long censusBytes = 0;
	int censusTextures = 0;
	int builtInFrames = 0;
	// Every listed texture, in stage order; it is printed only with `detail`.
	std::vector< Held > held;
	// Notes on a stage listing more than its list holds, on a texture listed twice, and on each
	// texture no stage lists; empty when the stage lists account for everything.
	std::string mismatch;
};

// The demo pictures of a case, alternated frame by frame.
struct Pictures
{
	// Run frame i uploads frames[i % 2], so the two pictures alternate.
	std::vector< uint8_t > frames[ 2 ];
	// Demo frame number of frames[0]; frames[1] is first + 2. Run frame i gets host time (first +
	// i) / kDemoFrameRate.
	int first = 0;
};

// Jump cases start at demo frame 19 of the throw motion, the others at kDemoFrameA of the glide.
Pictures DemoPictures( const MemoryCase& memoryCase, Size size )
{
	Pictures pictures;
	pictures.first = memoryCase.jump ? 19 : kDemoFrameA;
	const host::DemoMotion motion = memoryCase.jump ? host::DemoMotion::kThrow : host::DemoMotion::kGlide;
	host::RenderDemoFrame( pictures.first, size.width, size.height, pictures.frames[ 0 ], motion );
	host::RenderDemoFrame( pictures.first + 2, size.width, size.height, pictures.frames[ 1 ], motion );
	return pictures;
}

// Runs `frame( i )` until the live textures held for two frames (at least kLeastFrames);
// answers the frames run, 0 when a frame failed.
template< typename Frame >
int RunUntilSettled( Frame&& frame )
{
	std::vector< GLuint > last;
	int held = 0;
	for( int i = 0; i < kMostFrames; ++i )
	{
		if( !frame( i ) )
			return 0;
		std::vector< GLuint > now = host::LiveTextures();
		// `held` counts consecutive frames after which the live set equalled the previous one. For
		// example, sets A, B, B, B give held 0, 0, 1, 2, and the loop returns 4 after the fourth
		// frame. With no textures at all, the empty set matches the initial `last` at once, and
		// the loop returns 3 at kLeastFrames.
		held = now == last ? held + 1 : 0;
		last.swap( now );
		if( i + 1 >= kLeastFrames && held >= 2 )
			return i + 1;
	}
	// Reaching the cap is not a failure; the caller measures whatever is live at that point.
	return kMostFrames;
}

// Sums the driver-reported bytes of each named texture; an empty list gives 0.
long long BytesOf( const std::vector< GLuint >& names )
{
	long long bytes = 0;
	for( GLuint name : names )
		bytes += host::MeasureTexture( name ).bytes;
	return bytes;
}

bool MeasurePlugin( const host::PluginLibrary& plugin, const MemoryCase& memoryCase, const Pictures& pictures,
	host::InputTexture& input, host::OutputTarget& output, CaseResult* result )
{
	// Snapshot taken before code 18, so the host's own input and output textures, which already
	// exist, are excluded from what the instance adds.
	const std::vector< GLuint > before = host::LiveTextures();
	const FFInstanceID instance = plugin.InstantiateGL( output.Viewport() );
	if( !instance )
		return Fail( "code 18 (instantiate GL) failed" );
	for( const Parameter& parameter : memoryCase.parameters )
		plugin.SetFloatParameter( instance, parameter.index, parameter.value );
	result->pluginFrames = RunUntilSettled( [ & ]( int i ) {
		input.Upload( pictures.frames[ i % 2 ].data() );
		plugin.SetTime( instance, ( pictures.first + i ) / host::kDemoFrameRate );
		return plugin.Process( instance, &input, output ) == FF_SUCCESS;
	} );
	// Taken before code 19, while the instance's textures are still live.
	const std::vector< GLuint > added = host::NewTextures( before, host::LiveTextures() );
	result->pluginTextures = int( added.size() );
	result->pluginBytes = BytesOf( added );
	// Code 19 runs even when a frame failed, so a failed case still releases its instance before
	// the frame result is checked.
	const bool released = plugin.DeinstantiateGL( instance ) == FF_SUCCESS;
	if( result->pluginFrames == 0 )
		return Fail( "code 17 (process) failed" );
	// Fail answers false, so a failed code 19 fails the case.
	return released || Fail( "code 19 (deinstantiate GL) failed" );
}

bool MeasureBuiltIn( const MemoryCase& memoryCase, const Pictures& pictures, host::InputTexture& input, host::OutputTarget& output,
	CaseResult* result )
{
	// InitGL runs after this snapshot, so the textures it makes count as new.
	const std::vector< GLuint > before = host::LiveTextures();
	VIVI_Dravik effect;
	const FFGLViewportStruct viewport{ 0, 0, unsigned( output.Width() ), unsigned( output.Height() ) };
	if( effect.InitGL( &viewport ) != FF_SUCCESS )
		return Fail( "the built-in effect did not instantiate" );
	for( const Parameter& parameter : memoryCase.parameters )
		effect.SetFloatParameter( parameter.index, parameter.value );
	result->builtInFrames = RunUntilSettled( [ & ]( int i ) {
		input.Upload( pictures.frames[ i % 2 ].data() );
		FFGLTextureStruct record = input.Description();
		FFGLTextureStruct* records[] = { &record };
		ProcessOpenGLStruct frame{ 1, records, output.Framebuffer() };
		effect.SetTime( ( pictures.first + i ) / host::kDemoFrameRate );
		output.Bind();
		return effect.ProcessOpenGL( &frame ) == FF_SUCCESS;
	} );

	const std::vector< GLuint > added = host::NewTextures( before, host::LiveTextures() );
	result->censusTextures = int( added.size() );
	result->censusBytes = BytesOf( added );
	// One slot per stage the effect reports. A stage that lists nothing keeps 0, and it gets no
	// column unless another case fills it.
	result->stageBytes.assign( effect.StageCount(), 0 );
	std::vector< GLuint > listed;
	for( int stage = 0; stage < effect.StageCount(); ++stage )
	{
		pass::TextureList textures;
		effect.ListStageTextures( stage, textures );
		if( textures.Overflowed() )
			result->mismatch += std::string( " stage " ) + effect.StageName( stage ) + " lists more than its list holds;";
		for( int i = 0; i < textures.Count(); ++i )
		{
			const pass::TextureList::Entry& entry = textures.At( i );
			const host::TextureSize size = host::MeasureTexture( entry.texture );
			result->held.push_back( Held{ stage, entry.label, entry.texture, size } );
			result->stageBytes[ stage ] += size.bytes;
			listed.push_back( entry.texture );
		}
	}
	// Sorting puts repeated names side by side, so adjacent_find finds any texture listed by two
	// stages or twice by one.
	std::sort( listed.begin(), listed.end() );
	if( std::adjacent_find( listed.begin(), listed.end() ) != listed.end() )
		result->mismatch += " a texture is listed twice;";
	// The textures new in the context that no stage listed: added minus listed.
	const std::vector< GLuint > unlisted = host::NewTextures( listed, added );
	for( GLuint name : unlisted )
	{
		const host::TextureSize size = host::MeasureTexture( name );
		result->mismatch += " no stage lists texture " + std::to_string( name ) + " (" + SizeText( size.width, size.height ) + ", " +
			std::to_string( size.bitsPerTexel ) + " bits);";
	}
	// Released before the frame result is checked, so a failed case leaves no textures behind in
	// the context.
	effect.DeInitGL();
	if( result->builtInFrames == 0 )
		return Fail( "the built-in effect's frame failed" );
	return true;
}

std::string MiBText( long long bytes )
{
	char text[ 32 ];
	std::snprintf( text, sizeof( text ), "%.1f", host::MiB( bytes ) );
	return text;
}
} // namespace

// Measures every case at every size first and prints afterwards, so the stage columns can depend
// on all the results. Any failure returns 1 before a line of the table is printed.
int PrintMemory( const host::PluginLibrary& plugin, const std::vector< Size >& sizes, bool detail )
{
	std::vector< std::string > stageNames;
	{
		// Used only for the stage names; InitGL is never called on it.
		VIVI_Dravik names;
		for( int stage = 0; stage < names.StageCount(); ++stage )
			stageNames.push_back( names.StageName( stage ) );
	}
	std::vector< CaseResult > results;
	for( const Size& size : sizes )
	{
		std::string error;
		host::InputTexture input;
		host::OutputTarget output;
		// One input and one output per size serve every case at that size.
		if( !input.Create( size.width, size.height, &error ) || !output.Create( size.width, size.height, &error ) )
		{
			Fail( error );
			return 1;
		}
		for( const MemoryCase& memoryCase : Cases() )
		{
			const Pictures pictures = DemoPictures( memoryCase, size );
			CaseResult result;
			if( !MeasurePlugin( plugin, memoryCase, pictures, input, output, &result ) ||
			    !MeasureBuiltIn( memoryCase, pictures, input, output, &result ) )
				return 1;
			results.push_back( result );
		}
		input.Release();
		output.Release();
	}

	// The stages that hold anything in some case get a column.
	std::vector< int > columns;
	// A stage gets a column when any case at any size gave it bytes.
	for( int stage = 0; stage < int( stageNames.size() ); ++stage )
	{
		bool any = false;
		for( const CaseResult& result : results )
			any = any || result.stageBytes[ stage ] > 0;
		if( any )
			columns.push_back( stage );
	}
	std::printf( "\nGPU memory of one instance, MiB: every level of every texture it holds after its first frames\n"
		"(until its textures held for two frames), sizes and bits per texel as the driver reports them.\n"
		"plugin = textures new in the host's context while the built plugin's instance lives;\n"
		"stages = the same effect built into orvbench, by the stage of the frame's table that holds them.\n"
		"Budget at 3840x2160: default <= 100, Solid <= 192, Sparks <= 256.\n\n" );
	std::printf( "%-10s %-11s %7s %7s |", "output", "case", "plugin", "stages" );
	for( int stage : columns )
		std::printf( " %*s", std::max( 6, int( stageNames[ stage ].size() ) ), stageNames[ stage ].c_str() );
	std::printf( " | budget\n" );
	size_t index = 0;
	for( const Size& size : sizes )
	{
		for( const MemoryCase& memoryCase : Cases() )
		{
			// `index` walks the results in the order they were pushed: sizes outer, cases inner.
			const CaseResult& result = results[ index++ ];
			long long stageSum = 0;
			for( long long bytes : result.stageBytes )
				stageSum += bytes;
			std::printf( "%-10s %-11s %7s %7s |", SizeText( size.width, size.height ).c_str(), memoryCase.name,
				MiBText( result.pluginBytes ).c_str(), MiBText( stageSum ).c_str() );
			for( int stage : columns )
				std::printf( " %*s", std::max( 6, int( stageNames[ stage ].size() ) ),
					result.stageBytes[ stage ] > 0 ? MiBText( result.stageBytes[ stage ] ).c_str() : "-" );
			std::string budget;
			// Judged only at exactly 3840x2160, and only for cases with a budget, against the
			// plugin's bytes. For example, 150.0 MiB in the Solid case prints "<= 192: met".
			if( size.width == 3840 && size.height == 2160 && memoryCase.budget4K > 0.0 )
			{
				char text[ 48 ];
				const double over = host::MiB( result.pluginBytes ) - memoryCase.budget4K;
				std::snprintf( text, sizeof( text ), "<= %.0f: %s", memoryCase.budget4K, over <= 0.0 ? "met" : "OVER" );
				budget = text;
			}
			std::printf( " | %s\n", budget.c_str() );
			// The stages' textures are the instance's: anything else is a stage that does not
			// list what it holds.
			if( stageSum != result.censusBytes || !result.mismatch.empty() )
				std::printf( "  MISMATCH: the stages list %s MiB, the context counts %s MiB in %d textures:%s\n",
					MiBText( stageSum ).c_str(), MiBText( result.censusBytes ).c_str(), result.censusTextures, result.mismatch.c_str() );
			// The plugin and the built-in instance run the same effect; a difference between them
			// is printed as a note and is not a failure.
			if( result.pluginBytes != result.censusBytes )
				std::printf( "  the plugin's instance holds %s MiB (%d textures), the built-in one %s MiB (%d textures)\n",
					MiBText( result.pluginBytes ).c_str(), result.pluginTextures, MiBText( result.censusBytes ).c_str(),
					result.censusTextures );
			if( !detail )
				continue;
			for( const Held& held : result.held )
				std::printf( "    %-14s %-20s %5dx%-5d %3d bits %2d level%s %8s MiB\n", stageNames[ held.stage ].c_str(), held.label,
					held.size.width, held.size.height, held.size.bitsPerTexel, held.size.levels, held.size.levels == 1 ? " " : "s",
					MiBText( held.size.bytes ).c_str() );
		}
	}
	std::fflush( stdout );
	return 0;
}
} // namespace bench
