#include "tools/common/Footage.h"

#include "tools/common/MessageText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace host
{
const char* const kFfmpegPackage = "ffmpeg";

namespace
{
std::string Lower( std::string text )
{
	for( char& c : text )
		c = ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c;
	return text;
}

bool IsStillImageName( const std::string& path )
{
	const std::string extension = Lower( std::filesystem::path( path ).extension().string() );
	return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp" || extension == ".tga";
}

bool IsFile( const std::string& path )
{
	std::error_code error;
	return std::filesystem::is_regular_file( path, error );
}

// ffmpeg reads "name:rest" as a protocol ("concat:", "http:"); "file:" keeps a path a path.
std::string FileUrl( const std::string& path )
{
	return "file:" + path;
}

std::string MissingFfmpeg( const std::string& what )
{
	return what + " needs the ffmpeg program, which is not installed (Debian package \"" + kFfmpegPackage + "\": apt-get install " +
		kFfmpegPackage + ")";
}
} // namespace

bool SequencePattern::IsPattern( const std::string& path )
{
	for( size_t i = 0; i + 1 < path.size(); ++i )
	{
		if( path[ i ] != '%' )
			continue;
		if( path[ i + 1 ] == '%' )
			++i;
		else
			return true;
	}
	return false;
}

bool SequencePattern::Parse( const std::string& path, SequencePattern* pattern, std::string* error )
{
	SequencePattern result;
	bool found = false;
	std::string* part = &result.prefix;
	for( size_t i = 0; i < path.size(); ++i )
	{
		if( path[ i ] != '%' )
		{
			*part += path[ i ];
			continue;
		}
		if( i + 1 < path.size() && path[ i + 1 ] == '%' )
		{
			*part += '%';
			++i;
			continue;
		}
		// %d, %4d or %04d: nothing else is a frame number.
		size_t at = i + 1;
		const bool zeros = at < path.size() && path[ at ] == '0';
		int width = 0;
		while( at < path.size() && path[ at ] >= '0' && path[ at ] <= '9' && width < 100 )
			width = width * 10 + ( path[ at++ ] - '0' );
		if( at >= path.size() || path[ at ] != 'd' || width > 16 )
		{
			*error = "\"" + path + "\": a frame number is written %d, %4d or %04d";
			return false;
		}
		if( found )
		{
			*error = "\"" + path + "\" has more than one frame number field";
			return false;
		}
		found = true;
		result.zeros = zeros;
		result.width = width;
		part = &result.suffix;
		i = at;
	}
	if( !found )
	{
		*error = "\"" + path + "\" has no frame number field (%d, %04d)";
		return false;
	}
	*pattern = result;
	return true;
}

std::string SequencePattern::Name( int number ) const
{
	std::string digits = std::to_string( number );
	if( int( digits.size() ) < width )
		digits.insert( 0, size_t( width ) - digits.size(), zeros ? '0' : ' ' );
	return prefix + digits + suffix;
}

Footage::~Footage()
{
	if( decoder_ )
		decoder_->Stop();
}

bool Footage::Open( const std::string& path, std::string* error )
{
	path_ = path;
	position_ = 0;
	if( SequencePattern::IsPattern( path ) && !IsFile( path ) )
	{
		kind_ = FootageKind::kSequence;
		if( !SequencePattern::Parse( path, &pattern_, error ) )
			return false;
		// The first number as image sequences usually start: 0 or 1 (or up to 4).
		first_ = -1;
		for( int number = 0; number <= 4 && first_ < 0; ++number )
			first_ = IsFile( pattern_.Name( number ) ) ? number : -1;
		if( first_ < 0 )
		{
			*error = "no file for the sequence " + path + " (looked for " + pattern_.Name( 0 ) + " to " + pattern_.Name( 4 ) + ")";
			return false;
		}
		length_ = 0;
		while( length_ < 10000000 && IsFile( pattern_.Name( first_ + length_ ) ) )
			++length_;
		if( !LoadPicture( pattern_.Name( first_ ), &still_, error ) )
			return false;
		width_ = still_.width;
		height_ = still_.height;
		return true;
	}
	if( !IsFile( path ) )
	{
		std::error_code ignored;
		*error = std::filesystem::exists( path, ignored ) ? path + " is not a file" : "no such file: " + path;
		return false;
	}
	if( IsStillImageName( path ) )
	{
		kind_ = FootageKind::kStill;
		length_ = 1;
		if( !LoadPicture( path, &still_, error ) )
			return false;
		width_ = still_.width;
		height_ = still_.height;
		return true;
	}

	kind_ = FootageKind::kVideo;
	length_ = 0;
	if( FindProgram( "ffprobe" ).empty() || FindProgram( "ffmpeg" ).empty() )
	{
		*error = MissingFfmpeg( "reading the video " + path );
		return false;
	}
	ChildProcess probe;
	if( !probe.Start( { "ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
						  "stream=width,height,r_frame_rate,nb_read_packets", "-of", "csv=p=0", FileUrl( path ) },
			ChildProcess::Pipe::kFromChild, error ) )
		return false;
	const std::string answer = probe.ReadAll();
	const int status = probe.Wait();
	int width = 0;
	int height = 0;
	unsigned rateNumerator = 0;
	unsigned rateDenominator = 0;
	int packets = 0;
	if( status != 0 ||
		std::sscanf( answer.c_str(), "%d,%d,%u/%u,%d", &width, &height, &rateNumerator, &rateDenominator, &packets ) < 2 )
	{
		*error = "cannot read " + path + " as a video (ffprobe finds no video stream in it)";
		return false;
	}
	if( width < 1 || height < 1 || width > kLargestPictureSide || height > kLargestPictureSide )
	{
		*error = path + " is " + std::to_string( width ) + "x" + std::to_string( height ) + ", beyond the largest side of " +
			std::to_string( kLargestPictureSide );
		return false;
	}
	width_ = width;
	height_ = height;
	// One packet a frame in every video codec we expect; a decoder that ends sooner only
	// makes the video repeat sooner. A container that does not say gets its frames counted
	// the slow way, by decoding them.
	length_ = std::max( 0, packets );
	if( length_ == 0 )
	{
		ChildProcess count;
		if( count.Start( { "ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
							 "csv=p=0", FileUrl( path ) },
				ChildProcess::Pipe::kFromChild, error ) )
		{
			length_ = std::max( 0, std::atoi( count.ReadAll().c_str() ) );
			count.Wait();
		}
	}
	frameRate_ = rateNumerator > 0 && rateDenominator > 0 ? double( rateNumerator ) / double( rateDenominator ) : 0.0;
	if( !( frameRate_ > 0.0 && frameRate_ <= 1000.0 ) )
		frameRate_ = 0.0;
	straight_.resize( size_t( width_ ) * size_t( height_ ) * 4 );
	if( !StartDecoder( error ) )
		return false;
	// The first frame now: a file ffprobe accepts may still decode to nothing.
	if( !decoder_->Read( straight_.data(), straight_.size() ) )
	{
		*error = "cannot decode a frame of " + path;
		return false;
	}
	PremultiplyTopDown( straight_.data(), width_, height_, &still_ );
	return true;
}

bool Footage::StartDecoder( std::string* error )
{
	if( decoder_ )
		decoder_->Stop();
	decoder_ = std::make_unique< ChildProcess >();
	// Stopped before the end of the clip it would complain of a broken pipe: its messages
	// are kept for a failure to quote.
	decoder_->CollectMessages();
	return decoder_->Start( { "ffmpeg", "-v", "error", "-nostdin", "-noautorotate", "-i", FileUrl( path_ ), "-map", "0:v:0", "-f", "rawvideo",
								"-pix_fmt", "rgba", "pipe:1" },
		ChildProcess::Pipe::kFromChild, error );
}

std::string Footage::Describe() const
{
	const std::string size = std::to_string( width_ ) + "x" + std::to_string( height_ );
	switch( kind_ )
	{
	case FootageKind::kStill: return "the picture " + path_ + " (" + size + ")";
	case FootageKind::kSequence:
		return "the sequence " + pattern_.Name( first_ ) + " .. " + pattern_.Name( first_ + length_ - 1 ) + " (" + std::to_string( length_ ) +
			" pictures, " + size + ")";
	case FootageKind::kVideo:
	default: return "the video " + path_ + " (" + size + ")";
	}
}

bool Footage::Next( Picture* picture, std::string* error )
{
	const int index = position_++;
	switch( kind_ )
	{
	case FootageKind::kStill: *picture = still_; return true;
	case FootageKind::kSequence:
	{
		if( index % length_ == 0 )
		{
			*picture = still_;
			return true;
		}
		const std::string name = pattern_.Name( first_ + index % length_ );
		if( !LoadPicture( name, picture, error ) )
			return false;
		if( picture->width != width_ || picture->height != height_ )
		{
			*error = name + " is " + std::to_string( picture->width ) + "x" + std::to_string( picture->height ) + ", the sequence's first picture " +
				std::to_string( width_ ) + "x" + std::to_string( height_ );
			return false;
		}
		return true;
	}
	case FootageKind::kVideo:
	default:
		if( index == 0 )
		{
			*picture = still_;
			return true;
		}
		if( !decoder_->Read( straight_.data(), straight_.size() ) )
		{
			// The end of the video: from its start again.
			length_ = index;
			if( !StartDecoder( error ) || !decoder_->Read( straight_.data(), straight_.size() ) )
			{
				*error = "cannot decode " + path_ + " again from its start: " + OneSentence( decoder_ ? decoder_->Messages() : "", "ffmpeg gave no reason" );
				return false;
			}
		}
		PremultiplyTopDown( straight_.data(), width_, height_, picture );
		return true;
	}
}
} // namespace host
