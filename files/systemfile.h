// The system's handle of an open file as the shared code of files/ keeps
// it, and the one loop that writes a whole piece to it. Not a file class:
// each platform opens, reads and closes its files its own way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane {

// A file descriptor on POSIX systems, a HANDLE on Windows: both fit here,
// and -1 is no file on both (INVALID_HANDLE_VALUE on Windows).
using TSystemFile = std::intptr_t;
inline constexpr TSystemFile kNoFile = -1;

// Writes the first part of `size` bytes, an interrupted call tried again:
// how many bytes, or 0 with the system's reason in `error` (an errno value
// on POSIX systems, a Windows error code there). Each platform's own.
std::size_t WriteSome(TSystemFile file, const char* data, std::size_t size, int& error);

// Writes all `size` bytes; false, with the reason in `error`, when the
// system fails a write.
bool WriteAll(TSystemFile file, const char* data, std::size_t size, int& error);

}  // namespace norvane
