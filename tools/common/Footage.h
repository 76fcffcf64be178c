// The pictures a user feeds ffhost: a still image, a numbered image sequence
// ("shot_%04d.png") or a video file decoded by the ffmpeg program, frame after frame as
// premultiplied RGBA8 (alpha kept, so keyed footage keeps its subject), upright as a player
// shows them (a JPEG's Exif orientation, a video's rotation) and in square pixels. A still
// or a short sequence repeats as long as frames are asked for, and so does a video (or the
// part of it asked for).
#pragma once

#include "tools/common/ChildProcess.h"
#include "tools/common/ImageFile.h"

#include <memory>
#include <string>
#include <vector>

namespace tools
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
	// The number in a file name (no folder) this pattern writes, or -1.
	int NumberOf( const std::string& fileName ) const;
};

// What part of the footage to read, and how.
struct FootageRequest
{
	double from = 0.0; // seconds into a video
	double to = 0.0;   // seconds into a video; 0: to its end
	bool allowGaps = false; // a sequence's missing numbers hold the picture before them
};

class Footage
{
public:
	Footage() = default;
	~Footage();
	Footage( const Footage& ) = delete;
	Footage& operator=( const Footage& ) = delete;

	// Reads the first picture (or probes the video: its size, rotation, audio and the frames
	// in the range), so a missing or unreadable input fails here, before anything is written.
	bool Open( const std::string& path, const FootageRequest& request, std::string* error );
	FootageKind Kind() const { return kind_; }
	// The size as shown: upright, in square pixels.
	int Width() const { return width_; }
	int Height() const { return height_; }
	// Pictures before the footage repeats: 1 for a still, the numbers of a sequence from its
	// first file to its last, the frames of a video in the range (by their timestamps; 0
	// when the range holds none).
	int Length() const { return length_; }
	// The video's own frame rate; 0 for pictures.
	double FrameRate() const { return frameRate_; }
	// The video's length in seconds from its first frame.
	double Duration() const { return duration_; }
	// The codec of the video's first audio track; "" when it has none.
	const std::string& AudioCodec() const { return audioCodec_; }
	// The sequence's missing files, held over by the picture before each.
	const std::vector< std::string >& Gaps() const { return gaps_; }
	std::string Describe() const;

	// Pictures are handed over at most `width` x `height` (a larger one shrinks as it is
	// decoded, so memory follows the output's size); at the footage's own size otherwise.
	// The video decoder starts here and its first frame is read: a file ffprobe accepts may
	// still decode to nothing.
	bool Begin( int width, int height, std::string* error );
	int PictureWidth() const { return pictureWidth_; }
	int PictureHeight() const { return pictureHeight_; }
	// The first picture again.
	bool Rewind( std::string* error );

	// The next picture. Answers false with *error when a file of the sequence or the
	// decoder fails.
	bool Next( Picture* picture, std::string* error );

private:
	bool OpenSequence( const std::string& path, std::string* error );
	bool OpenVideo( const std::string& path, std::string* error );
	bool StartDecoder( std::string* error );
	bool LoadSequencePicture( int index, Picture* picture, std::string* error );
	void Fit( Picture* picture );

	FootageKind kind_ = FootageKind::kStill;
	std::string path_;
	SequencePattern pattern_;
	FootageRequest request_;
	int first_ = 0;
	int width_ = 0;
	int height_ = 0;
	int length_ = 0;
	int position_ = 0;
	int pictureWidth_ = 0;
	int pictureHeight_ = 0;
	double frameRate_ = 0.0;
	double duration_ = 0.0;
	std::string audioCodec_;
	std::vector< std::string > gaps_;
	std::vector< bool > present_; // by index from the first number
	int lastShown_ = -1; // the sequence picture `held_` holds
	Picture still_;
	Picture held_;
	std::unique_ptr< ChildProcess > decoder_;
	std::vector< uint8_t > straight_;
};
} // namespace tools
