/*
 * Draws the effect's main program into the frame's main target. Each frame it picks either the
 * owner's general program or a variant built without the steps that the current switch settings
 * skip. Setup stores the text and flags that variants are assembled from, and AddSwitch records up
 * to kMaxSwitches switches. Run asks ChooseProgram for the program, binds the current input and
 * the owner's stage inputs, sets the uniforms, and draws the quad between the owner's BeforeDraw
 * and AfterDraw hooks.
 */
#include "fx/MainPass.h"

#include "pass/EffectUniforms.h"
#include "pass/PassDraw.h"

#include <limits>

namespace fx
{
std::string MainPass::Setup( const std::string& effectText, const AssemblyFlags& flags )
{
	// Kept for ChooseProgram, which assembles each variant's text again with these same flags.
	effectText_ = effectText;
	flags_ = flags;
	return AssembleMainText( effectText, flags );
}

void MainPass::AddSwitch( const char* name, std::shared_ptr< ffglqs::Param > param, float low, float high )
{
	// Switches past kMaxSwitches, or without a name, are dropped without notice. The name pointer
	// is stored as given, not copied.
	if( switchCount_ >= MainVariant::kMaxSwitches || !name )
		return;
	switchNames_[ switchCount_ ] = name;
	switchParams_[ switchCount_ ] = std::move( param );
	switchLows_[ switchCount_ ] = low;
	switchHighs_[ switchCount_ ] = high;
	++switchCount_;
}

ffglex::FFGLShader& MainPass::ChooseProgram( const pass::FrameContext& frame )
{
	ffglex::FFGLShader& general = owner_.GeneralProgram();
	if( !useVariants_ )
		return general;
	VariantInputs in;
	in.inertiaActive = frame.inertiaActive;
	in.inertiaLowPass = frame.inertiaLowPass;
	in.motionActive = frame.motionActive;
	in.switchCount = switchCount_;
	for( int i = 0; i < switchCount_; ++i )
	{
		// A switch without its parameter never switches its step off.
		const ffglqs::Param* param = switchParams_[ i ].get();
		// A NaN fails both range comparisons in ChooseMainVariant, so the switch's bit stays
		// clear.
		in.switchValues[ i ] = param ? param->GetValue() : std::numeric_limits< float >::quiet_NaN();
		in.switchLows[ i ] = switchLows_[ i ];
		in.switchHighs[ i ] = switchHighs_[ i ];
	}
	in.effectForm = owner_.EffectForm();
	const MainVariant variant = ChooseMainVariant( in );
	// NextFrame must run every frame before Find and CanBuild, so the settle count sees an
	// unbroken run. PollBuilds then finishes any background build the driver has completed, so
	// Find can return it this same frame.
	variants_.NextFrame( variant );
	variants_.PollBuilds();
	if( variant.IsGeneral() )
		return general;
	// Find also stamps the entry with this frame, which keeps it from being chosen as least
	// recently used.
	if( ffglex::FFGLShader* built = variants_.Find( variant ) )
		return *built;
	// Settings that keep changing draw with the general program rather than churn programs,
	// and so does a variant the driver is still building.
	if( variants_.HasFailed( variant ) || variants_.IsBuilding( variant ) || !variants_.CanBuild() )
		return general;
	// First frame with these switches: built once; the general program draws if it fails.
	const std::string text = AssembleMainText( effectText_, flags_, variant, switchNames_, switchCount_ );
	// The fragment text is the owner's header followed by the variant's assembled text. A null
	// result, either refused or still compiling in the background, falls back to the general
	// program.
	ffglex::FFGLShader* built = variants_.Build( variant, owner_.VertexText(), owner_.FragmentHeader() + text );
	return built ? *built : general;
}

void MainPass::Run( pass::FrameContext& frame )
{
	if( !frame.mainTarget || !frame.quad )
	{
		// Nothing to draw this frame (the input passes through): the bars go on counting.
		beatClock_.Advance( frame.barPhase );
		return;
	}
	ffglex::FFGLShader& program = ChooseProgram( frame );
	// Recorded for LastProgram, so a caller can tell whether a variant or the general program
	// drew.
	lastProgram_ = program.GetGLID();
	pass::MainInputs inputs;
	// The current input goes on kInputUnit (0), and the owner's stage textures and uniforms are
	// added after it.
	inputs.AddTexture( "inputTexture", frame.analysis.currentInput, kInputUnit );
	owner_.AddStageInputs( frame, inputs );
	const ffglex::Framebuffer& target = *frame.mainTarget;
	pass::DrawProgramInViewport(
		target, target.GetViewport(), program, "main", inputs.Textures(), inputs.TextureCount(),
		[&]( ffglex::FFGLShader& main )
		{
			if( frame.effectUniforms )
				frame.effectUniforms->Send( main );
			for( size_t i = 0; i < inputs.UniformCount(); ++i )
			{
				const pass::MainInputs::Uniform& uniform = inputs.Uniforms()[ i ];
				const float* v = uniform.values;
				// Each uniform is sent according to its shape. An integer sends its first value
				// truncated, 4 and 2 components send vectors, and any other count sends one float.
				if( uniform.integer )
					main.Set( uniform.name, static_cast< int >( v[ 0 ] ) );
				else if( uniform.components == 4 )
					main.Set( uniform.name, v[ 0 ], v[ 1 ], v[ 2 ], v[ 3 ] );
				else if( uniform.components == 2 )
					main.Set( uniform.name, v[ 0 ], v[ 1 ] );
				else
					main.Set( uniform.name, v[ 0 ] );
			}
			main.Set( "maxUV", frame.analysis.currentMaxUV[ 0 ], frame.analysis.currentMaxUV[ 1 ] );
			main.Set( "fieldTexel", frame.fieldTexel[ 0 ], frame.fieldTexel[ 1 ] );
			// The kit sent the instance's viewport size.
			if( frame.mainOffscreen )
				main.Set( "resolution", frame.mainResolution[ 0 ], frame.mainResolution[ 1 ] );
			// Advanced here with the frame's bar phase. The early return above advances it too, so
			// frames without a draw still count.
			main.Set( "beatClock", beatClock_.Advance( frame.barPhase ) );
		},
		[&]()
		{
			owner_.BeforeDraw( program.GetGLID() );
			frame.quad->Draw();
			owner_.AfterDraw();
		} );
}

void MainPass::Clean()
{
	// Release also resets the frame count and the wanted variant, so after Clean every variant
	// must settle again before it is built.
	variants_.Release();
}
} // namespace fx
