/*
 * Runs a decoding thread that keeps up to three numbered pictures ahead of the play window, read
 * from either a Footage or a CameraReader, and hands them over under one mutex and one condition
 * variable. Run waits until the ready queue is short, a restart is asked or stop is set. It
 * decodes with the lock released and throws the result away if a restart came meanwhile. Take and
 * WaitFor swap the pixels into the caller's picture and park the emptied holder in the spare
 * queue, which Run fills again rather than starting from an empty picture. Stop ends the thread
 * before it stops the camera's decoder.
 */
#include "tools/ffhost/FootageStream.h"

#include "tools/common/MessageText.h"

#include <algorithm>

namespace ffhost
{
// Keeps the device and size for Next, which sizes each picture from them and names the device in
// its errors.
bool CameraReader::Start( const std::string& device, int width, int height, std::string* error )
{
	device_ = device;
	width_ = width;
	height_ = height;
	// Upside down into GL's bottom-up rows, at the output's size: a camera's own size is only
	// known once it runs, and the window wants the output's anyway.
	char scale[ 96 ];
	std::snprintf( scale, sizeof( scale ), "scale=%d:%d,vflip", width, height );
	// Set before the process starts, so that Next can report what ffmpeg wrote when a read fails.
	decoder_.CollectMessages();
	if( !decoder_.Start( { "ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "v4l2", "-i", device, "-vf", scale, "-pix_fmt", "rgba", "-f",
							 "rawvideo", "-" },
			tools::ChildProcess::Pipe::kFromChild, error ) )
	{
		*error = "cannot start ffmpeg for the camera " + device + ": " + *error + " (Debian package " + tools::kFfmpegPackage + ")";
		return false;
	}
	return true;
}

bool CameraReader::Next( tools::Picture* picture, std::string* error )
{
	picture->width = width_;
	picture->height = height_;
	// Four bytes a pixel, RGBA: 1280x720 asks for 3,686,400 bytes, and the size_t casts keep the
	// product out of int.
	picture->pixels.resize( size_t( width_ ) * size_t( height_ ) * 4 );
	if( decoder_.Read( picture->pixels.data(), picture->pixels.size() ) )
		return true;
	// The child is waited for before its messages are read into the error.
	decoder_.Wait();
	*error = "the camera " + device_ + " gave no picture: " + tools::OneSentence( decoder_.Messages(), "ffmpeg said nothing" );
	return false;
}

void FootageStream::Start( std::unique_ptr< tools::Footage > footage )
{
	footage_ = std::move( footage );
	thread_ = std::thread( [ this ] { Run(); } );
}

void FootageStream::Start( std::unique_ptr< CameraReader > camera )
{
	camera_ = std::move( camera );
	thread_ = std::thread( [ this ] { Run(); } );
}

bool FootageStream::Decode( tools::Picture* picture, std::string* error )
{
	// Whichever source Start was given; footage is asked first.
	return footage_ ? footage_->Next( picture, error ) : camera_->Next( picture, error );
}

void FootageStream::Run()
{
	std::unique_lock< std::mutex > lock( mutex_ );
	for( ;; )
	{
		// Sleeps while kAhead (3) pictures wait unread and nothing else is asked.
		changed_.wait( lock, [ this ] { return stop_ || restart_ || ready_.size() < kAhead; } );
		if( stop_ )
			return;
		if( restart_ )
		{
			restart_ = false;
			ready_.clear();
			next_ = 0;
			dropped_ = 0;
			// Only this thread touches the footage: the window need not wait for the rewind.
			lock.unlock();
			std::string error;
			// A camera has no footage to rewind and counts as rewound.
			const bool rewound = !footage_ || footage_->Rewind( &error );
			lock.lock();
			if( !rewound )
			{
				failed_ = true;
				error_ = error;
				changed_.notify_all();
				return;
			}
			continue;
		}
		Numbered item;
		// A buffer handed back by Take or WaitFor is reused.
		if( !spare_.empty() )
		{
			item = std::move( spare_.front() );
			spare_.pop_front();
		}
		// The number is fixed before unlocking, so a restart during the decode, which zeroes
		// next_, shows as a mismatch below.
		item.number = next_;
		lock.unlock();
		std::string error;
		const bool decoded = Decode( &item.picture, &error );
		lock.lock();
		if( !decoded )
		{
			// A failure that comes while stopping is not reported as a failure.
			failed_ = !stop_;
			error_ = error;
			changed_.notify_all();
			return;
		}
		// A restart asked while this one was decoded throws it away.
		if( restart_ || item.number != next_ )
			continue;
		++next_;
		ready_.push_back( std::move( item ) );
		// Wakes a WaitFor that is waiting for this number.
		changed_.notify_all();
	}
}

// Walks the queue up to `number`, keeping the last picture and counting each one passed over. With
// 4, 5 and 6 ready and number 6, it takes 4, then 5 and then 6, so taken is 6 and dropped_ grows
// by 2.
bool FootageStream::Take( long long number, tools::Picture* picture, long long* taken )
{
	std::lock_guard< std::mutex > lock( mutex_ );
	bool found = false;
	while( !ready_.empty() && ready_.front().number <= number )
	{
		if( found )
			++dropped_;
		Numbered& front = ready_.front();
		std::swap( picture->pixels, front.picture.pixels );
		picture->width = front.picture.width;
		picture->height = front.picture.height;
		*taken = front.number;
		found = true;
		spare_.push_back( std::move( front ) );
		ready_.pop_front();
	}
	// The queue is shorter, so Run may decode again.
	if( found )
		changed_.notify_all();
	return found;
}

bool FootageStream::WaitFor( long long number, tools::Picture* picture )
{
	std::unique_lock< std::mutex > lock( mutex_ );
	for( ;; )
	{
		// Older pictures are discarded here without being counted as dropped.
		while( !ready_.empty() && ready_.front().number < number )
		{
			spare_.push_back( std::move( ready_.front() ) );
			ready_.pop_front();
		}
		if( !ready_.empty() && ready_.front().number == number )
			break;
		// A number that will never come (failure or stop) ends the wait; otherwise the loop checks
		// again after each change.
		if( failed_ || stop_ )
			return false;
		changed_.wait( lock );
	}
	Numbered& front = ready_.front();
	std::swap( picture->pixels, front.picture.pixels );
	picture->width = front.picture.width;
	picture->height = front.picture.height;
	spare_.push_back( std::move( front ) );
	ready_.pop_front();
	changed_.notify_all();
	return true;
}

// Emptying ready_ here stops Take and WaitFor from handing out pictures numbered before the
// restart. Run resets the numbers and the dropped count when it sees restart_.
void FootageStream::Restart()
{
	std::lock_guard< std::mutex > lock( mutex_ );
	restart_ = true;
	ready_.clear();
	changed_.notify_all();
}

long long FootageStream::Dropped() const
{
	std::lock_guard< std::mutex > lock( mutex_ );
	return dropped_;
}

// *error is written only when there was a failure.
bool FootageStream::Failed( std::string* error )
{
	std::lock_guard< std::mutex > lock( mutex_ );
	if( failed_ )
		*error = error_;
	return failed_;
}

void FootageStream::Stop()
{
	{
		std::lock_guard< std::mutex > lock( mutex_ );
		stop_ = true;
		changed_.notify_all();
	}
	// The thread ends after the picture it decodes now (a camera gives one a frame), and
	// only then is the decoder ended: its pipe is never closed under a read.
	if( thread_.joinable() )
		thread_.join();
	if( camera_ )
		camera_->Stop();
	// With the thread joined and both sources reset, a second Stop (the destructor's) finds
	// nothing to do.
	footage_.reset();
	camera_.reset();
}
} // namespace ffhost
