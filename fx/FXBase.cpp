#include "fx/FXBase.h"

#include "ffgl/FFGLProgramRegistry.h"
#include "fx/BeginFrame.h"

#include <algorithm>

FXBase::FXBase() = default;

FXBase::~FXBase() = default;

void FXBase::SetupFramework( const std::string& fragmentText, bool want3D, int materialRow, int maskKind )
{
	defaultMaterialRow_ = std::min( 9, std::max( 0, materialRow ) );
	want3D_ = want3D;

	// An effect that declares its own "Motion_Sens" owns its motion controls.
	motionFeature_ = !GetParam( "Motion_Sens" );
	// An effect that mentions body velocity or inertia handles body motion itself.
	inertiaLag_ = fragmentText.find( "bodyVel" ) == std::string::npos &&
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
	stages_.Echo().UseDelayParameter( GetParam( "Delay" ) );

	fx::AssemblyFlags flags;
	flags.inertiaLag = inertiaLag_;
	flags.make3D = want3D_;
	flags.motionReveal = motionFeature_;
	flags.brand = brand_;
	SetFragmentShader( stages_.Main().Setup( fragmentText, flags ) );
	// The memory passes' programs are compiled like the main program: the kit's vertex
	// program, and its header (every parameter is declared by now) in front of the text.
	if( stages_.State().IsOn() )
	{
		stateText_ = fx::AssembleStateText( fragmentText );
		stages_.State().SetProgramTexts( GetVertexShader(), CreateFragmentHeader() + stateText_ );
	}
	if( stages_.Pre().IsOn() )
	{
		preText_ = fx::AssemblePreText( fragmentText );
		stages_.Pre().SetProgramTexts( GetVertexShader(), CreateFragmentHeader() + preText_ );
	}
}

void FXBase::AddProgramSwitch( const char* name, float low, float high )
{
	stages_.Main().AddSwitch( name, name ? GetParam( name ) : nullptr, low, high );
}

void FXBase::EnableHistory( int frames, float scale, float interval )
{
	stages_.Echo().Enable( frames, scale, interval );
}

void FXBase::EnableState( int passes, float scale )
{
	stages_.State().Enable( passes, scale );
}

void FXBase::EnablePre( float scale, long long pixelBudget, int fixedWidth, int fixedHeight )
{
	fx::PreSettings settings;
	settings.scale = scale;
	settings.budget = pixelBudget;
	settings.fixedWidth = fixedWidth;
	settings.fixedHeight = fixedHeight;
	stages_.Pre().Enable( settings );
}

void FXBase::Services::Send( ffglex::FFGLShader& program ) const
{
	owner_.SendDefaultUniforms( program );
	owner_.SendParams( program );
}

void FXBase::Services::AddStageInputs( const pass::FrameContext& frame, pass::MainInputs& inputs ) const
{
	for( int i = 0; i < owner_.stages_.Count(); ++i )
		owner_.stages_.At( i ).stage->AddMainInputs( frame, inputs );
}

void FXBase::Services::BeforeDraw( GLuint program )
{
	if( owner_.brand_ )
		owner_.BindBrand( program );
	owner_.BeforeMainDraw();
}

void FXBase::Services::AfterDraw()
{
	owner_.AfterMainDraw();
	if( owner_.brand_ )
		owner_.UnbindBrand();
}

void FXBase::AddMainStage( pass::Subsystem& stage, const char* name )
{
	stages_.AddBeforeMain( stage, name );
}

FFResult FXBase::Init()
{
	// Every stage's programs that are needed at once, in the frame's order; the first
	// failure fails the instantiation.
	pass::ProgramList programs;
	const pass::StageFeatures features{ motionFeature_, inertiaLag_ };
	for( int i = 0; i < stages_.Count(); ++i )
		stages_.At( i ).stage->ListPrograms( features, programs );
	for( int i = 0; i < programs.Count(); ++i )
	{
		if( programs.Need( i ) == pass::ProgramNeed::kAtInit && !programs.Slot( i ).Build() )
			return FF_FAIL;
	}
	// Where the driver compiles in the background, the main program's variants are built
	// there while the general program draws.
	stages_.Main().UseParallelBuilds( forceParallelBuilds_ || ffglex::ProgramRegistry::DriverBuildsInParallel(), parallelQuery_ );
	return FF_SUCCESS;
}

void FXBase::Clean()
{
	for( int i = 0; i < stages_.Count(); ++i )
		stages_.At( i ).stage->Clean();
	past_ = fx::FramePast();
	perfLog_.Release();
	segmentQueries_.Release();
}

pass::FrameContext FXBase::BeginFrame( const FFGLTextureStruct& input )
{
	fx::FrameInputs start;
	glGetIntegerv( GL_VIEWPORT, start.hostViewport );
	GLint framebuffer = 0;
	glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer );
	start.hostFramebuffer = static_cast< GLuint >( framebuffer );
	start.viewportWidth = GetViewportWidth();
	start.viewportHeight = GetViewportHeight();
	start.input = input;
	start.hostTime = hostTime_;
	start.before = past_;
	start.settings = fx::ReadFrameworkParams( *this, paramSet_ );
	start.inertiaLag = inertiaLag_;
	start.defaultMaterialRow = defaultMaterialRow_;
	start.defaults = fx::DefaultFrameworkSettings( paramSet_ );
	start.effectAmount = EffectAmount();
	pass::FrameContext frame = fx::BeginFrame( start );
	frame.barPhase = barPhase_;
	frame.beatClockBeforeMain = stages_.Main().BeatClockBeforeMain( barPhase_ );
	frame.quad = &quad_;
	frame.effectUniforms = &services_;
	return frame;
}

FFResult FXBase::Render( ProcessOpenGLStruct* hostFrame )
{
	if( !hostFrame || hostFrame->numInputTextures == 0 || !hostFrame->inputTextures || !hostFrame->inputTextures[ 0 ] )
		return FF_FAIL;
	pass::FrameContext frame = BeginFrame( *hostFrame->inputTextures[ 0 ] );
	// Every stage's targets before any stage draws: some decisions reach forward (whether
	// the debris runs chooses the main pass's target, whose resolution the effect's own
	// stages draw for).
	for( int i = 0; i < stages_.Count(); ++i )
	{
		if( !stages_.At( i ).stage->EnsureTargets( frame ) )
			return FF_FAIL;
	}
	past_ = fx::PastOf( frame );
	perfLog_.StartPerfSample();
	// The memory passes run only for an effect that enabled them; their segments open
	// anyway so that the timing report keeps its columns.
	int segment = -1;
	for( int i = 0; i < stages_.Count(); ++i )
	{
		const fx::FrameStages::Row& row = stages_.At( i );
		if( row.segment )
			fx::OpenSegment( segmentQueries_, ++segment, row.segment );
		row.stage->Run( frame );
		if( row.endsAnalysis )
			AfterAnalysis();
	}
	fx::FinishPassTiming();
	perfLog_.FinishPerfSample( frame.hostViewport[ 2 ], frame.hostViewport[ 3 ], frame.renderScale );
	return FF_SUCCESS;
}
