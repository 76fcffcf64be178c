#include "fx/FXBase.h"

#include "fx/FrameStart.h"
#include "fx/PassTiming.h"
#include "pass/MainInputs.h"
#include "pass/PassDraw.h"

#include <algorithm>
#include <limits>
#include <memory>

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

void FXBase::SetupFramework( const std::string& fragmentText, bool want3D, int materialRow, int maskKind )
{
	defaultMaterialRow_ = std::min( 9, std::max( 0, materialRow ) );
	debris_.SetDefaultMaterialRow( defaultMaterialRow_ );
	want3D_ = want3D;

	// An effect that declares its own "Motion_Sens" owns its motion controls.
	motionFeature_ = !GetParam( "Motion_Sens" );
	// An effect that mentions body velocity or inertia handles body motion itself.
	genericInertia_ = fragmentText.find( "bodyVel" ) == std::string::npos &&
	                  fragmentText.find( "inertia" ) == std::string::npos;

	paramSet_.motion = motionFeature_;
	paramSet_.studio3D = want3D;
	paramSet_.maskKind = maskKind;
	for( const auto& param : fx::CreateFrameworkParams( paramSet_ ) )
		AddParam( param );

	for( const auto& param : GetParams() )
	{
		std::string displayName = param->GetName();
		std::replace( displayName.begin(), displayName.end(), '_', ' ' );
		SetParamDisplayName( param->GetName(), displayName, false );
	}

	// An effect that declares "Delay" sets the echo interval with it.
	echo_.UseDelayParameter( GetParam( "Delay" ) );

	fx::AssemblyFlags flags;
	flags.genericInertia = genericInertia_;
	flags.make3D = want3D_;
	flags.motionReveal = motionFeature_;
	flags.brand = brand_;
	flags_ = flags;
	effectText_ = fragmentText;
	SetFragmentShader( fx::AssembleMainText( fragmentText, flags ) );
	// The variants are compiled like the main program: the kit's vertex program, and its
	// header (every parameter is declared by now) in front of the text.
	if( state_.IsOn() )
	{
		stateText_ = fx::AssembleStateText( fragmentText );
		state_.SetProgramTexts( GetVertexShader(), CreateFragmentHeader() + stateText_ );
	}
	if( pre_.IsOn() )
	{
		preText_ = fx::AssemblePreText( fragmentText );
		pre_.SetProgramTexts( GetVertexShader(), CreateFragmentHeader() + preText_ );
	}
}

void FXBase::AddProgramSwitch( const char* name, float low, float high )
{
	if( switchCount_ >= fx::MainVariant::kMaxSwitches || !name )
		return;
	switchNames_[ switchCount_ ] = name;
	switchParams_[ switchCount_ ] = GetParam( name );
	switchLows_[ switchCount_ ] = low;
	switchHighs_[ switchCount_ ] = high;
	++switchCount_;
}

void FXBase::EnableHistory( int frames, float scale, float interval )
{
	echo_.Enable( frames, scale, interval );
}

void FXBase::EnableState( int passes, float scale )
{
	state_.Enable( passes, scale );
}

void FXBase::EnablePre( float scale, long long pixelBudget, int fixedWidth, int fixedHeight )
{
	fx::PreSettings settings;
	settings.scale = scale;
	settings.budget = pixelBudget;
	settings.fixedWidth = fixedWidth;
	settings.fixedHeight = fixedHeight;
	pre_.Enable( settings );
}

void FXBase::EffectUniformSource::Send( ffglex::FFGLShader& program ) const
{
	owner_.SendDefaultUniforms( program );
	owner_.SendParams( program );
}

void FXBase::AddMainStage( pass::Subsystem& stage )
{
	if( mainStageCount_ < kMaxMainStages )
		mainStages_[ mainStageCount_++ ] = &stage;
}

