#include "tools/common/FrameOutput.h"

#include "tools/common/Footage.h"
#include "host/PngWriter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace host
{
namespace fs = std::filesystem;

namespace
{
std::string Lower( std::string text )
{
	for( char& c : text )
		c = ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c;
	return text;
}

std::string FrameName( int frame )
{
	char name[ 32 ];
	std::snprintf( name, sizeof( name ), "frame_%03d.png", frame );
	return name;
}
} // namespace

std::string PartialName( const std::string& path )
{
	// Unique enough within one folder: two renders started in the same microsecond into
	// the same path would race for the final name anyway.
	const long long stamp = static_cast< long long >(
		std::chrono::duration_cast< std::chrono::microseconds >( std::chrono::steady_clock::now().time_since_epoch() ).count() % 1000000000000LL );
	const fs::path original( path );
	const std::string name = "." + original.stem().string() + ".partial-" + std::to_string( stamp ) + original.extension().string();
	return ( original.parent_path() / name ).string();
}

bool ReplaceFile( const fs::path& from, const fs::path& to, std::error_code& failure )
{
	fs::rename( from, to, failure );
	if( failure && fs::is_regular_file( to ) )
	{
		// A runtime whose rename keeps an existing target: the old file goes first.
		std::error_code ignored;
		fs::remove( to, ignored );
		fs::rename( from, to, failure );
	}
	return !failure;
}

bool PutInPlace( const std::string& partial, const std::string& path, std::string* error )
{
	std::error_code failure;
	if( ReplaceFile( partial, path, failure ) )
		return true;
	*error = "cannot put " + path + " in place: " + failure.message();
	std::error_code ignored;
	fs::remove( partial, ignored );
	return false;
}

bool CreatedFolders::Create( const std::string& folder, std::string* error )
{
	std::error_code failure;
	fs::path missing;
	for( fs::path at = fs::path( folder ); !at.empty() && !fs::exists( at, failure ); at = at.parent_path() )
	{
		missing = at;
		if( at == at.parent_path() )
			break;
	}
	if( folder.empty() || fs::is_directory( folder, failure ) )
		return true;
	fs::create_directories( folder, failure );
	if( failure )
	{
		*error = "cannot create the folder " + folder + ": " + failure.message();
		return false;
	}
	if( outermost_.empty() && !missing.empty() )
		outermost_ = missing.string();
	return true;
}

void CreatedFolders::RemoveAll()
{
	if( outermost_.empty() )
		return;
	std::error_code ignored;
	fs::remove_all( outermost_, ignored );
	outermost_.clear();
}

FrameOutput::Kind FrameOutput::KindOf( const std::string& path )
{
	const std::string extension = Lower( fs::path( path ).extension().string() );
	if( extension == ".mp4" )
		return Kind::kMp4;
	if( extension == ".gif" )
		return Kind::kGif;
	return Kind::kPngFolder;
}

FrameOutput::~FrameOutput()
{
	Abandon();
}

bool FrameOutput::Open( const std::string& path, int width, int height, double framesPerSecond, bool keepAlpha, std::string* error )
{
	kind_ = KindOf( path );
	path_ = path;
	width_ = width;
	height_ = height;
	keepAlpha_ = keepAlpha && kind_ == Kind::kPngFolder;
	frames_ = 0;
	if( path.empty() )
	{
		*error = "no output path";
		return false;
	}
	if( kind_ == Kind::kPngFolder )
	{
		if( fs::exists( path ) && !fs::is_directory( path ) )
		{
			*error = path + " exists and is not a folder";
			return false;
		}
		if( !created_.Create( path, error ) )
			return false;
		partial_ = PartialName( ( fs::path( path ) / "frames" ).string() );
		std::error_code failure;
		if( !fs::create_directory( partial_, failure ) )
		{
			*error = "cannot create " + partial_ + ": " + failure.message();
			created_.RemoveAll();
			return false;
		}
		open_ = true;
		return true;
	}

	if( FindProgram( "ffmpeg" ).empty() )
	{
		*error = "writing " + path + " needs the ffmpeg program, which is not installed (Debian package \"" + std::string( kFfmpegPackage ) +
			"\": apt-get install " + kFfmpegPackage + ")";
		return false;
	}
	if( fs::is_directory( path ) )
	{
		*error = path + " is a folder";
		return false;
	}
	const std::string parent = fs::path( path ).parent_path().string();
	if( !created_.Create( parent, error ) )
		return false;
	partial_ = PartialName( path );
	char size[ 32 ];
	std::snprintf( size, sizeof( size ), "%dx%d", width, height );
	char rate[ 32 ];
	std::snprintf( rate, sizeof( rate ), "%.6g", framesPerSecond );
	// Rows arrive bottom-up; H.264 in 4:2:0 wants even sides, so an odd one gets a black edge.
	std::vector< std::string > arguments = { "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-r", rate, "-i",
		"pipe:0" };
	if( kind_ == Kind::kMp4 )
		arguments.insert( arguments.end(), { "-vf", "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "20",
											   "-movflags", "+faststart", "-f", "mp4" } );
	else
		// One palette for the whole clip; an ordered dither keeps the file small and still.
		arguments.insert( arguments.end(),
			{ "-vf", "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=4", "-f", "gif" } );
	arguments.push_back( "file:" + partial_ );
	encoder_ = std::make_unique< ChildProcess >();
	if( !encoder_->Start( arguments, ChildProcess::Pipe::kToChild, error ) )
	{
		encoder_.reset();
		created_.RemoveAll();
		return false;
	}
	open_ = true;
	return true;
}

bool FrameOutput::Write( const std::vector< uint8_t >& pixels, std::string* error )
{
	if( !open_ )
	{
		*error = "the output is not open";
		return false;
	}
	const std::vector< uint8_t >* frame = &pixels;
	if( !keepAlpha_ )
	{
		// Premultiplied colour over black is the colour itself.
		opaque_ = pixels;
		for( size_t i = 3; i < opaque_.size(); i += 4 )
			opaque_[ i ] = 255;
		frame = &opaque_;
	}
	if( kind_ == Kind::kPngFolder )
	{
		const std::string path = ( fs::path( partial_ ) / FrameName( frames_ ) ).string();
		const PngAlpha alpha = keepAlpha_ ? PngAlpha::Straight : PngAlpha::AsStored;
		if( !WritePng( path, width_, height_, frame->data(), alpha, error ) )
			return false;
	}
	else if( !encoder_->Write( frame->data(), frame->size() ) )
	{
		*error = "ffmpeg stopped taking frames for " + path_;
		return false;
	}
	++frames_;
	return true;
}

bool FrameOutput::Finish( std::string* error )
{
	if( !open_ )
	{
		*error = "the output is not open";
		return false;
	}
	if( kind_ == Kind::kPngFolder )
	{
		for( int frame = 0; frame < frames_; ++frame )
		{
			const std::string name = FrameName( frame );
			std::error_code failure;
			if( !ReplaceFile( fs::path( partial_ ) / name, fs::path( path_ ) / name, failure ) )
			{
				*error = "cannot move " + name + " into " + path_ + ": " + failure.message();
				Abandon();
				return false;
			}
		}
		std::error_code ignored;
		fs::remove_all( partial_, ignored );
	}
	else
	{
		const int status = encoder_->Wait();
		encoder_.reset();
		if( status != 0 )
		{
			*error = "ffmpeg failed (exit code " + std::to_string( status ) + ") encoding " + path_;
			Abandon();
			return false;
		}
		if( !PutInPlace( partial_, path_, error ) )
		{
			Abandon();
			return false;
		}
	}
	open_ = false;
	partial_.clear();
	created_.Forget();
	return true;
}

void FrameOutput::Abandon()
{
	if( encoder_ )
	{
		encoder_->Wait();
		encoder_.reset();
	}
	if( !partial_.empty() )
	{
		std::error_code ignored;
		fs::remove_all( partial_, ignored );
		partial_.clear();
	}
	created_.RemoveAll();
	open_ = false;
}
} // namespace host
