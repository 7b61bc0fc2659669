// SPDX-License-Identifier: MIT
// Files by name: names are UTF-8 on every system, whatever the code page of
// a Windows console or the locale of a POSIX one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qmb::platform {

// The whole of a small file named in UTF-8 (a passwords file, an address
// plan), byte for byte. false with the system's reason in reason when it
// cannot be read: a folder is refused rather than read as empty, and so is
// a named pipe on POSIX, which would wait for a writer without end; a pipe
// the shell hands over (<(...), /dev/stdin) is read to its end.
bool ReadWholeFile(const std::string& utf8Path, std::string& bytes, std::string& reason);

// fopen for a UTF-8 name; mode as for fopen ("rb", "wb").
std::FILE* OpenFile(const char* utf8Path, const char* mode);

// True when the name is there but is no file whose bytes can be read as an
// image: a folder, or what would wait on opening or reading (a named pipe or
// a socket on POSIX, a pipe or a device such as CON on Windows).
bool IsSpecialFile(const char* utf8Path);

// Size in bytes of the named file, or -1 when it cannot be learnt.
int64_t FileSize(const char* utf8Path);

// Tells the system that a large fresh buffer about to be filled is best
// backed by large pages; a hint only, ignored where there is no such thing.
void AdviseLargePages(void* buffer, size_t size);

}  // namespace qmb::platform
