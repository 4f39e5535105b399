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

// Looks through p[from, n) for the first CR or LF (when `toBreak`) and
// returns its place, or n. With `marks`, sets bit (i - base) of the bit
// array `marks` (bit k is bit k % 64 of word k / 64) for every "<" and "_"
// at i in [from, returned). `marks` must have room for bit (n - base) and
// one word more; bits already set stay set.
std::size_t Scan(const char* p, std::size_t from, std::size_t n, std::size_t base, std::uint64_t* marks,
                 bool toBreak);
std::size_t ScanPortable(const char* p, std::size_t from, std::size_t n, std::size_t base,
                         std::uint64_t* marks, bool toBreak);

// Words a bit array for `bytes` bytes needs, with the word to spare.
inline std::size_t MarkWords(std::size_t bytes) { return bytes / 64 + 2; }

}  // namespace norvane::bytescan
