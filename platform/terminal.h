// The terminal (a POSIX tty or a Windows console) the companion talks to.
#pragma once

namespace qmb::term {

enum class Stream { Input, Output, Error };

// True when the stream is a terminal rather than a file or a pipe.
bool IsTerminal(Stream stream);

// Readies the terminal for the companion's output: UTF-8 text and the
// cursor sequences of its progress lines (a Windows console takes neither
// unless told; a POSIX terminal needs nothing).
void PrepareTerminal();

// Stops the terminal echoing what is typed on standard input: true when it
// did, false when standard input is no terminal. RestoreEcho puts the
// settings back as they were.
bool StopEcho();
void RestoreEcho();

}  // namespace qmb::term
