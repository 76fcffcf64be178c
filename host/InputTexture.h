// The host's input picture: a GL_TEXTURE_2D in RGBA8, RGBA16F or RGBA32F whose visible
// picture fills only the bottom-left Width x Height of a possibly larger allocation, as hosts
// hand textures over (power-of-two or pooled allocations). The rest of the allocation is
// painted a loud colour on purpose, so any read outside the visible part shows up in the
// output. Hosts with a 16-bit or float pipeline hand over what the effects before ours left,
// which need not be a valid premultiplied colour: HostilePixels makes such pictures.
#pragma once

#include "ffgl/FFGL.h"
#include "host/OutputTarget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// What a picture from a float pipeline may hold besides an ordinary picture.
enum class InputContent
{
	kOrdinary,
	// Colour up to five times the alpha, every value within 0..1 (an 8-bit texture holds it).
	kColourAboveAlpha,
	// HDR: colour 1e4 at alpha 0.05, and colour up to 16.5 at alpha 2.5.
	kAboveOne,
	// NaN in every channel, or in the colour only.
	kNaN,
	// +inf in the colour, or in every channel.
	kPlusInfinity,
	kMinusInfinity,
};

// "ordinary", "colour above alpha", "above 1", "NaN", "+inf", "-inf".
const char* InputContentName( InputContent content );

// `picture` (premultiplied RGBA8, rows bottom-up, `width` pixels a row) as floats, with
// `content`'s values in every other 6 x 6 block of a checkerboard, the two forms listed above
// alternating pixel by pixel; the other blocks keep the picture. `pixels` is resized to fit.
void HostilePixels( const std::vector< uint8_t >& picture, int width, InputContent content, std::vector< float >& pixels );

class InputTexture
{
public:
	// Opaque magenta: a valid premultiplied colour no test picture uses.
	static constexpr uint8_t kGarbage[ 4 ] = { 255, 0, 255, 255 };

	InputTexture() = default;
	// Frees the texture; the context that made it must be current (or Release() called).
	~InputTexture();
	InputTexture( const InputTexture& ) = delete;
	InputTexture& operator=( const InputTexture& ) = delete;
	InputTexture( InputTexture&& other ) noexcept;
	InputTexture& operator=( InputTexture&& other ) noexcept;

	// Allocates allocatedWidth x allocatedHeight (at least the visible size) in `format` and
	// fills it all with kGarbage. A GL context must be current. All or nothing: on failure
	// nothing is left allocated and *error says why.
	bool Create( int width, int height, int allocatedWidth, int allocatedHeight, OutputFormat format,
	             std::string* error = nullptr );
	bool Create( int width, int height, int allocatedWidth, int allocatedHeight, std::string* error = nullptr )
	{
		return Create( width, height, allocatedWidth, allocatedHeight, OutputFormat::kRgba8, error );
	}
	bool Create( int width, int height, std::string* error = nullptr ) { return Create( width, height, width, height, error ); }
	// Premultiplied RGBA8, Width x Height tightly packed, rows bottom-up (origin bottom-left).
	void Upload( const uint8_t* pixels );
	// Four floats a pixel, laid out as above, stored as they are in a float texture (NaN and
	// infinities included; a half-float one turns what it cannot hold into infinity) and
	// clamped to 0..1 by GL in an RGBA8 one.
	void UploadFloat( const float* pixels );
	void Release();

	bool IsValid() const { return texture_ != 0; }
	unsigned Name() const { return texture_; }
	int Width() const { return width_; }
	int Height() const { return height_; }
	int AllocatedWidth() const { return allocatedWidth_; }
	int AllocatedHeight() const { return allocatedHeight_; }
	OutputFormat Format() const { return format_; }
	FFGLTextureStruct Description() const;

private:
	// Width x Height RGBA pixels of GL data type `type`.
	void UploadPixels( const void* pixels, unsigned type );

	unsigned texture_ = 0;
	int width_ = 0;
	int height_ = 0;
	int allocatedWidth_ = 0;
	int allocatedHeight_ = 0;
	OutputFormat format_ = OutputFormat::kRgba8;
};
} // namespace host
