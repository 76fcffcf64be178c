// The host's output: a framebuffer with one colour texture, bound the way a host binds its
// output before code 17 (framebuffer and viewport), and read back afterwards. Hosts mix in
// half-float and float framebuffers; a NaN that an 8-bit target hides shows in those.
#pragma once

#include "ffgl/FFGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
enum class OutputFormat
{
	kRgba8,
	kRgba16F,
	kRgba32F,
};

// "RGBA8", "RGBA16F", "RGBA32F".
const char* OutputFormatName( OutputFormat format );
// GL_RGBA8, GL_RGBA16F, GL_RGBA32F (input textures come in the same three formats).
unsigned InternalFormatOf( OutputFormat format );

class OutputTarget
{
public:
	OutputTarget() = default;
	// Frees the GL objects; the context that made them must be current (or Release() called).
	~OutputTarget();
	OutputTarget( const OutputTarget& ) = delete;
	OutputTarget& operator=( const OutputTarget& ) = delete;
	OutputTarget( OutputTarget&& other ) noexcept;
	OutputTarget& operator=( OutputTarget&& other ) noexcept;

	// All or nothing: an incomplete framebuffer releases both objects and says why.
	// The colour starts cleared to transparent black.
	bool Create( int width, int height, std::string* error = nullptr ) { return Create( width, height, OutputFormat::kRgba8, error ); }
	bool Create( int width, int height, OutputFormat format, std::string* error = nullptr );
	void Release();

	// What a host does before code 17: bind the framebuffer (draw and read) and set the
	// viewport to the whole target.
	void Bind() const;
	// Clears to a premultiplied colour; leaves the framebuffer bound and the viewport set.
	void Clear( float red, float green, float blue, float alpha ) const;
	// RGBA8 (whatever the format holds, converted by GL), rows bottom-up. Changes no binding.
	std::vector< uint8_t > ReadPixels() const;
	// The same pixels as floats, four per pixel: 0..1 from an RGBA8 target, the stored values
	// (NaN and infinities included) from a float one.
	std::vector< float > ReadPixelsFloat() const;

	bool IsValid() const { return framebuffer_ != 0; }
	unsigned Framebuffer() const { return framebuffer_; }
	unsigned Texture() const { return texture_; }
	int Width() const { return width_; }
	int Height() const { return height_; }
	OutputFormat Format() const { return format_; }
	FFGLViewportStruct Viewport() const;

private:
	unsigned framebuffer_ = 0;
	unsigned texture_ = 0;
	int width_ = 0;
	int height_ = 0;
	OutputFormat format_ = OutputFormat::kRgba8;
};
} // namespace host
