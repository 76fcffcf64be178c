// Another program run by the host's tools (ffmpeg, ffprobe, apitrace), started from an
// argument vector, never through a shell: a path with spaces, quotes or ";" stays one
// argument. At most one of its standard streams is piped to us; the others are inherited
// (its messages go to our standard error), unless they are collected to be shown only when
// it fails.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tools
{
// The full path of `program` found on PATH (on Windows also with ".exe"), or "" when
// there is none.
std::string FindProgram( const std::string& program );

class ChildProcess
{
public:
	enum class Pipe
	{
		kNone,
		kToChild,   // we write its standard input
		kFromChild, // we read its standard output
		kFromChildAll, // we read its standard output and standard error, as one stream
	};

	ChildProcess() = default;
	// Closes the pipe and waits for the program, if it still runs.
	~ChildProcess();
	ChildProcess( const ChildProcess& ) = delete;
	ChildProcess& operator=( const ChildProcess& ) = delete;

	// Before Start: its standard error goes to a temporary file instead of ours, so that a
	// run that succeeds shows nothing of it (a decoder's "Broken pipe" when we stop it early)
	// and one that fails can quote it (Messages()).
	void CollectMessages() { collect_ = true; }
	// What it wrote to its standard error so far, when collected; "" otherwise.
	std::string Messages();

	// arguments[0] is the program, looked up on PATH. Answers false with *error when it
	// cannot be started.
	bool Start( const std::vector< std::string >& arguments, Pipe pipe, std::string* error );
	// All of `size` bytes to its standard input; false once it has stopped reading.
	bool Write( const void* data, size_t size );
	// Exactly `size` bytes of its standard output; false at the end of its output before then.
	bool Read( void* data, size_t size );
	// All of its standard output until it closes it.
	std::string ReadAll();
	// Ends our side of the pipe (the program sees the end of its input), waits for it and
	// answers its exit code; -1 when it died of a signal or was never started.
	int Wait();
	// Ends the program before it is done (a decoder whose frames are no longer wanted),
	// without its complaints about a closed pipe, and waits for it.
	void Stop();

private:
	void ClosePipe();
	void CloseMessages();
#ifdef _WIN32
	void* process_ = nullptr;
	void* pipe_ = nullptr;
	void* messages_ = nullptr;
#else
	int pid_ = -1;
	int pipe_ = -1;
	int messages_ = -1;
#endif
	bool collect_ = false;
	int exitCode_ = -1;
};
} // namespace tools
