// Where a render may write, decided before anything is opened: what an output path asks for
// (by its ending), and whether writing there could harm a user's files — the input itself
// (however the path is spelt: relative, "..", a link), an input sequence's own pictures, or
// an existing file or folder the user did not ask to replace.
#pragma once

#include <string>

namespace tools
{
enum class OutputKind
{
	kPngFolder, // a path ending in "/" or without an extension
	kPng,       // one picture
	kJpeg,
	kMp4,  // H.264, opaque
	kGif,  // opaque
	kMov,  // ProRes 4444 with straight alpha
	kWebm, // VP9 with straight alpha
};

// False with *error (listing the known endings) for an extension no output has.
bool OutputKindOf( const std::string& path, OutputKind* kind, std::string* error );
bool IsVideo( OutputKind kind );
bool IsSinglePicture( OutputKind kind );
// "H.264", "ProRes 4444 with alpha"...: what the summary says was written.
const char* OutputKindText( OutputKind kind );

// The checks for one output before a run: `what` names it in messages ("--out"), `folder`
// when it is a folder of frames. `input` is the file or numbered sequence read ("" for none).
// Answers false with *error, a command-line fault (exit 2), when the output is the input,
// holds it (a folder that contains the input would be replaced whole), is a file of the
// input's sequence, or exists already without `overwrite` (a file, or a folder with
// anything in it).
bool CheckOutput( const std::string& what, const std::string& path, bool folder, const std::string& input, bool overwrite, std::string* error );

// Whether two outputs name the same place (so one would overwrite the other).
bool SamePlace( const std::string& a, const std::string& b );

// The place `path` will be written can take a new entry: its nearest existing folder is a
// folder and a probe file can be made there (and is removed). Answers why not.
bool CheckWritable( const std::string& what, const std::string& path, std::string* error );

// The bytes of a file, or of every file in a folder; and that size as people read it.
unsigned long long SizeOnDisk( const std::string& path );
std::string SizeText( unsigned long long bytes );

// A folder path without its trailing separators ("out/" is "out").
std::string WithoutTrailingSeparator( const std::string& path );
} // namespace tools
