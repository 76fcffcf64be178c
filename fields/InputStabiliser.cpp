/*
 * Keeps a two-target pair at the stabilisation size and, on frames that stabilise, draws a blend
 * of the host's input with the pair's newest picture into the older target, then swaps.
 * EnsureTargets must run before Run: it publishes stabilisedSize, and Run draws only when that
 * width is positive and the filtering program is ready. Run first sets the frame's current input
 * to the host's own and replaces it with the newest stabilised picture only after a draw.
 * ranBefore_ carries across frames, so a warm-up restart is signalled once after any frames
 * without stabilisation.
 */
#include "fields/InputStabiliser.h"

#include "GlslSources.h"
#include "pass/InputRead.h"
#include "pass/PassDraw.h"


namespace fields
{

InputStabiliser::InputStabiliser()
	: program_( "stabilise", kGlsl_quad_vertex, pass::WithInputRead( kGlsl_field_stabilise ) ), texelProgram_( "stabilise", nullptr, nullptr )
{
	// The define goes right after the text's first line, its #version.
	const std::string text = pass::WithInputRead( kGlsl_field_stabilise );
	// The define is spliced in after the first newline; text with no newline gets no define, and
	// the texel program then has the same text as the filtering one.
	const size_t firstBreak = text.find( '\n' );
	texelText_ = firstBreak == std::string::npos
	                 ? text
	                 : text.substr( 0, firstBreak + 1 ) + "#define STABILISE_TEXELS 1\n" + text.substr( firstBreak + 1 );
	texelProgram_.SetTexts( kGlsl_quad_vertex, texelText_.c_str() );
}

void InputStabiliser::ListPrograms( const pass::StageFeatures& /*features*/, pass::ProgramList& programs )
{
	programs.Add( program_, pass::ProgramNeed::kAtInit );
	programs.Add( texelProgram_, pass::ProgramNeed::kOnFirstNeed );
}

bool InputStabiliser::EnsureTargets( pass::FrameContext& frame )
{
	pass::AnalysisResults& results = frame.analysis;
	// Reset every frame, so a frame without stabilisation publishes no recreation and a 0 x 0
	// size.
	results.stabilisedRecreated = false;
	results.stabilisedSize = FieldSize{};
	if( !frame.stabilise )
		return true;
	const FieldSize size = frame.stabiliseSize;
	if( size != size_ || !pair_.IsValid() )
	{
		results.stabilisedRecreated = true;
		// Cleared before Create, so a failed creation leaves 0 x 0 published (still flagged as
		// recreated) and the next frame tries again because the sizes differ.
		size_ = FieldSize{};
		if( !pair_.Create( size, GL_RGBA8, "stabilise" ) )
			return true;
		size_ = size;
	}
	results.stabilisedSize = size_;
	return true;
}

void InputStabiliser::Run( pass::FrameContext& frame )
{
	pass::AnalysisResults& results = frame.analysis;
	results.currentInput = frame.hostInput;
	results.currentMaxUV[ 0 ] = frame.maxUV[ 0 ];
	results.currentMaxUV[ 1 ] = frame.maxUV[ 1 ];
	results.stabiliseRan = false;
	results.stabiliseWarm = false;
	results.stabiliseRestarted = false;
	if( !frame.stabilise )
	{
		ranBefore_ = false;
		return;
	}
	// Switching the stabilisation on after frames without it: the pair holds a stale
	// picture, so blend with it only after two fresh frames.
	if( !ranBefore_ )
	{
		pair_.RestartWarmUp();
		results.stabiliseRestarted = true;
	}
	ranBefore_ = true;
	// Nothing is drawn without a pair or a ready program, yet ranBefore_ already counts this
	// frame, so no second restart follows when drawing resumes.
	if( results.stabilisedSize.width <= 0 || !program_.IsReady() )
		return;

	const FieldSize size = results.stabilisedSize;
	const float amin = frame.blendFloor;
	const float warm = pair_.WarmFactor();
	// Texel for texel when the copy is the visible picture's own size.
	const bool texelForTexel =
		size.width == frame.inputVisible.width && size.height == frame.inputVisible.height && texelProgram_.EnsureBuilt();
	// Reads the newest picture on unit 1 and writes into the older target; after Swap that target
	// is newest and Older holds the previous frame's picture.
	pass::DrawPass( pair_.Older(), texelForTexel ? texelProgram_ : program_, *frame.quad,
	                { { "inputTexture", frame.hostInput, 0 }, { "prevTex", Newest(), 1 } },
	                [&]( ffglex::FFGLShader& program )
	                {
		                program.Set( "maxUV", frame.maxUV[ 0 ], frame.maxUV[ 1 ] );
		                program.Set( "amin", amin );
		                program.Set( "warm", warm );
	                } );
	pair_.Swap();
	results.stabiliseRan = true;
	results.stabiliseWarm = pair_.Warm();
	results.currentInput = Newest();
	// The stabilised copy fills its whole texture, so later stages read it at the full UV range.
	results.currentMaxUV[ 0 ] = 1.0f;
	results.currentMaxUV[ 1 ] = 1.0f;
	results.stabilisedNewest = Newest();
	results.stabilisedPrevious = pair_.Older().GetTextureHandle();
}

void InputStabiliser::ListTextures( pass::TextureList& textures ) const
{
	textures.AddPair( pair_, "stabilised input" );
}

void InputStabiliser::Clean()
{
	pair_.Release();
	size_ = FieldSize{};
	program_.Release();
	texelProgram_.Release();
	ranBefore_ = false;
}
} // namespace fields
