// The host's input picture: a GL_TEXTURE_2D in RGBA8 whose visible picture fills only the
// bottom-left Width x Height of a possibly larger allocation, as hosts hand textures over
// (power-of-two or pooled allocations). The rest of the allocation is painted a loud
// colour on purpose, so any read outside the visible part shows up in the output.
#pragma once

#include "ffgl/FFGL.h"

#include <cstdint>
#include <string>

namespace host
{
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

	// Allocates allocatedWidth x allocatedHeight (at least the visible size) and fills it
	// all with kGarbage. A GL context must be current. All or nothing: on failure nothing
	// is left allocated and *error says why.
	bool Create( int width, int height, int allocatedWidth, int allocatedHeight, std::string* error = nullptr );
	bool Create( int width, int height, std::string* error = nullptr ) { return Create( width, height, width, height, error ); }
	// Premultiplied RGBA8, Width x Height tightly packed, rows bottom-up (origin bottom-left).
	void Upload( const uint8_t* pixels );
	void Release();

	bool IsValid() const { return texture_ != 0; }
	unsigned Name() const { return texture_; }
	int Width() const { return width_; }
	int Height() const { return height_; }
	int AllocatedWidth() const { return allocatedWidth_; }
	int AllocatedHeight() const { return allocatedHeight_; }
	FFGLTextureStruct Description() const;

private:
	unsigned texture_ = 0;
	int width_ = 0;
	int height_ = 0;
	int allocatedWidth_ = 0;
	int allocatedHeight_ = 0;
};
} // namespace host
