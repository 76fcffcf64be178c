// The host's output: a framebuffer with one RGBA8 colour texture, bound the way a host
// binds its output before code 17 (framebuffer and viewport), and read back afterwards.
#pragma once

#include "ffgl/FFGL.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// The colour formats hosts render into: 8-bit, half-float and float.
enum class OutputFormat
{
	kRgba8,
	kRgba16F,
	kRgba32F,
};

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
	bool Create( int width, int height, std::string* error = nullptr, OutputFormat format = OutputFormat::kRgba8 );
	void Release();

	// What a host does before code 17: bind the framebuffer (draw and read) and set the
	// viewport to the whole target.
	void Bind() const;
	// Clears to a premultiplied colour; leaves the framebuffer bound and the viewport set.
	void Clear( float red, float green, float blue, float alpha ) const;
	// RGBA8, rows bottom-up. Changes no binding.
	std::vector< uint8_t > ReadPixels() const;
	// The same pixels as floats, four per pixel (a float target's own values, unclamped).
	std::vector< float > ReadPixelsFloat() const;

	bool IsValid() const { return framebuffer_ != 0; }
	unsigned Framebuffer() const { return framebuffer_; }
	unsigned Texture() const { return texture_; }
	int Width() const { return width_; }
	int Height() const { return height_; }
	FFGLViewportStruct Viewport() const;

private:
	unsigned framebuffer_ = 0;
	unsigned texture_ = 0;
	int width_ = 0;
	int height_ = 0;
};
} // namespace host
