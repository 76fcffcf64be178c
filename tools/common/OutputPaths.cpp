/*
 * Decides, before a render opens anything, what kind of output a path asks for and whether writing
 * there is allowed. OutputKindOf maps the lowercased extension through kEndings, and a trailing
 * separator or no extension means a folder of PNG frames. CheckOutput first compares the output
 * with the input by file identity (SameEntry, Holds, MatchesPattern), then checks what already
 * stands at the output; OnlyFrames and OtherEntry let --overwrite replace only a folder that holds
 * nothing but frame_ files. CheckWritable finds the nearest existing folder and tests it by making
 * and removing a file, and SizeOnDisk and SizeText report the size of what was written.
 */
#include "tools/common/OutputPaths.h"

#include "tools/common/Footage.h"
#include "tools/common/FrameOutput.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tools
{
namespace fs = std::filesystem;

namespace
{
// One row of the extension table: a lowercase extension with its leading dot, as
// fs::path::extension returns it, and the kind it selects.
struct KnownEnding
{
	const char* extension;
	OutputKind kind;
};

// The lookup runs after lowercasing, so "OUT.JPG" matches ".jpg"; ".jpg" and ".jpeg" both give
// kJpeg.
const KnownEnding kEndings[] = {
	{ ".png", OutputKind::kPng },
	{ ".jpg", OutputKind::kJpeg },
	{ ".jpeg", OutputKind::kJpeg },
	{ ".mp4", OutputKind::kMp4 },
	{ ".gif", OutputKind::kGif },
	{ ".mov", OutputKind::kMov },
	{ ".webm", OutputKind::kWebm },
};

// ASCII-only lowercasing: bytes outside A to Z, UTF-8 included, are left as they are.
std::string Lower( std::string text )
{
	for( char& c : text )
		c = ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c;
	return text;
}

// Both separators count on every platform, so "out\" ends a folder path on POSIX as well.
bool EndsWithSeparator( const std::string& path )
{
	return !path.empty() && ( path.back() == '/' || path.back() == '\\' );
}

// The same existing file or folder, by identity (device and file number), so a relative
// spelling, ".." or a link to it all count.
bool SameEntry( const fs::path& a, const fs::path& b )
{
	std::error_code failure;
	// Both paths must exist first, because a missing output can never be the input and
	// fs::equivalent reports an error for a missing path; an error at any step answers false.
	return fs::exists( a, failure ) && fs::exists( b, failure ) && fs::equivalent( a, b, failure ) && !failure;
}

fs::path FolderOf( const fs::path& path )
{
	// A bare file name such as "out.mp4" has no parent path, so its folder is the current one
	// rather than an empty path.
	return path.has_parent_path() ? path.parent_path() : fs::path( "." );
}

// `folder` is `inside` or one of its ancestors.
bool Holds( const fs::path& folder, const fs::path& inside )
{
	std::error_code failure;
	// weakly_canonical resolves ".." and links in the part that exists, so the walk below compares
	// real ancestors; a failure here answers false.
	fs::path at = fs::weakly_canonical( fs::absolute( inside, failure ), failure );
	if( failure )
		return false;
	for( ;; )
	{
		if( SameEntry( folder, at ) )
			return true;
		// The root is its own parent, which ends the walk; for /a/b/c the entries tried are
		// /a/b/c, /a/b, /a and /.
		if( at == at.parent_path() )
			return false;
		at = at.parent_path();
	}
}

// A file name a numbered pattern reads: its prefix, digits, its suffix.
bool MatchesPattern( const std::string& name, const SequencePattern& pattern )
{
	// The name must be strictly longer than prefix plus suffix, so at least one character lies
	// between them: "frame_.png" is refused while "frame_007.png" goes on to the digit test.
	if( name.size() <= pattern.prefix.size() + pattern.suffix.size() || name.compare( 0, pattern.prefix.size(), pattern.prefix ) != 0 ||
		name.compare( name.size() - pattern.suffix.size(), pattern.suffix.size(), pattern.suffix ) != 0 )
		return false;
	// Every byte between prefix and suffix must be an ASCII digit, with no sign, space or letter.
	for( size_t i = pattern.prefix.size(); i < name.size() - pattern.suffix.size(); ++i )
	{
		if( name[ i ] < '0' || name[ i ] > '9' )
			return false;
	}
	return true;
}
// The first entry of `folder` that is neither a frame a render writes nor a folder of such
// frames (the demo script renders into subfolders of its own output), or "" when none is.
std::string OtherEntry( const fs::path& folder )
{
	std::error_code failure;
	SequencePattern frames;
	frames.prefix = "frame_";
	frames.suffix = ".png";
	// An error opening or stepping the iterator ends the loop, and the last return turns it into
	// "unreadable", a non-empty answer, so a folder that cannot be read never counts as only
	// frames.
	for( fs::directory_iterator entry( folder, failure ), end; !failure && entry != end; entry.increment( failure ) )
	{
		const std::string name = entry->path().filename().string();
		// A link is reported before any type test, so the check never follows one out of the
		// folder.
		if( entry->is_symlink( failure ) )
			return name;
		if( entry->is_directory( failure ) )
		{
			// Subfolders are searched in turn and the answer carries the path inside, e.g.
			// "take2/notes.txt".
			const std::string inside = OtherEntry( entry->path() );
			if( !inside.empty() )
				return name + "/" + inside;
		}
		else if( !entry->is_regular_file( failure ) || !MatchesPattern( name, frames ) )
			return name;
	}
	return failure ? std::string( "unreadable" ) : std::string();
}

// --overwrite replaces a folder whole, so it takes only one that renders made: a slip of
// the path ("--out ~") must not cost a user a folder of their own.
bool OnlyFrames( const fs::path& folder )
{
	// An empty folder has no other entry either, so it counts as only frames.
	return OtherEntry( folder ).empty();
}
} // namespace

bool OutputKindOf( const std::string& path, OutputKind* kind, std::string* error )
{
	const std::string extension = Lower( fs::path( path ).extension().string() );
	// A path ending in a separator, or whose last name has no extension ("out", "out/"), is a
	// folder of frames.
	if( EndsWithSeparator( path ) || extension.empty() )
	{
		*kind = OutputKind::kPngFolder;
		return true;
	}
	for( const KnownEnding& ending : kEndings )
	{
		if( extension == ending.extension )
		{
			*kind = ending.kind;
			return true;
		}
	}
	*error = "cannot write \"" + extension + "\" files (" + path +
		"): the output is a folder of PNG frames (a path ending in \"/\" or without an extension), .png or .jpg (one picture), "
		".mp4, .gif, .mov or .webm";
	return false;
}

bool IsVideo( OutputKind kind )
{
	return kind == OutputKind::kMp4 || kind == OutputKind::kGif || kind == OutputKind::kMov || kind == OutputKind::kWebm;
}

bool IsSinglePicture( OutputKind kind )
{
	return kind == OutputKind::kPng || kind == OutputKind::kJpeg;
}

const char* OutputKindText( OutputKind kind )
{
	// Each enumerator has its case; the trailing "" is reached only by a value outside them.
	switch( kind )
	{
	case OutputKind::kPngFolder: return "PNG frames";
	case OutputKind::kPng: return "PNG";
	case OutputKind::kJpeg: return "JPEG";
	case OutputKind::kMp4: return "H.264";
	case OutputKind::kGif: return "GIF";
	case OutputKind::kMov: return "ProRes 4444 with alpha";
	case OutputKind::kWebm: return "VP9 with alpha";
	}
	return "";
}

unsigned long long SizeOnDisk( const std::string& path )
{
	std::error_code failure;
	// Anything that is not a folder, a missing path included, is sized as one file, and any
	// failure gives 0.
	if( !fs::is_directory( path, failure ) )
	{
		const uintmax_t size = fs::file_size( path, failure );
		return failure ? 0 : size;
	}
	unsigned long long total = 0;
	// A folder adds up its regular files at every depth; the first iterator error ends the walk,
	// and the total so far is returned.
	for( fs::recursive_directory_iterator entry( path, failure ), end; !failure && entry != end; entry.increment( failure ) )
	{
		std::error_code ignored;
		if( entry->is_regular_file( ignored ) )
			total += entry->file_size( ignored );
	}
	return total;
}

std::string SizeText( unsigned long long bytes )
{
	char text[ 32 ];
	// Binary units: each step divides by 1024, so 1536 bytes is "1.5 KB" and 3221225472 bytes is
	// "3.00 GB".
	if( bytes < 1024 )
		std::snprintf( text, sizeof( text ), "%llu bytes", bytes );
	else if( bytes < 1024ull * 1024 )
		std::snprintf( text, sizeof( text ), "%.1f KB", double( bytes ) / 1024.0 );
	else if( bytes < 1024ull * 1024 * 1024 )
		std::snprintf( text, sizeof( text ), "%.1f MB", double( bytes ) / ( 1024.0 * 1024.0 ) );
	else
		std::snprintf( text, sizeof( text ), "%.2f GB", double( bytes ) / ( 1024.0 * 1024.0 * 1024.0 ) );
	return text;
}

std::string WithoutTrailingSeparator( const std::string& path )
{
	std::string trimmed = path;
	// At least one character is kept, so "/" stays "/" instead of becoming empty, while "out//"
	// becomes "out".
	while( trimmed.size() > 1 && EndsWithSeparator( trimmed ) )
		trimmed.pop_back();
	return trimmed;
}

bool CheckOutput( const std::string& what, const std::string& path, bool folder, const std::string& input, bool overwrite, std::string* error )
{
	const fs::path output( WithoutTrailingSeparator( path ) );
	// The input checks come first, so a clash with the input is reported even when the output does
	// not exist yet.
	if( !input.empty() )
	{
		SequencePattern pattern;
		std::string ignored;
		// A numbered input counts as a sequence only when its file name parses as a pattern; the
		// parse message is dropped, and an input that fails to parse is treated as one plain file.
		const bool sequence = SequencePattern::IsPattern( input ) && SequencePattern::Parse( fs::path( input ).filename().string(), &pattern, &ignored );
		const fs::path inputFolder = FolderOf( fs::path( input ) );
		// A sequence's input path is a pattern, not a file, so for a sequence the clash is tested
		// picture by picture below.
		if( !sequence && SameEntry( output, input ) )
		{
			*error = what + " " + path + " is the input " + input + ": give the output another name";
			return false;
		}
		// A folder output has its whole contents replaced, so it may be neither the input's folder
		// nor any ancestor of it, e.g. "--out ." with an input in clips/.
		if( folder && Holds( output, inputFolder ) )
		{
			*error = what + " " + path + " holds the input " + input + ": frames go in a folder of their own";
			return false;
		}
		// A single-file output in the sequence's own folder is refused when its name is the
		// pattern's prefix, digits and suffix, since it would replace one of the input's pictures.
		if( !folder && sequence && SameEntry( FolderOf( output ), inputFolder ) && MatchesPattern( output.filename().string(), pattern ) )
		{
			*error = what + " " + path + " is one of the input's pictures (" + input + "): give the output another name";
			return false;
		}
	}
	std::error_code failure;
	// A missing output, or one whose status cannot be read, counts as not existing and passes:
	// nothing stands there to be harmed.
	const fs::file_status status = fs::status( output, failure );
	if( !fs::exists( status ) )
		return true;
	if( folder && !fs::is_directory( status ) )
	{
		*error = what + " " + path + " is a file, not a folder of frames";
		return false;
	}
	if( !folder && fs::is_directory( status ) )
	{
		*error = what + " " + path + " is a folder";
		return false;
	}
	// An empty folder is as good as a new one, with or without --overwrite.
	if( folder && fs::is_empty( output, failure ) )
		return true;
	// With --overwrite a non-empty folder is taken only when it holds frames alone; the message
	// names the first other entry found.
	if( folder && overwrite && !OnlyFrames( output ) )
	{
		*error = what + " " + path + " holds more than frames (" + OtherEntry( output ) +
			"): --overwrite replaces only a folder of frame_NNN.png files; give an empty or a new folder";
		return false;
	}
	// A file, or a folder of frames only, is replaced only when it was asked for.
	if( overwrite )
		return true;
	*error = what + " " + path + ( folder ? " holds files already" : " exists already" ) + ": --overwrite replaces it" +
		( folder ? " whole" : "" ) + ", or give another name";
	return false;
}

bool SamePlace( const std::string& a, const std::string& b )
{
	std::error_code failure;
	// Both spellings are made absolute and canonical first, so "out" and "./out/" compare equal
	// even when neither exists yet; SameEntry then catches links and other spellings of an
	// existing entry.
	const fs::path first = fs::weakly_canonical( fs::absolute( WithoutTrailingSeparator( a ), failure ), failure );
	const fs::path second = fs::weakly_canonical( fs::absolute( WithoutTrailingSeparator( b ), failure ), failure );
	return !failure && ( first == second || SameEntry( first, second ) );
}

bool CheckWritable( const std::string& what, const std::string& path, std::string* error )
{
	std::error_code failure;
	fs::path folder = FolderOf( fs::path( WithoutTrailingSeparator( path ) ) );
	// The walk climbs to the nearest folder that exists; for out/a/b/ when only out exists, the
	// probe goes in out, and a path with no existing part stops at its root.
	while( !fs::exists( folder, failure ) && folder != folder.parent_path() )
		folder = FolderOf( folder );
	if( !fs::is_directory( folder, failure ) )
	{
		*error = "cannot write " + what + " " + path + ": " + folder.string() + " is not a folder";
		return false;
	}
	// Whether a file can be made there is known only by making one: permissions, a
	// read-only mount and the process's own rights all play a part.
	const std::string probe = PartialName( ( folder / "ffhost-probe" ).string() );
	{
		// The stream closes at the end of this block, so the probe is shut before it is removed.
		std::ofstream file( probe );
		if( !file )
		{
			*error = "cannot write " + what + " " + path + ": no file can be made in " + folder.string();
			return false;
		}
	}
	// A failed removal goes unreported; the answer rests only on whether the file could be made.
	fs::remove( probe, failure );
	return true;
}
} // namespace tools
