#pragma once

// The byte search under both ways of reading: for each 64 bytes of a
// buffer, where its line breaks are, and its "<" and "_" bytes, the only
// bytes at which a field, a marker or a power field's name can begin, or
// "tx_pwr" can stand. One pass over the buffer finds all three.
//
// Two implementations that must agree: SSE2, 16 bytes at a time (every
// x86-64 processor has it), and a portable one, kept, compiled everywhere
// and tested against the first.

#include <cstddef>
#include <cstdint>

namespace norvane::bytescan {

// The marks: for the group of bytes [64 g, 64 g + 64), the words
// kKinds * g + kind, with bit k % 64 set for each byte k of that kind.
enum TMarkKind { kBreaks = 0, kTags = 1, kUnderscores = 2 };  // CR or LF; "<"; "_"
inline constexpr std::size_t kKinds = 3;

// Writes the marks of p[0, n) from group `group` on: every word of the
// groups that hold bytes from 64 * group up to n, with the bits of the
// bytes from n on cleared. `marks` must have MarkWords(n) words.
void Scan(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks);
void ScanPortable(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks);

// Words the marks of `bytes` bytes need, with one group to spare.
inline std::size_t MarkWords(std::size_t bytes) { return kKinds * (bytes / 64 + 2); }

}  // namespace norvane::bytescan
