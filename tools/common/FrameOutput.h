// Where ffhost's rendered frames go: a folder of PNG frames, one PNG or JPEG picture, or a
// video file encoded by the ffmpeg program from frames piped to it as raw RGBA (see
// OutputKind). Nothing half-written is left behind and nothing is mixed: the frames or the
// file are written under a temporary name beside the output and put in place only once the
// whole render has succeeded — a folder replaces the one that was there whole, a file by one
// rename; a failed, interrupted or abandoned render removes them, and the folders it created.
#pragma once

#include "tools/common/ChildProcess.h"
#include "tools/common/OutputPaths.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tools
{
// A sibling of `path` that no one else uses: ".name.partial-N.ext" in the same folder, so a
// rename puts it in place.
std::string PartialName( const std::string& path );
// Renames `from` over `to`, replacing a file that is there.
bool ReplaceFile( const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& failure );
// Renames `partial` over `path`; on failure removes `partial`.
bool PutInPlace( const std::string& partial, const std::string& path, std::string* error );

// Renames the folder `staging` to `path`, replacing the folder there whole.
bool ReplaceFolder( const std::string& staging, const std::string& path, std::string* error );

// Folders made on the way to an output, so that a failed run can remove what it made.
class CreatedFolders
{
public:
	// Creates `folder` and its missing parents, remembering the outermost one it made.
	bool Create( const std::string& folder, std::string* error );
	// Removes the outermost folder made, with everything in it.
	void RemoveAll();
	void Forget() { outermost_.clear(); }

private:
	std::string outermost_;
};

// The sound a video output takes from the input: its first audio track, from `from` for
// `seconds` of the input's own time.
struct AudioTrack
{
	std::string path;
	std::string codec; // as ffprobe names it: copied when the container takes it
	double from = 0.0;
	double seconds = 0.0;
};

class FrameOutput
{
public:
	FrameOutput() = default;
	// Abandons what an unfinished output wrote.
	~FrameOutput();
	FrameOutput( const FrameOutput& ) = delete;
	FrameOutput& operator=( const FrameOutput& ) = delete;

	// keepAlpha: PNG pictures carry the plugin's alpha (straight, as PNG stores it);
	// otherwise the frames show the output over black, as a host shows a layer over an empty
	// composition. JPEG, H.264 and GIF are always over black; ProRes 4444 and VP9 always carry
	// straight alpha, for layering. A video needs ffmpeg: its absence is an error naming the
	// package. The checks of OutputPaths come first: Open replaces what is there.
	bool Open( const std::string& path, OutputKind kind, int width, int height, double framesPerSecond, bool keepAlpha, std::string* error );
	// The next frame: premultiplied RGBA8, rows bottom-up, as read back.
	bool Write( const std::vector< uint8_t >& pixels, std::string* error );
	// Before Open: a video output carries this sound, cut to its range and starting with its
	// first frame. PNG frames and GIFs have none.
	void KeepAudio( const AudioTrack& track ) { audio_ = track; }
	// What became of the sound, for the summary: "" when no sound was asked for.
	const std::string& AudioSummary() const { return audioSummary_; }
	// The size written: H.264's 4:2:0 needs even sides, so an odd side loses its last line.
	int WrittenWidth() const { return writtenWidth_; }
	int WrittenHeight() const { return writtenHeight_; }
	// Puts the frames or the file in place.
	bool Finish( std::string* error );
	// Stops the encoder and removes everything written so far.
	void Abandon();

	OutputKind Kind() const { return kind_; }
	const std::string& Path() const { return path_; }
	int FramesWritten() const { return frames_; }

private:
	// The encoder's second input and mapping for the sound, and audioSummary_.
	std::vector< std::string > AudioArguments();

	OutputKind kind_ = OutputKind::kPngFolder;
	std::string path_;
	std::string partial_; // the staging folder or file, beside the output
	int width_ = 0;
	int height_ = 0;
	bool keepAlpha_ = false;
	int writtenWidth_ = 0;
	int writtenHeight_ = 0;
	AudioTrack audio_;
	std::string audioSummary_;
	int frames_ = 0;
	bool open_ = false;
	CreatedFolders created_;
	std::unique_ptr< ChildProcess > encoder_;
	std::vector< uint8_t > converted_;
};
} // namespace tools
