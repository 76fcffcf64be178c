/*
 * Turns a still picture, a numbered sequence of pictures or a video file into a stream of
 * premultiplied pictures of one size. Open decides the kind and records the footage's size; Begin
 * fixes the delivered size and calls Rewind, which readies the first picture in still_; Next then
 * hands pictures out in order and starts over after the last. A video is decoded by an ffmpeg
 * child process writing raw RGBA frames to a pipe. A sequence keeps its last loaded picture in
 * held_, so gaps and repeats cost no reload.
 */
#include "tools/common/Footage.h"

#include "tools/common/MessageText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tools
{
const char* const kFfmpegPackage = "ffmpeg";

namespace
{
// ASCII only, other bytes pass through, so extensions compare without regard to case: ".JPG"
// matches ".jpg".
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

// The error_code form does not throw; a path that cannot be examined counts as no file.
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

// A "%%" is a literal percent sign and is skipped. Any other "%" followed by a character counts,
// even one Parse later refuses, so the user gets Parse's message. "50%%.png" is no pattern and
// "shot_%04d.png" is; a "%" as the last character is not counted.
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
	// Characters go to the prefix until the frame-number field and to the suffix after it; "%%"
	// goes in as a single "%".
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
		// The width stops growing at 100 so a long run of digits cannot overflow, and anything
		// over 16 is then refused. "shot_%04d.png" gives prefix "shot_", zeros, width 4 and suffix
		// ".png".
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
	// Padded to the width with zeros or spaces but never cut: with width 4, 7 gives "0007" and
	// 12345 stays "12345".
	std::string digits = std::to_string( number );
	if( int( digits.size() ) < width )
		digits.insert( 0, size_t( width ) - digits.size(), zeros ? '0' : ' ' );
	return prefix + digits + suffix;
}

int SequencePattern::NumberOf( const std::string& fileName ) const
{
	// Appending "0" makes filename() return the prefix's last part even when the prefix ends in a
	// folder separator; dropping it again leaves the stem, "shot_" for "out/shot_".
	const std::string namePrefix = std::filesystem::path( prefix + "0" ).filename().string();
	const std::string stem = namePrefix.substr( 0, namePrefix.size() - 1 );
	// The name must be longer than stem and suffix together, so at least one character lies
	// between them.
	if( fileName.size() <= stem.size() + suffix.size() || fileName.compare( 0, stem.size(), stem ) != 0 ||
		fileName.compare( fileName.size() - suffix.size(), suffix.size(), suffix ) != 0 )
		return -1;
	const std::string digits = fileName.substr( stem.size(), fileName.size() - stem.size() - suffix.size() );
	size_t at = 0;
	while( at < digits.size() && digits[ at ] == ' ' )
		++at;
	// Leading spaces are the padding of a "%4d" field; at most nine digits are read, so the number
	// fits in an int.
	if( at == digits.size() || digits.size() - at > 9 )
		return -1;
	int number = 0;
	for( ; at < digits.size(); ++at )
	{
		if( digits[ at ] < '0' || digits[ at ] > '9' )
			return -1;
		number = number * 10 + ( digits[ at ] - '0' );
	}
	// Only the spelling this pattern writes: "shot_7.png" is not frame 7 of "shot_%04d.png".
	return std::filesystem::path( Name( number ) ).filename().string() == fileName ? number : -1;
}

Footage::~Footage()
{
	// A decoder still running when the footage is destroyed is stopped first.
	if( decoder_ )
		decoder_->Stop();
}

bool Footage::Open( const std::string& path, const FootageRequest& request, std::string* error )
{
	// Each call starts from nothing: a running decoder is stopped and the position, delivered size
	// and gap list are cleared, so one Footage can be reopened on other footage.
	if( decoder_ )
		decoder_->Stop();
	decoder_.reset();
	path_ = path;
	request_ = request;
	position_ = 0;
	pictureWidth_ = pictureHeight_ = 0;
	gaps_.clear();
	// A file whose name happens to contain "%" is opened as that file; the path is read as a
	// pattern only when no such file exists.
	if( SequencePattern::IsPattern( path ) && !IsFile( path ) )
		return OpenSequence( path, error );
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
	return OpenVideo( path, error );
}

bool Footage::OpenSequence( const std::string& path, std::string* error )
{
	kind_ = FootageKind::kSequence;
	if( !SequencePattern::Parse( path, &pattern_, error ) )
		return false;
	// The suffix is everything after the field; a separator in it means the number sits in a
	// folder's name, which the single folder listing below cannot follow.
	if( pattern_.suffix.find_first_of( "/\\" ) != std::string::npos )
	{
		*error = "\"" + path + "\": the frame number belongs in the file's name, not in a folder's";
		return false;
	}
	// The sequence runs from the lowest number of the pattern in its folder to the highest.
	std::filesystem::path folder = std::filesystem::path( pattern_.prefix + "0" ).parent_path();
	if( folder.empty() )
		folder = ".";
	// long long keeps last - first from overflowing; a listing error ends the loop with what was
	// found so far.
	long long first = -1;
	long long last = -1;
	std::vector< int > numbers;
	std::error_code failure;
	for( std::filesystem::directory_iterator entry( folder, failure ), end; !failure && entry != end; entry.increment( failure ) )
	{
		const int number = pattern_.NumberOf( entry->path().filename().string() );
		if( number < 0 || !IsFile( entry->path().string() ) )
			continue;
		numbers.push_back( number );
		first = first < 0 ? number : std::min< long long >( first, number );
		last = std::max< long long >( last, number );
	}
	if( first < 0 )
	{
		*error = "no file for the sequence " + path + " in " + folder.string();
		return false;
	}
	const long long kMostPictures = 10000000;
	// This bounds present_ and length_: files numbered 1 and 20000000 are refused rather than
	// given a flag list of twenty million entries.
	if( last - first >= kMostPictures )
	{
		*error = "the sequence " + path + " spans " + pattern_.Name( int( first ) ) + " to " + pattern_.Name( int( last ) ) + ", more than " +
			std::to_string( kMostPictures ) + " numbers";
		return false;
	}
	first_ = int( first );
	length_ = int( last - first + 1 );
	present_.assign( size_t( length_ ), false );
	for( const int number : numbers )
		present_[ size_t( number - first_ ) ] = true;
	// Without --allow-gaps the first missing number is an error; with it each missing name is kept
	// for the count Describe reports.
	for( int index = 0; index < length_; ++index )
	{
		if( present_[ size_t( index ) ] )
			continue;
		if( !request_.allowGaps )
		{
			*error = "the sequence " + path + " has a gap: " + pattern_.Name( first_ + index ) + " is missing (--allow-gaps holds the picture before it)";
			return false;
		}
		gaps_.push_back( pattern_.Name( first_ + index ) );
	}
	// The lowest number was found on disk, so the first picture loads from a real file; its size
	// becomes the footage's size, which every later picture must match.
	if( !LoadPicture( pattern_.Name( first_ ), &still_, error ) )
		return false;
	width_ = still_.width;
	height_ = still_.height;
	return true;
}

namespace
{
// ffprobe's "key=value" lines.
std::string Entry( const std::string& answer, const std::string& key )
{
	// Lines are compared from their start and the first match wins; trailing carriage returns and
	// spaces are trimmed. "width=1920\r" gives "1920", and a missing key gives an empty string.
	const std::string wanted = key + "=";
	size_t at = 0;
	while( at < answer.size() )
	{
		const size_t end = std::min( answer.find( '\n', at ), answer.size() );
		if( answer.compare( at, wanted.size(), wanted ) == 0 )
		{
			std::string value = answer.substr( at + wanted.size(), end - at - wanted.size() );
			while( !value.empty() && ( value.back() == '\r' || value.back() == ' ' ) )
				value.pop_back();
			return value;
		}
		at = end + 1;
	}
	return std::string();
}

bool Probe( const std::vector< std::string >& arguments, std::string* answer, std::string* error )
{
	ChildProcess probe;
	if( !probe.Start( arguments, ChildProcess::Pipe::kFromChild, error ) )
		return false;
	*answer = probe.ReadAll();
	// True only when the child exits with 0; *answer holds whatever it wrote either way.
	return probe.Wait() == 0;
}
} // namespace

bool Footage::OpenVideo( const std::string& path, std::string* error )
{
	kind_ = FootageKind::kVideo;
	length_ = 0;
	audioCodec_.clear();
	// Both programs are needed: ffprobe here and ffmpeg later in StartDecoder.
	if( FindProgram( "ffprobe" ).empty() || FindProgram( "ffmpeg" ).empty() )
	{
		*error = MissingFfmpeg( "reading the video " + path );
		return false;
	}
	std::string answer;
	// Any failure, or an answer with no width, is reported as no video stream, replacing whatever
	// message Probe set.
	if( !Probe( { "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
					"stream=width,height,r_frame_rate,sample_aspect_ratio,start_time:stream_side_data=rotation", "-of", "default=nw=1", FileUrl( path ) },
			&answer, error ) ||
		Entry( answer, "width" ).empty() )
	{
		*error = "cannot read " + path + " as a video (ffprobe finds no video stream in it)";
		return false;
	}
	const long long width = std::atoll( Entry( answer, "width" ).c_str() );
	const long long height = std::atoll( Entry( answer, "height" ).c_str() );
	if( width < 1 || height < 1 )
	{
		*error = "cannot read " + path + " as a video (its video stream has no size)";
		return false;
	}
	// The product is taken in long long, so very large sides are compared without overflow.
	if( width * height > kPictureBudget )
	{
		*error = OverBudget( path, width, height );
		return false;
	}
	// Anamorphic footage is resampled to square pixels: its stored width times the sample
	// aspect is the width a player shows.
	double shownWidth = double( width );
	unsigned aspectNumerator = 0;
	unsigned aspectDenominator = 0;
	// For a 720 x 576 stream with sample aspect 16:15 the shown width is 720 * 16 / 15 = 768; a
	// missing or "0:1" ratio keeps the stored width.
	if( std::sscanf( Entry( answer, "sample_aspect_ratio" ).c_str(), "%u:%u", &aspectNumerator, &aspectDenominator ) == 2 && aspectNumerator > 0 &&
		aspectDenominator > 0 )
		shownWidth = double( width ) * aspectNumerator / aspectDenominator;
	width_ = int( std::min( double( kPictureBudget ), std::max( 1.0, std::round( shownWidth ) ) ) );
	height_ = int( height );
	// A phone's clip stored sideways: ffmpeg turns it upright as it decodes.
	const long rotation = std::lround( std::atof( Entry( answer, "rotation" ).c_str() ) );
	// A rotation of 90 or 270 degrees either way swaps the sides, because the decoded frames come
	// out upright.
	if( std::abs( rotation ) % 180 == 90 )
		std::swap( width_, height_ );
	unsigned rateNumerator = 0;
	unsigned rateDenominator = 0;
	std::sscanf( Entry( answer, "r_frame_rate" ).c_str(), "%u/%u", &rateNumerator, &rateDenominator );
	// r_frame_rate is a fraction: "30000/1001" gives about 29.97. Anything unreadable, zero or
	// over 1000 becomes 0, and then the duration gets no extra frame.
	frameRate_ = rateNumerator > 0 && rateDenominator > 0 ? double( rateNumerator ) / double( rateDenominator ) : 0.0;
	if( !( frameRate_ > 0.0 && frameRate_ <= 1000.0 ) )
		frameRate_ = 0.0;
	// The file's own time, as ffmpeg seeks it: from its first timestamp of any stream (a
	// clip's picture may start after its sound).
	std::string file;
	// A failure of this probe is not fatal: the audio codec stays empty and the start falls back
	// to the video stream's own start_time.
	if( Probe( { "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name:format=start_time", "-of", "default=nw=1",
				   FileUrl( path ) },
			&file, error ) )
		audioCodec_ = Entry( file, "codec_name" );
	const std::string fileStart = Entry( file, "start_time" );
	const double start = std::atof( ( fileStart.empty() || fileStart == "N/A" ? Entry( answer, "start_time" ) : fileStart ).c_str() );

	// The frames in the range, by their own timestamps from the first: the container's
	// packets are listed without decoding them.
	std::string packets;
	if( !Probe( { "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time", "-of", "csv=p=0", FileUrl( path ) }, &packets,
			error ) )
	{
		*error = "cannot read " + path + " as a video (ffprobe cannot list its frames)";
		return false;
	}
	const double kTolerance = 1e-6;
	double latest = 0.0;
	int counted = 0;
	for( size_t at = 0; at < packets.size(); )
	{
		const size_t end = std::min( packets.find( '\n', at ), packets.size() );
		const std::string line = packets.substr( at, end - at );
		at = end + 1;
		if( line.empty() || line[ 0 ] == '\r' )
			continue;
		// A packet without a timestamp counts at the start of the range.
		const double time = ( line[ 0 ] >= '0' && line[ 0 ] <= '9' ) || line[ 0 ] == '-' ? std::atof( line.c_str() ) - start : request_.from;
		latest = std::max( latest, time );
		// A frame counts when its time lies in [from, to), with a microsecond of slack at both
		// ends, and a to of 0 or less means the end of the file. A line that is no number (such as
		// "N/A") was given the time from, so it counts whenever the range is open-ended or from
		// lies before to.
		if( time >= request_.from - kTolerance && ( request_.to <= 0.0 || time < request_.to - kTolerance ) )
			++counted;
	}
	length_ = counted;
	// One frame past the latest timestamp: at 30 fps with the last frame at 9.9667 s, the duration
	// is 10.0 s.
	duration_ = latest + ( frameRate_ > 0.0 ? 1.0 / frameRate_ : 0.0 );

	return true;
}

bool Footage::Begin( int width, int height, std::string* error )
{
	// Never larger than the footage, never larger than asked: a picture shrinks on decode.
	pictureWidth_ = width_ > width || height_ > height ? std::min( width_, width ) : width_;
	pictureHeight_ = width_ > width || height_ > height ? std::min( height_, height ) : height_;
	// 1920 x 1080 footage asked for 1280 x 720 becomes 1280 x 720, and 640 x 480 asked for 1280 x
	// 720 stays 640 x 480, never enlarged. 1920 x 1080 asked for 1920 x 800 is taken at 1920 x
	// 800, squeezed to the output's shape rather than cropped.
	if( pictureWidth_ != width_ || pictureHeight_ != height_ )
	{
		// Both sides follow the output, so the input keeps the output's shape.
		pictureWidth_ = width;
		pictureHeight_ = height;
	}
	return Rewind( error );
}

bool Footage::Rewind( std::string* error )
{
	position_ = 0;
	lastShown_ = -1;
	// A still is resampled once into still_, and Next hands out copies of it.
	if( kind_ == FootageKind::kStill )
	{
		Fit( &still_ );
		return true;
	}
	if( kind_ == FootageKind::kSequence )
	{
		// held_ and lastShown_ start out as the first picture, so staying on index 0, or on a gap
		// right after it, needs no reload.
		Fit( &still_ );
		held_ = still_;
		lastShown_ = 0;
		return true;
	}
	// One frame of straight RGBA, the size of each frame the decoder writes to the pipe.
	straight_.resize( size_t( pictureWidth_ ) * size_t( pictureHeight_ ) * 4 );
	if( !StartDecoder( error ) )
		return false;
	if( !decoder_->Read( straight_.data(), straight_.size() ) )
	{
		*error = "cannot decode a frame of " + path_ + ( request_.from > 0.0 || request_.to > 0.0 ? " in the range asked for" : "" );
		return false;
	}
	// The first frame is decoded here into still_, which Next returns for position 0.
	PremultiplyTopDown( straight_.data(), pictureWidth_, pictureHeight_, &still_ );
	return true;
}

void Footage::Fit( Picture* picture )
{
	// Already the delivered size: nothing to resample.
	if( picture->width == pictureWidth_ && picture->height == pictureHeight_ )
		return;
	Picture fitted;
	ResamplePicture( *picture, pictureWidth_, pictureHeight_, &fitted );
	*picture = std::move( fitted );
}

bool Footage::StartDecoder( std::string* error )
{
	if( decoder_ )
		decoder_->Stop();
	decoder_ = std::make_unique< ChildProcess >();
	// Stopped before the end of the clip it would complain of a broken pipe: its messages
	// are kept for a failure to quote.
	decoder_->CollectMessages();
	std::vector< std::string > arguments = { "ffmpeg", "-v", "error", "-nostdin" };
	char number[ 64 ];
	// "-ss" before "-i" seeks in the input. "-t" after it is the length of the range, to minus
	// from, so 2 to 5 seconds asks for 3 seconds.
	if( request_.from > 0.0 )
	{
		std::snprintf( number, sizeof( number ), "%.6f", request_.from );
		arguments.insert( arguments.end(), { "-ss", number } );
	}
	if( request_.to > 0.0 )
	{
		std::snprintf( number, sizeof( number ), "%.6f", request_.to - request_.from );
		arguments.insert( arguments.end(), { "-t", number } );
	}
	// Each frame once, as the clip times it (a clip that starts late or drops frames gets
	// no copies); rotated upright (ffmpeg's default) and scaled to the size asked for,
	// which also squares anamorphic pixels.
	char scale[ 96 ];
	// Each frame on the pipe is then exactly pictureWidth_ * pictureHeight_ * 4 bytes, the size of
	// straight_, so one Read takes one frame.
	std::snprintf( scale, sizeof( scale ), "scale=%d:%d:flags=area", pictureWidth_, pictureHeight_ );
	arguments.insert( arguments.end(),
		{ "-i", FileUrl( path_ ), "-map", "0:v:0", "-vsync", "passthrough", "-vf", scale, "-f", "rawvideo", "-pix_fmt", "rgba", "pipe:1" } );
	return decoder_->Start( arguments, ChildProcess::Pipe::kFromChild, error );
}

std::string Footage::Describe() const
{
	const std::string size = std::to_string( width_ ) + "x" + std::to_string( height_ );
	switch( kind_ )
	{
	case FootageKind::kStill: return "the picture " + path_ + " (" + size + ")";
	// For example "the sequence shot_0001.png .. shot_0100.png (100 pictures, 2 missing,
	// 1920x1080)"; the size is the footage's own, not the delivered one.
	case FootageKind::kSequence:
		return "the sequence " + pattern_.Name( first_ ) + " .. " + pattern_.Name( first_ + length_ - 1 ) + " (" + std::to_string( length_ ) +
			" pictures" + ( gaps_.empty() ? std::string() : ", " + std::to_string( gaps_.size() ) + " missing" ) + ", " + size + ")";
	case FootageKind::kVideo:
	default:
	{
		if( request_.from <= 0.0 && request_.to <= 0.0 )
			return "the video " + path_ + " (" + size + ")";
		char range[ 96 ];
		if( request_.to > 0.0 )
			std::snprintf( range, sizeof( range ), ", %.3f s to %.3f s", request_.from, request_.to );
		else
			std::snprintf( range, sizeof( range ), ", from %.3f s", request_.from );
		return "the video " + path_ + " (" + size + range + ")";
	}
	}
}

bool Footage::LoadSequencePicture( int index, Picture* picture, std::string* error )
{
	// A gap holds the picture before it.
	int shown = index;
	// Walks back to the nearest present file; index 0 is the lowest number found, so the walk
	// stops there at the latest.
	while( shown > 0 && !present_[ size_t( shown ) ] )
		--shown;
	// The same picture as last time, as along a run of gaps, is a copy of held_ without reading
	// the file again.
	if( shown == lastShown_ )
	{
		*picture = held_;
		return true;
	}
	const std::string name = pattern_.Name( first_ + shown );
	if( !LoadPicture( name, &held_, error ) )
		return false;
	// The freshly loaded picture is still at its stored size, so it is compared with the first
	// picture's stored size before Fit changes it.
	if( held_.width != width_ || held_.height != height_ )
	{
		*error = name + " is " + std::to_string( held_.width ) + "x" + std::to_string( held_.height ) + ", the sequence's first picture " +
			std::to_string( width_ ) + "x" + std::to_string( height_ );
		return false;
	}
	Fit( &held_ );
	lastShown_ = shown;
	*picture = held_;
	return true;
}

bool Footage::Next( Picture* picture, std::string* error )
{
	// position_ counts up without end; a sequence wraps by taking it modulo the length.
	const int index = position_++;
	switch( kind_ )
	{
	case FootageKind::kStill: *picture = still_; return true;
	case FootageKind::kSequence:
		// Index 0 of each pass is still_, the first picture as fitted in Rewind.
		if( index % length_ == 0 )
		{
			*picture = still_;
			return true;
		}
		return LoadSequencePicture( index % length_, picture, error );
	case FootageKind::kVideo:
	default:
		// Only the very first call finds index 0; after the video wraps, frames come straight from
		// the restarted decoder.
		if( index == 0 )
		{
			*picture = still_;
			return true;
		}
		// A failed read means the decoder ran out. On the first wrap index equals the number of
		// frames delivered, so length_ becomes the count actually decoded in place of the packet
		// count from OpenVideo, and the decoder is restarted to give its first frame.
		if( !decoder_->Read( straight_.data(), straight_.size() ) )
		{
			// The end of the video (or of its range): from its start again.
			length_ = index;
			// The message quotes ffmpeg's collected messages boiled down to one sentence, or says
			// it gave no reason.
			if( !StartDecoder( error ) || !decoder_->Read( straight_.data(), straight_.size() ) )
			{
				*error = "cannot decode " + path_ + " again from its start: " + OneSentence( decoder_ ? decoder_->Messages() : "", "ffmpeg gave no reason" );
				return false;
			}
		}
		// The decoder's straight-alpha rows, already top-down, are premultiplied into the caller's
		// picture.
		PremultiplyTopDown( straight_.data(), pictureWidth_, pictureHeight_, picture );
		return true;
	}
}
} // namespace tools