FFResult FXBase::Init()
{
	// The fixed programs, in order, then the effect's own stages; the first failure fails
	// the instantiation. The memory passes' programs follow the analysis stage's.
	const int kMaxStagePrograms = 4;
	pass::ProgramSlot* programs[ fields::AnalysisStage::kMaxPrograms + 3 + kMaxMainStages * kMaxStagePrograms ] = {};
	int count = analysis_.ListPrograms( motionFeature_, genericInertia_, programs );
	if( state_.IsOn() )
		programs[ count++ ] = &state_.Program();
	if( pre_.IsOn() )
		programs[ count++ ] = &pre_.Program();
	if( echo_.IsOn() )
		programs[ count++ ] = &echo_.CaptureProgram();
	for( int i = 0; i < mainStageCount_; ++i )
		count += mainStages_[ i ]->ListPrograms( programs + count, kMaxStagePrograms );
	for( int i = 0; i < count; ++i )
	{
		if( !programs[ i ]->Build() )
			return FF_FAIL;
	}
	return FF_SUCCESS;
}

void FXBase::Clean()
{
	analysis_.Clean();
	echo_.Clean();
	pre_.Clean();
	state_.Clean();
	for( int i = 0; i < mainStageCount_; ++i )
		mainStages_[ i ]->Clean();
	output_.Clean();
	debris_.Clean();
	mainVariants_.Release();
	perfLog_.Release();
}

pass::FrameContext FXBase::BeginFrame( const FFGLTextureStruct& input )
{
	fx::FrameStart start;
	glGetIntegerv( GL_VIEWPORT, start.hostViewport );
	GLint framebuffer = 0;
	glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer );
	start.hostFramebuffer = static_cast< GLuint >( framebuffer );
	start.viewportWidth = GetViewportWidth();
	start.viewportHeight = GetViewportHeight();
	start.input = input;
	start.hostTime = hostTime_;
	start.previousTimeStep = analysis_.PreviousTimeStep();
	start.settings = fx::ReadFrameworkParams( *this, paramSet_ );
	start.genericInertia = genericInertia_;
	start.defaults = fx::DefaultFrameworkSettings( paramSet_ );
	pass::FrameContext frame = fx::MakeFrameContext( start );
	frame.beatClockBeforeMain = beatClock_.BeforeMain( barPhase_ );
	frame.quad = &quad_;
	frame.effectUniforms = &effectUniforms_;
	return frame;
}

FFResult FXBase::Render( ProcessOpenGLStruct* hostFrame )
{
	if( !hostFrame || hostFrame->numInputTextures == 0 || !hostFrame->inputTextures || !hostFrame->inputTextures[ 0 ] )
		return FF_FAIL;
	pass::FrameContext frame = BeginFrame( *hostFrame->inputTextures[ 0 ] );
	if( !analysis_.EnsureTargets( frame ) )
		return FF_FAIL;
	perfLog_.StartPerfSample();

	fx::OpenSegment( fx::kSegmentStab );
	analysis_.RunInputStage( frame );

	fx::OpenSegment( fx::kSegmentFields );
	analysis_.RunFieldStage( frame );
	AfterAnalysis();

	// The memory passes run only for an effect that enabled them; their segments open
	// anyway so that the timing report keeps its columns.
	fx::OpenSegment( fx::kSegmentHistory );
	echo_.Run( frame );

	fx::OpenSegment( fx::kSegmentPre );
	pre_.Run( frame );

	fx::OpenSegment( fx::kSegmentState );
	state_.Run( frame );

	fx::OpenSegment( fx::kSegmentMain );
	debris_.EnsureTargets( frame );
	const ffglex::Framebuffer& target = output_.Begin( frame, debris_.Ready() );
	const bool offscreen = output_.DrawsOffscreen();
	// What the base sent the main program, or the working size it gets below.
	frame.mainResolution[ 0 ] = offscreen ? static_cast< float >( frame.working.width ) : static_cast< float >( GetViewportWidth() );
	frame.mainResolution[ 1 ] = offscreen ? static_cast< float >( frame.working.height ) : static_cast< float >( GetViewportHeight() );
	for( int i = 0; i < mainStageCount_; ++i )
	{
		if( mainStages_[ i ]->EnsureTargets( frame ) )
			mainStages_[ i ]->Run( frame );
	}
	DrawMainPass( frame, target, offscreen );

	fx::OpenSegment( fx::kSegmentBlit );
	output_.Finish( frame );

	fx::OpenSegment( fx::kSegmentDebris );
	frame.debrisPicture = output_.DebrisPicture();
	debris_.Run( frame );

	fx::FinishPassTiming();
	perfLog_.FinishPerfSample( frame.hostViewport[ 2 ], frame.hostViewport[ 3 ], frame.renderScale );
	return FF_SUCCESS;
}

