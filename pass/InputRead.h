// The shared read of the host's picture (pass/glsl/input_read.glsl): every program that
// reads the input, the main program's library and the standalone passes alike, reads it
// through fxReadPicture, so no pass can be handed a colour above alpha, a value above 1 or
// a NaN from a host's float texture, nor the padding beside the visible picture.
#pragma once

namespace pass
{
// The GLSL text of the read (functions only, no #version, no uniforms).
const char* InputReadText();

// A pass text (beginning with its #version line) with the read's functions inserted after
// that line. The text lives as long as the process; the same pass text gives the same
// pointer, so program slots may keep it. Assembled once per pass text, when the first
// instance is constructed, never in a frame.
const char* WithInputRead( const char* passText );
} // namespace pass
