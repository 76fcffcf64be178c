// The pictures a user feeds ffhost: a still image, a numbered image sequence
// ("shot_%04d.png") or a video file decoded by the ffmpeg program, frame after frame as
// premultiplied RGBA8 (alpha kept, so keyed footage keeps its subject). A still or a short
// sequence repeats as long as frames are asked for, and so does a video.
#pragma once

#include "tools/common/ChildProcess.h"
#include "tools/common/ImageFile.h"

#include <memory>
#include <string>

namespace host
{
enum class FootageKind
{
	kStill,
	kSequence,
	kVideo,
};

// The Debian package that carries ffmpeg and ffprobe, named in every message about them.
extern const char* const kFfmpegPackage;

// A printf-style frame number in a file name: "shot_%04d.png" has prefix "shot_", width 4
// with zeros, suffix ".png"; "%%" is a literal "%". Read by hand, never handed to printf.
struct SequencePattern
{
	std::string prefix;
	std::string suffix;
	int width = 0;
	bool zeros = false;

	// False (with *error) for a name with no number field, or more than one.
	static bool Parse( const std::string& path, SequencePattern* pattern, std::string* error );
	static bool IsPattern( const std::string& path ); // holds a "%" field at all
	std::string Name( int number ) const;
};

class Footage
{
public:
	Footage() = default;
	~Footage();
	Footage( const Footage& ) = delete;
	Footage& operator=( const Footage& ) = delete;

	// Reads the first picture (or probes the video), so a missing or unreadable input fails
	// here, before anything is written.
	bool Open( const std::string& path, std::string* error );
	FootageKind Kind() const { return kind_; }
	int Width() const { return width_; }
	int Height() const { return height_; }
	// Pictures before the footage repeats: 1 for a still, the files of a sequence, the
	// frames of a video (as ffprobe counts them; 0 when it cannot).
	int Length() const { return length_; }
	// The video's own frame rate; 0 for pictures.
	double FrameRate() const { return frameRate_; }
	std::string Describe() const;

	// The next picture, at the footage's own size. Answers false with *error when a file
	// of the sequence or the decoder fails.
	bool Next( Picture* picture, std::string* error );

private:
	bool StartDecoder( std::string* error );

	FootageKind kind_ = FootageKind::kStill;
	std::string path_;
	SequencePattern pattern_;
	int first_ = 0;
	int width_ = 0;
	int height_ = 0;
	int length_ = 0;
	int position_ = 0;
	double frameRate_ = 0.0;
	Picture still_;
	std::unique_ptr< ChildProcess > decoder_;
	std::vector< uint8_t > straight_;
};
} // namespace host
