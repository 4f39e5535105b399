// The byte search under both ways of reading: for each 64 bytes of a
// buffer, where its line breaks are, and its "<" and "_" bytes, the only
// bytes at which a field, a marker or a power field's name can begin, or
// "tx_pwr" can stand. One pass over the buffer finds all three.
//
// Two implementations that must agree: SSE2, 16 bytes at a time (every
// x86-64 processor has it), and a portable one, kept, compiled everywhere
// and tested against the first. A reader that looks only at the "<" bytes
// (the ADIF-records reader) has a search of its own for them alone, a
// third of the work.
#pragma once

#include <bit>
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

// The same for the kTags words alone: the words of the other kinds are
// left as they were.
void ScanTags(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks);
void ScanTagsPortable(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks);

// Words the marks of `bytes` bytes need, with one group to spare.
inline std::size_t MarkWords(std::size_t bytes) { return kKinds * (bytes / 64 + 2); }

// The marks of some bytes that lie within a scanned buffer: `words` are
// those of the group their first byte lies in, and byte k of them is bit
// (offset + k) % 64 of group (offset + k) / 64.
struct TMarks {
  const std::uint64_t* words = nullptr;
  std::size_t offset = 0;  // below 64
};

// The bytes of one kind among [from, to) of the bytes marked, in order:
// the one walk over the marks' bits that every reader of them uses. Bits
// outside [from, to) belong to other bytes and are never handed out; no
// word of a group from `to` on is read.
class TMarkCursor {
 public:
  TMarkCursor(TMarks marks, TMarkKind kind, std::size_t from, std::size_t to) {
    const std::size_t bit = marks.offset + from;
    const std::size_t end = marks.offset + to;
    word_ = marks.words + kKinds * (bit / 64) + kind;
    base_ = 64 * (bit / 64) - marks.offset;  // may wrap below 0: the bits below the offset are cleared
    last_ = word_;
    if (bit >= end) return;
    last_ = marks.words + kKinds * ((end - 1) / 64) + kind;
    lastMask_ = ~std::uint64_t{0} >> (63 - (end - 1) % 64);
    bits_ = *word_ & (~std::uint64_t{0} << (bit % 64));
    if (word_ == last_) bits_ &= lastMask_;
  }

  // Sets `at` to the place of the next byte of the kind and returns true,
  // or returns false when none is left (and so at every call after).
  bool Next(std::size_t& at) {
    while (bits_ == 0) {
      if (word_ == last_) return false;
      word_ += kKinds;
      base_ += 64;
      bits_ = *word_;
      if (word_ == last_) bits_ &= lastMask_;
    }
    at = base_ + static_cast<std::size_t>(std::countr_zero(bits_));
    bits_ &= bits_ - 1;
    return true;
  }

 private:
  const std::uint64_t* word_;   // the kind's word of the group bits_ come from
  const std::uint64_t* last_;   // that of the last group with bytes below `to`
  std::size_t base_;            // the place of that group's first byte
  std::uint64_t lastMask_ = 0;  // the bits of that last group below `to`
  std::uint64_t bits_ = 0;      // of the group, not handed out yet
};

}  // namespace norvane::bytescan
