// Where ffhost's rendered frames go: a folder of PNG frames, or a video file (".mp4",
// H.264; ".gif") encoded by the ffmpeg program from frames piped to it as raw RGBA. Nothing
// half-written is left behind: frames and files are written under temporary names and put in
// place only once the whole render has succeeded; a failed or abandoned render removes them,
// and the folders it created.
#pragma once

#include "tools/common/ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace host
{
// A sibling of `path` that no one else uses: ".name.partial-N.ext" in the same folder, so a
// rename puts it in place.
std::string PartialName( const std::string& path );
// Renames `from` over `to`, replacing a file that is there.
bool ReplaceFile( const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& failure );
// Renames `partial` over `path`; on failure removes `partial`.
bool PutInPlace( const std::string& partial, const std::string& path, std::string* error );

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

class FrameOutput
{
public:
	enum class Kind
	{
		kPngFolder,
		kMp4,
		kGif,
	};
	static Kind KindOf( const std::string& path );

	FrameOutput() = default;
	// Abandons what an unfinished output wrote.
	~FrameOutput();
	FrameOutput( const FrameOutput& ) = delete;
	FrameOutput& operator=( const FrameOutput& ) = delete;

	// keepAlpha: PNG frames carry the plugin's alpha; otherwise (and always in a video)
	// the frames show the output over black, as a host shows a layer over an empty
	// composition. A video needs ffmpeg: its absence is an error naming the package.
	bool Open( const std::string& path, int width, int height, double framesPerSecond, bool keepAlpha, std::string* error );
	// The next frame: premultiplied RGBA8, rows bottom-up, as read back.
	bool Write( const std::vector< uint8_t >& pixels, std::string* error );
	// Puts the frames or the file in place.
	bool Finish( std::string* error );
	void Abandon();

	Kind GetKind() const { return kind_; }
	const std::string& Path() const { return path_; }
	int FramesWritten() const { return frames_; }

private:
	Kind kind_ = Kind::kPngFolder;
	std::string path_;
	std::string partial_; // the staging folder, or the video's temporary file
	int width_ = 0;
	int height_ = 0;
	bool keepAlpha_ = false;
	int frames_ = 0;
	bool open_ = false;
	CreatedFolders created_;
	std::unique_ptr< ChildProcess > encoder_;
	std::vector< uint8_t > opaque_;
};
} // namespace host
