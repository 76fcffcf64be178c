// Pictures for the play window, decoded ahead on a thread of their own so that a slow file,
// a video decoder or a camera never holds the window up. The window asks for the picture of
// a frame number and takes the newest one decoded up to it; the ones it passes over are
// counted as dropped. Pictures are numbered from the first (0) on, across the footage's
// repeats; Restart starts the numbers and the footage over.
#pragma once

#include "tools/common/ChildProcess.h"
#include "tools/common/Footage.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ffhost
{
// A camera through ffmpeg's v4l2 input, scaled to the output's size, opaque.
class CameraReader
{
public:
	bool Start( const std::string& device, int width, int height, std::string* error );
	bool Next( tools::Picture* picture, std::string* error );
	void Stop() { decoder_.Stop(); }

private:
	tools::ChildProcess decoder_;
	std::string device_;
	int width_ = 0;
	int height_ = 0;
};

class FootageStream
{
public:
	FootageStream() = default;
	~FootageStream() { Stop(); }
	FootageStream( const FootageStream& ) = delete;
	FootageStream& operator=( const FootageStream& ) = delete;

	// Takes footage that has begun (Footage::Begin), or a started camera, and starts decoding.
	void Start( std::unique_ptr< tools::Footage > footage );
	void Start( std::unique_ptr< CameraReader > camera );

	// The newest picture numbered up to `number`, into *picture (swapped in); false when none
	// came since the last one taken (the window keeps showing that one). Never waits.
	bool Take( long long number, tools::Picture* picture, long long* taken );
	// Waits for picture `number` itself (every frame in turn, none dropped); false on failure.
	bool WaitFor( long long number, tools::Picture* picture );
	// Pictures passed over by Take since Start or Restart.
	long long Dropped() const;
	// The footage from its first picture again (a camera just goes on); numbers from 0 again.
	void Restart();
	// The decoder's failure, once it has stopped on one.
	bool Failed( std::string* error );
	void Stop();

private:
	struct Numbered
	{
		long long number = 0;
		tools::Picture picture;
	};
	void Run();
	bool Decode( tools::Picture* picture, std::string* error );

	static constexpr size_t kAhead = 3;
	std::unique_ptr< tools::Footage > footage_;
	std::unique_ptr< CameraReader > camera_;
	std::thread thread_;
	mutable std::mutex mutex_;
	std::condition_variable changed_;
	std::deque< Numbered > ready_;
	std::deque< Numbered > spare_; // taken pictures' buffers, reused
	long long next_ = 0;
	long long dropped_ = 0;
	bool stop_ = false;
	bool restart_ = false;
	bool failed_ = false;
	std::string error_;
};
} // namespace ffhost