ffglex::FFGLShader& FXBase::ChooseMainProgram( const pass::FrameContext& frame )
{
	if( !useMainVariants_ )
		return shader_;
	fx::VariantInputs in;
	in.genericInertia = genericInertia_;
	in.largeOutput = frame.largeOutput;
	in.motionFeature = motionFeature_;
	in.inertia = frame.settings.inertia;
	in.motionMode = frame.settings.motionMode;
	in.motion = frame.settings.motion;
	in.switchCount = switchCount_;
	for( int i = 0; i < switchCount_; ++i )
	{
		// A switch without its parameter never switches its step off.
		const ffglqs::Param* param = switchParams_[ i ].get();
		in.switchValues[ i ] = param ? param->GetValue() : std::numeric_limits< float >::quiet_NaN();
		in.switchLows[ i ] = switchLows_[ i ];
		in.switchHighs[ i ] = switchHighs_[ i ];
	}
	in.effectForm = EffectProgramForm();
	const fx::MainVariant variant = fx::ChooseMainVariant( in );
	mainVariants_.NextFrame( variant );
	if( variant.IsGeneral() )
		return shader_;
	if( ffglex::FFGLShader* built = mainVariants_.Find( variant ) )
		return *built;
	// Settings that keep changing draw with the general program rather than churn programs.
	if( mainVariants_.HasFailed( variant ) || !mainVariants_.CanBuild() )
		return shader_;
	// First frame with these switches: built once; the general program draws if it fails.
	const std::string text = fx::AssembleMainText( effectText_, flags_, variant, switchNames_, switchCount_ );
	ffglex::FFGLShader* built = mainVariants_.Build( variant, GetVertexShader(), CreateFragmentHeader() + text );
	return built ? *built : shader_;
}

void FXBase::DrawMainPass( const pass::FrameContext& frame, const ffglex::Framebuffer& target, bool offscreen )
{
	ffglex::ScopedFBOBinding targetBinding( target.GetGLID() );
	const GLint* viewport = target.GetViewport();
	ffglex::ScopedViewport viewportScope( viewport[ 0 ], viewport[ 1 ], viewport[ 2 ], viewport[ 3 ] );
	ffglex::FFGLShader& program = ChooseMainProgram( frame );
	ffglex::ScopedShaderBinding programBinding( program.GetGLID() );
	SendDefaultUniforms( program );
	SendParams( program );

	pass::MainInputs inputs;
	inputs.AddTexture( "inputTexture", frame.analysis.currentInput, pass::kUnitInput );
	analysis_.AddMainInputs( frame, inputs );
	echo_.AddMainInputs( frame, inputs );
	state_.AddMainInputs( frame, inputs );
	pre_.AddMainInputs( frame, inputs );
	for( int i = 0; i < mainStageCount_; ++i )
		mainStages_[ i ]->AddMainInputs( frame, inputs );
	pass::ScopedPassTextures textures( program, inputs.Textures(), inputs.TextureCount() );
	for( size_t i = 0; i < inputs.UniformCount(); ++i )
	{
		const pass::MainInputs::Uniform& uniform = inputs.Uniforms()[ i ];
		const float* v = uniform.values;
		if( uniform.integer )
			program.Set( uniform.name, static_cast< int >( v[ 0 ] ) );
		else if( uniform.components == 4 )
			program.Set( uniform.name, v[ 0 ], v[ 1 ], v[ 2 ], v[ 3 ] );
		else if( uniform.components == 2 )
			program.Set( uniform.name, v[ 0 ], v[ 1 ] );
		else
			program.Set( uniform.name, v[ 0 ] );
	}
	program.Set( "maxUV", frame.analysis.currentMaxUV[ 0 ], frame.analysis.currentMaxUV[ 1 ] );
	program.Set( "fieldTexel", frame.fieldTexel[ 0 ], frame.fieldTexel[ 1 ] );
	if( offscreen )
		program.Set( "resolution", frame.mainResolution[ 0 ], frame.mainResolution[ 1 ] );
	program.Set( "beatClock", beatClock_.Advance( barPhase_ ) );

	if( brand_ )
		BindBrand( program.GetGLID() );
	BeforeMainDraw();
	quad_.Draw();
	AfterMainDraw();
	if( brand_ )
		UnbindBrand();
	pass::CheckPassErrors( "main" );
}
