/*
 * Draws the control panel to the right of the picture with Dear ImGui, through its GLFW and OpenGL
 * 3 backends. Init creates the ImGui context and attaches it to the window, and Shutdown takes it
 * down again. Each Draw runs one whole ImGui frame: it starts the frame, builds the widgets and
 * renders them into the current GL framebuffer. Button presses come back as PanelRequests for the
 * caller to carry out, while parameter edits go straight to PlayParameters::Set. sizeChoice_ and
 * presetPath_ keep the panel's own state from one frame to the next.
 */
#include "tools/ffhost/PlayPanel.h"

#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdio>

namespace ffhost
{
namespace
{
// 0: the size the window started with.
const int kSizePercents[] = { 0, 25, 50, 100, 200 };
// Parallel to kSizePercents, so a choice's index picks both its text and its percent: choice 2
// reads "50 % of the input" and requests 50.
const char* const kSizeTexts[] = { "as started", "25 % of the input", "50 % of the input", "100 % of the input", "200 % of the input" };
} // namespace

// If either backend fails, the steps already done are undone, so no context is left behind.
// initialised_ is set only after both backends succeed, so Shutdown does nothing after a failed
// Init.
bool PlayPanel::Init( GLFWwindow* window, std::string* error )
{
	IMGUI_CHECKVERSION();
	ImGui::CreateContext();
	ImGuiIO& io = ImGui::GetIO();
	// The panel keeps no file of its own in the user's folder.
	io.IniFilename = nullptr;
	io.LogFilename = nullptr;
	ImGui::StyleColorsDark();
	// true lets the backend install its own GLFW input callbacks on the window, which is how ImGui
	// receives the mouse and the keys.
	if( !ImGui_ImplGlfw_InitForOpenGL( window, true ) )
	{
		*error = "the panel cannot attach to the window";
		ImGui::DestroyContext();
		return false;
	}
	// The GLSL version the backend's shaders are compiled with, so the window needs a context that
	// accepts version 410 shaders.
	if( !ImGui_ImplOpenGL3_Init( "#version 410" ) )
	{
		*error = "the panel cannot draw with this GL context";
		ImGui_ImplGlfw_Shutdown();
		ImGui::DestroyContext();
		return false;
	}
	initialised_ = true;
	return true;
}

// Tears down in the reverse order of Init. The guard makes a second call, or a call after a failed
// Init, do nothing.
void PlayPanel::Shutdown()
{
	if( !initialised_ )
		return;
	ImGui_ImplOpenGL3_Shutdown();
	ImGui_ImplGlfw_Shutdown();
	ImGui::DestroyContext();
	initialised_ = false;
}

// True while an ImGui text field, such as the preset path, is taking typed text, so the caller can
// tell typing apart from the single-key shortcuts.
bool PlayPanel::WantsKeyboard() const
{
	return initialised_ && ImGui::GetIO().WantTextInput;
}

// One widget per parameter, chosen by type. An option parameter with no option texts falls through
// to the slider.
void PlayPanel::DrawParameters( PlayParameters& parameters )
{
	const std::vector< ParameterControl >& controls = parameters.Controls();
	for( size_t i = 0; i < controls.size(); ++i )
	{
		const ParameterControl& control = controls[ i ];
		// The index is the ImGui ID, so two controls that share a display name still act as
		// separate widgets.
		ImGui::PushID( int( i ) );
		if( control.type == FF_TYPE_OPTION && !control.optionTexts.empty() )
		{
			// A negative choice means the current value matches no listed option, and the combo
			// then shows an empty label.
			const int selected = parameters.SelectedOption( i );
			const char* shown = selected >= 0 ? control.optionTexts[ size_t( selected ) ].c_str() : "";
			if( ImGui::BeginCombo( control.displayName.c_str(), shown ) )
			{
				for( size_t option = 0; option < control.optionTexts.size(); ++option )
				{
					if( ImGui::Selectable( control.optionTexts[ option ].c_str(), int( option ) == selected ) )
						parameters.Set( i, control.optionValues[ option ] );
				}
				ImGui::EndCombo();
			}
		}
		else if( control.type == FF_TYPE_BOOLEAN )
		{
			// Any value of 0.5 or more shows as ticked, so 0.7 is on. A click then writes exactly
			// 1 or 0.
			bool on = control.value >= 0.5f;
			if( ImGui::Checkbox( control.displayName.c_str(), &on ) )
				parameters.Set( i, on ? 1.0f : 0.0f );
		}
		else if( control.type == FF_TYPE_EVENT )
		{
			// A press sets the event to 1. Nothing here sets it back.
			if( ImGui::Button( control.displayName.c_str() ) )
				parameters.Set( i, 1.0f );
		}
		else
		{
			// The slider edits a copy, and Set runs only when ImGui reports a change, so drawing
			// alone never writes a value.
			float value = control.value;
			if( ImGui::SliderFloat( control.displayName.c_str(), &value, control.minimum, control.maximum, "%.3f" ) )
				parameters.Set( i, value );
		}
		ImGui::PopID();
	}
}

PanelRequests PlayPanel::Draw( PlayParameters& parameters, const PanelStatus& status, int windowWidth, int windowHeight )
{
	PanelRequests requests;
	ImGui_ImplOpenGL3_NewFrame();
	ImGui_ImplGlfw_NewFrame();
	ImGui::NewFrame();

	// The panel is pinned to the right edge, kWidth wide and as tall as the window, so it starts
	// at windowWidth - kWidth.
	ImGui::SetNextWindowPos( ImVec2( float( windowWidth - kWidth ), 0.0f ) );
	ImGui::SetNextWindowSize( ImVec2( float( kWidth ), float( windowHeight ) ) );
	const ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
	ImGui::Begin( status.plugin.c_str(), nullptr, flags );
	// A negative width makes each item fill the panel except 140 pixels on the right, which hold
	// the labels.
	ImGui::PushItemWidth( -140.0f );

	ImGui::TextWrapped( "%s", status.source.c_str() );
	if( ImGui::Button( status.paused ? "Play" : "Pause" ) )
		requests.togglePause = true;
	ImGui::SameLine();
	if( ImGui::Button( "Restart" ) )
		requests.restart = true;
	ImGui::SameLine();
	// The checkbox works on a copy of the shown state. The request only asks for a toggle, and the
	// caller decides the new state.
	bool checkerboard = status.checkerboard;
	if( ImGui::Checkbox( "Checkerboard", &checkerboard ) )
		requests.toggleCheckerboard = true;
	ImGui::Text( "Frame %lld  %.2f s  at %.4g fps%s", status.frame, status.seconds, status.framesPerSecond, status.stepping ? ", every frame" : "" );
	ImGui::Text( "Plugin %.1f ms, frame %.1f ms, %.1f fps", status.pluginMilliseconds, status.frameMilliseconds,
		status.frameMilliseconds > 0.0 ? 1000.0 / status.frameMilliseconds : 0.0 );
	ImGui::Text( "Dropped %lld frame%s to keep time", status.dropped, status.dropped == 1 ? "" : "s" );
	ImGui::Text( "Output %dx%d", status.outputWidth, status.outputHeight );
	// sizeChoice_ persists across frames. Choice 0 maps to a percent of 0, meaning the size the
	// window started with.
	if( ImGui::Combo( "Output size", &sizeChoice_, kSizeTexts, int( sizeof( kSizeTexts ) / sizeof( kSizeTexts[ 0 ] ) ) ) )
	{
		requests.resize = true;
		requests.sizePercent = kSizePercents[ sizeChoice_ ];
	}

	ImGui::Separator();
	DrawParameters( parameters );
	ImGui::Separator();

	// InputText is bounded by the buffer's size, so typing stops once presetPath_ is full.
	ImGui::InputText( "Preset file", presetPath_, sizeof( presetPath_ ) );
	if( ImGui::Button( "Save preset" ) )
	{
		requests.savePreset = true;
		requests.presetPath = presetPath_;
	}
	ImGui::SameLine();
	if( ImGui::Button( "Screenshot" ) )
		requests.screenshot = true;
	if( !status.message.empty() )
		ImGui::TextWrapped( "%s", status.message.c_str() );
	ImGui::TextDisabled( "Space pause, R restart, F full screen, S screenshot, B background, Tab panel, Esc quit" );

	ImGui::PopItemWidth();
	ImGui::End();
	// The panel is drawn into the bound framebuffer over whatever is already there, so the picture
	// has to be drawn before Draw is called.
	ImGui::Render();
	ImGui_ImplOpenGL3_RenderDrawData( ImGui::GetDrawData() );
	return requests;
}
} // namespace ffhost
