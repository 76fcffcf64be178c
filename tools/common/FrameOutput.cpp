#include "tools/common/FrameOutput.h"

#include "tools/common/Footage.h"
#include "tools/common/MessageText.h"
#include "host/PngWriter.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tools
{
namespace fs = std::filesystem;

namespace
{
// JPEG has no alpha: the picture comes over black. Rows bottom-up, as read back.
bool WriteJpeg( const std::string& path, int width, int height, const uint8_t* pixels, std::string* error )
{
	const size_t row = size_t( width ) * 4;
	std::vector< uint8_t > topDown( row * size_t( height ) );
	for( int y = 0; y < height; ++y )
		std::copy( pixels + row * size_t( height - 1 - y ), pixels + row * size_t( height - y ), topDown.begin() + std::ptrdiff_t( row * size_t( y ) ) );
	const int kQuality = 92;
	if( !stbi_write_jpg( path.c_str(), width, height, 4, topDown.data(), kQuality ) )
	{
		*error = "cannot write " + path;
		return false;
	}
	return true;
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

bool ReplaceFolder( const std::string& staging, const std::string& path, std::string* error )
{
	std::error_code failure;
	// What was there steps aside first, so that a failed swap can put it back: the user
	// keeps either the old folder or the new one, never a mix.
	std::string old;
	if( fs::exists( path, failure ) )
	{
		old = PartialName( path + "-old" );
		fs::rename( path, old, failure );
		if( failure )
		{
			*error = "cannot replace " + path + ": " + failure.message();
			return false;
		}
	}
	fs::rename( staging, path, failure );
	if( failure )
	{
		*error = "cannot put " + path + " in place: " + failure.message();
		std::error_code ignored;
		if( !old.empty() )
			fs::rename( old, path, ignored );
		return false;
	}
	if( !old.empty() )
		fs::remove_all( old, failure );
	return true;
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

std::vector< std::string > FrameOutput::AudioArguments()
{
	if( audio_.path.empty() )
		return {};
	if( kind_ != OutputKind::kMp4 && kind_ != OutputKind::kMov && kind_ != OutputKind::kWebm )
	{
		audioSummary_ = std::string( "none (" ) + ( kind_ == OutputKind::kGif ? "a GIF" : "pictures" ) + " have no sound)";
		return {};
	}
	if( audio_.codec.empty() )
	{
		audioSummary_ = "none (the input has no sound)";
		return {};
	}
	char from[ 32 ];
	char seconds[ 32 ];
	std::snprintf( from, sizeof( from ), "%.6f", audio_.from );
	std::snprintf( seconds, sizeof( seconds ), "%.6f", audio_.seconds );
	// The input again as a second input, seeked as the decoder seeks it, so the sound starts
	// with the first frame and lasts as long as the frames.
	std::vector< std::string > arguments = { "-ss", from, "-t", seconds, "-i", "file:" + audio_.path, "-map", "0:v:0", "-map", "1:a:0?" };
	// What the container carries as it is; anything else is encoded to the container's own
	// (WebM takes Opus or Vorbis only; MP4 and QuickTime take AAC).
	std::string codec = audio_.codec;
	for( char& c : codec )
		c = ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c;
	const bool webm = kind_ == OutputKind::kWebm;
	const bool copies = webm ? codec == "opus" || codec == "vorbis"
	                         : codec == "aac" || codec == "mp3" || codec == "ac3" || codec == "eac3" || codec == "alac" ||
			( kind_ == OutputKind::kMov && codec.compare( 0, 4, "pcm_" ) == 0 );
	if( copies )
		arguments.insert( arguments.end(), { "-c:a", "copy" } );
	else if( webm )
		arguments.insert( arguments.end(), { "-c:a", "libopus", "-b:a", "160k" } );
	else
		arguments.insert( arguments.end(), { "-c:a", "aac", "-b:a", "192k" } );
	char summary[ 160 ];
	std::snprintf( summary, sizeof( summary ), "%s %s, %.3f s from %.3f s of the input", copies ? "copied:" : webm ? "encoded to Opus from" : "encoded to AAC from",
		audio_.codec.c_str(), audio_.seconds, audio_.from );
	audioSummary_ = summary;
	return arguments;
}

FrameOutput::~FrameOutput()
{
	Abandon();
}

bool FrameOutput::Open( const std::string& path, OutputKind kind, int width, int height, double framesPerSecond, bool keepAlpha, std::string* error )
{
	kind_ = kind;
	path_ = WithoutTrailingSeparator( path );
	width_ = width;
	height_ = height;
	keepAlpha_ = keepAlpha && ( kind == OutputKind::kPngFolder || kind == OutputKind::kPng );
	writtenWidth_ = width;
	writtenHeight_ = height;
	audioSummary_.clear();
	frames_ = 0;
	if( path.empty() )
	{
		*error = "no output path";
		return false;
	}
	const std::string parent = fs::path( path_ ).parent_path().string();
	if( !created_.Create( parent, error ) )
		return false;
	partial_ = PartialName( path_ );
	if( kind_ == OutputKind::kPngFolder )
	{
		std::error_code failure;
		if( !fs::create_directory( partial_, failure ) )
		{
			*error = "cannot create " + partial_ + ": " + failure.message();
			partial_.clear();
			created_.RemoveAll();
			return false;
		}
		open_ = true;
		return true;
	}
	if( IsSinglePicture( kind_ ) )
	{
		open_ = true;
		return true;
	}

	if( FindProgram( "ffmpeg" ).empty() )
	{
		*error = "writing " + path + " needs the ffmpeg program, which is not installed (Debian package \"" + std::string( kFfmpegPackage ) +
			"\": apt-get install " + kFfmpegPackage + ")";
		partial_.clear();
		created_.RemoveAll();
		return false;
	}
	char size[ 32 ];
	std::snprintf( size, sizeof( size ), "%dx%d", width, height );
	char rate[ 32 ];
	std::snprintf( rate, sizeof( rate ), "%.6g", framesPerSecond );
	// Rows arrive bottom-up. -nostdin: the frames come on standard input, not keys.
	std::vector< std::string > arguments = { "ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-r", rate,
		"-i", "pipe:0" };
	const std::vector< std::string > sound = AudioArguments();
	arguments.insert( arguments.end(), sound.begin(), sound.end() );
	switch( kind_ )
	{
	case OutputKind::kMp4:
		// H.264 in 4:2:0 wants even sides, so an odd one loses its last line rather than
		// gain a black one.
		writtenWidth_ = width & ~1;
		writtenHeight_ = height & ~1;
		if( writtenWidth_ < 2 || writtenHeight_ < 2 )
		{
			*error = "an H.264 video is at least 2x2 pixels; " + std::string( size ) + " is too small (write PNG frames instead)";
			created_.RemoveAll();
			return false;
		}
		arguments.insert( arguments.end(), { "-vf", "vflip,crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "20",
											   "-movflags", "+faststart", "-f", "mp4" } );
		break;
	case OutputKind::kGif:
		// One palette for the whole clip; an ordered dither keeps the file small and still.
		arguments.insert( arguments.end(),
			{ "-vf", "vflip,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=bayer:bayer_scale=4", "-f", "gif" } );
		break;
	case OutputKind::kMov:
		// ProRes 4444 keeps a 10-bit-and-more alpha plane beside full-resolution colour.
		arguments.insert( arguments.end(), { "-vf", "vflip", "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-f", "mov" } );
		break;
	case OutputKind::kWebm:
		// VP9 carries alpha as a second stream in 4:2:0; the auto-alt-ref frames it would
		// add do not take alpha.
		writtenWidth_ = std::max( 2, width & ~1 );
		writtenHeight_ = std::max( 2, height & ~1 );
		arguments.insert( arguments.end(), { "-vf", width < 2 || height < 2 ? "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2" : "vflip,crop=trunc(iw/2)*2:trunc(ih/2)*2:0:0", "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p",
											   "-auto-alt-ref", "0", "-b:v", "0", "-crf", "30", "-deadline", "realtime", "-f", "webm" } );
		break;
	default: break;
	}
	arguments.push_back( "file:" + partial_ );
	encoder_ = std::make_unique< ChildProcess >();
	encoder_->CollectMessages();
	if( !encoder_->Start( arguments, ChildProcess::Pipe::kToChild, error ) )
	{
		encoder_.reset();
		partial_.clear();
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
	const bool straightVideo = kind_ == OutputKind::kMov || kind_ == OutputKind::kWebm;
	if( straightVideo )
	{
		// These containers store straight alpha: the colour divided by its coverage, rounded.
		converted_ = pixels;
		for( size_t i = 0; i + 3 < converted_.size(); i += 4 )
		{
			const unsigned alpha = converted_[ i + 3 ];
			for( size_t c = 0; c < 3; ++c )
				converted_[ i + c ] = alpha == 0 ? 0 : uint8_t( std::min( 255u, ( converted_[ i + c ] * 255u + alpha / 2 ) / alpha ) );
		}
		frame = &converted_;
	}
	else if( !keepAlpha_ )
	{
		// Premultiplied colour over black is the colour itself.
		converted_ = pixels;
		for( size_t i = 3; i < converted_.size(); i += 4 )
			converted_[ i ] = 255;
		frame = &converted_;
	}
	if( kind_ == OutputKind::kPngFolder || IsSinglePicture( kind_ ) )
	{
		if( IsSinglePicture( kind_ ) && frames_ > 0 )
		{
			*error = path_ + " holds one picture; more frames go in a folder";
			return false;
		}
		const std::string path = kind_ == OutputKind::kPngFolder ? ( fs::path( partial_ ) / FrameName( frames_ ) ).string() : partial_;
		const host::PngAlpha alpha = keepAlpha_ ? host::PngAlpha::Straight : host::PngAlpha::AsStored;
		if( kind_ == OutputKind::kJpeg ? !WriteJpeg( path, width_, height_, frame->data(), error )
		                               : !host::WritePng( path, width_, height_, frame->data(), alpha, error ) )
			return false;
	}
	else if( !encoder_->Write( frame->data(), frame->size() ) )
	{
		encoder_->Wait();
		*error = "ffmpeg stopped taking frames for " + path_ + ": " + OneSentence( encoder_->Messages(), "it gave no reason" );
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
	if( kind_ == OutputKind::kPngFolder )
	{
		if( !ReplaceFolder( partial_, path_, error ) )
		{
			Abandon();
			return false;
		}
	}
	else
	{
		if( encoder_ )
		{
			const int status = encoder_->Wait();
			const std::string messages = encoder_->Messages();
			encoder_.reset();
			if( status != 0 )
			{
				*error = "ffmpeg could not encode " + path_ + " (exit code " + std::to_string( status ) + "): " + OneSentence( messages, "it gave no reason" );
				Abandon();
				return false;
			}
		}
		if( !PutInPlace( partial_, path_, error ) )
		{
			partial_.clear();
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
		// Killed, not waited for: an encoder that sees the end of its input would first
		// finish a file no one wants.
		encoder_->Stop();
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
} // namespace tools
