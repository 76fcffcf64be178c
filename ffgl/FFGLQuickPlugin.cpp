/*
 * Implements the quick-start plugin's host calls on top of a list of parameter objects mirrored in
 * the manager's table. InitGL compiles the main program from the vertex text and the kit's header
 * plus the fragment body, then makes the quad and calls Init. Each ProcessOpenGL advances the
 * clock, binds the program, sends the standard uniforms and parameters unless the plugin sends its
 * own, and calls Update then Render. Parameter indices from the host address params_ directly.
 */
#include "ffgl/FFGLQuickPlugin.h"

#include "ffgl/FFGLScoped.h"
#include "platform/Platform.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace ffglqs
{
namespace
{
// Display text of code 7: one buffer for all instances, overwritten by the next request.
char g_displayText[ 16 ];

bool DemoClockRequested()
{
	static bool present = false;
	static std::once_flag once;
	// The variable is looked up once, under call_once so concurrent first calls agree, and the
	// answer is kept for the process.
	std::call_once( once, [] { present = platform::GetEnvironment( "FX_DEMO_CLOCK", nullptr ); } );
	return present;
}

int64_t RealTimeNanoseconds()
{
	return std::chrono::duration_cast< std::chrono::nanoseconds >( std::chrono::system_clock::now().time_since_epoch() ).count();
}
} // namespace

// Real time counts from the object's construction.
Plugin::Plugin() :
	startNanoseconds_( RealTimeNanoseconds() )
{
}

Plugin::~Plugin() = default;

void Plugin::AddParam( const std::shared_ptr< Param >& param )
{
	if( !param )
		return;
	// Only range and option parameters are kept; null or any other kind is dropped without a table
	// entry.
	if( auto range = std::dynamic_pointer_cast< ParamRange >( param ) )
		AddRangeParamInfo( range->GetName(), range->GetDefault(), range->GetRange().min, range->GetRange().max );
	else if( auto option = std::dynamic_pointer_cast< ParamOption >( param ) )
		AddOptionParamInfo( option->GetName(), option->GetOptions(), static_cast< float >( option->GetDefaultIndex() ) );
	else
		return;
	// Appended after its table entry, so params_[i] and table entry i are the same parameter while
	// both are filled only here.
	params_.push_back( param );
}

void Plugin::SetParamDisplayName( const std::string& name, const std::string& displayName, bool notifyHost )
{
	for( size_t index = 0; index < params_.size(); ++index )
	{
		// Every parameter with that name is renamed, not just the first.
		if( params_[ index ]->GetName() == name )
			SetParamDisplayName( static_cast< unsigned int >( index ), displayName, notifyHost );
	}
}

std::shared_ptr< Param > Plugin::GetParam( const char* name ) const
{
	if( !name )
		return nullptr;
	for( const auto& param : params_ )
	{
		if( std::strcmp( param->GetName().c_str(), name ) == 0 )
			return param;
	}
	return nullptr;
}

std::string Plugin::CreateFragmentHeader() const
{
	std::string header =
		"#version 410 core\n"
		"out vec4 fragColor;\n"
		"uniform vec2 resolution;\n"
		"uniform float time;\n"
		"uniform float deltaTime;\n"
		"uniform int frame;\n"
		"uniform float bpm;\n"
		"uniform float phase;\n"
		"in vec2 i_uv;\n"
		"uniform sampler2D inputTexture;\n";
	for( const auto& param : params_ )
		header += "uniform float " + param->GetName() + ";\n";
	return header;
}

std::string Plugin::QuadVertexShader( bool scaleByMaxUV )
{
	// An effect's i_uv addresses the visible part of its input texture; a plugin without an
	// input gets the quad's own 0..1 coordinate.
	return std::string( "#version 410 core\n" ) + ( scaleByMaxUV ? "uniform vec2 maxUV;\n" : "" ) +
	       "layout( location = 0 ) in vec4 vPosition;\n"
	       "layout( location = 1 ) in vec2 vUV;\n"
	       "out vec2 i_uv;\n"
	       "void main()\n"
	       "{\n"
	       "\tgl_Position = vPosition;\n" +
	       ( scaleByMaxUV ? "\ti_uv = vUV * maxUV;\n" : "\ti_uv = vUV;\n" ) + "}\n";
}

std::string Plugin::GetVertexShader() const
{
	return QuadVertexShader( false );
}

FFResult Plugin::InitGL( const FFGLViewportStruct* viewport )
{
	if( !viewport )
		return FF_FAIL;
	shader_.SetLabel( "main" );
	// Any failure below runs DeInitGL, releasing whatever was made before it; the viewport is
	// stored only on success.
	if( !shader_.Compile( GetVertexShader(), CreateFragmentHeader() + fragmentShader_ ) )
	{
		DeInitGL();
		return FF_FAIL;
	}
	if( !quad_.Initialise() )
	{
		DeInitGL();
		return FF_FAIL;
	}
	if( Init() != FF_SUCCESS )
	{
		DeInitGL();
		return FF_FAIL;
	}
	StoreViewport( *viewport );
	return FF_SUCCESS;
}

FFResult Plugin::DeInitGL()
{
	shader_.Release();
	quad_.Release();
	Clean();
	return FF_SUCCESS;
}

char* Plugin::GetParameterDisplay( unsigned int index )
{
	if( index >= params_.size() )
		return nullptr;
	// "%f" of a huge value runs far past 16 characters: the text is cut, never overrun.
	std::snprintf( g_displayText, sizeof( g_displayText ), "%f", static_cast< double >( params_[ index ]->GetValue() ) );
	// The pointer stays valid only until the next call from any instance.
	return g_displayText;
}

FFResult Plugin::SetFloatParameter( unsigned int index, float value )
{
	if( index >= params_.size() )
		return FF_FAIL;
	params_[ index ]->SetValue( value );
	return FF_SUCCESS;
}

FFResult Plugin::SetTextParameter( unsigned int, const char* )
{
	// No text parameters in this kit.
	return FF_FAIL;
}

float Plugin::GetFloatParameter( unsigned int index )
{
	return index < params_.size() ? params_[ index ]->GetValue() : 0.0f;
}

char* Plugin::GetTextParameter( unsigned int )
{
	return nullptr;
}

void Plugin::UpdateTime()
{
	++frame_;
	if( DemoClockRequested() )
	{
		// The host's clock, wrapped so that float precision holds; a clock that stands,
		// goes back or wraps gives a zero step, a jump gives at most a quarter second.
		// A host clock that is not a number (or infinite) holds the time where it was.
		const float t = std::isfinite( hostTime_ ) ? static_cast< float >( std::fmod( hostTime_, 4096.0 ) ) : previousTime_;
		const float d = t - previousTime_;
		// For example, with previous 4095.9 and host time 4096.1, t is about 0.1 and the negative
		// step becomes 0; a step of 1.0 becomes 0.25.
		deltaTime_ = d > 0.25f ? 0.25f : ( d > 0.0f ? d : 0.0f );
		previousTime_ = t;
		time_ = t;
		return;
	}
	const int64_t elapsed = RealTimeNanoseconds() - startNanoseconds_;
	// Nanoseconds to seconds; unlike the demo clock, this step is not clamped.
	const float t = static_cast< float >( static_cast< double >( elapsed ) / 1000000.0 / 1000.0 );
	deltaTime_ = t - previousTime_;
	previousTime_ = t;
	time_ = t;
}

void Plugin::SendDefaultUniforms( ffglex::FFGLShader& shader ) const
{
	shader.Set( "time", time_ );
	shader.Set( "deltaTime", deltaTime_ );
	shader.Set( "frame", static_cast< int >( frame_ ) );
	// Resolution is the stored viewport size as floats.
	shader.Set( "resolution", static_cast< float >( GetViewportWidth() ), static_cast< float >( GetViewportHeight() ) );
	shader.Set( "bpm", bpm_ );
	shader.Set( "phase", barPhase_ );
}

void Plugin::SendParams( ffglex::FFGLShader& shader ) const
{
	for( const auto& param : params_ )
		shader.Set( param->GetName().c_str(), param->GetValue() );
}

FFResult Plugin::ProcessOpenGL( ProcessOpenGLStruct* frame )
{
	// The clock and frame count advance even on frames that fail because the program is not ready.
	UpdateTime();
	if( !shader_.IsReady() )
		return FF_FAIL;
	ffglex::ScopedShaderBinding programBinding( shader_.GetGLID() );
	if( !SendsOwnUniforms() )
	{
		SendDefaultUniforms( shader_ );
		SendParams( shader_ );
	}
	Update();
	FFResult result = Render( frame );
	programBinding.EndScope();
	return result;
}
} // namespace ffglqs
