#pragma once

// The byte search under the line rule's one pass: where a line ends, and
// where its "<" and "_" bytes are, the only bytes at which a field, a
// marker or a power field's name can begin, or "tx_pwr" can stand.
//
// Two implementations that must agree: SSE2, 16 bytes at a time (every
// x86-64 processor has it), and a portable one, kept, compiled everywhere
// and tested against the first.

#include <cstddef>
#include <cstdint>

namespace norvane::bytescan {

// The marks: for each 64 bytes, two words, the first with a bit for each
// "<" (bit k % 64 for byte k), the second for each "_".
enum TMarkKind { kTags = 0, kUnderscores = 1 };

// Looks through p[from, n) for the first CR or LF (when `toBreak`) and
// returns its place, or n. With `marks`, sets the bit of byte (i - base)
// for every "<" and "_" at i in [from, returned). `marks` must have
// MarkWords(n - base) words; bits already set stay set.
std::size_t Scan(const char* p, std::size_t from, std::size_t n, std::size_t base, std::uint64_t* marks,
                 bool toBreak);
std::size_t ScanPortable(const char* p, std::size_t from, std::size_t n, std::size_t base,
                         std::uint64_t* marks, bool toBreak);

// Words the marks of `bytes` bytes need, with one pair to spare.
inline std::size_t MarkWords(std::size_t bytes) { return 2 * (bytes / 64 + 2); }

}  // namespace norvane::bytescan
