/*
 * Finds line breaks and records the places of "<" and "_" as bitmaps, in blocks of bytes where
 * SSE2 is compiled in and byte by byte otherwise. The block loops leave a tail of under 16 bytes
 * to the byte loop, so no load reaches past n. Marks go in by OR at offsets from base, so a scan
 * can resume at a later place in the same array.
 */
#include "bytescan_p.h"

#include <bit>

#include "adiftext_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane::bytescan {

namespace {

using adiftext::IsBreak;

// Sets the bits of `found` (bytes from `at` on) in the array of `kind`.
inline void SetBits(std::uint64_t* marks, int kind, std::size_t at, std::uint64_t found) {
  if (found == 0) return;
  const std::size_t word = at >> 6;
  const unsigned shift = static_cast<unsigned>(at & 63);
  marks[2 * word + kind] |= found << shift;
  // A block that starts inside a word spills into the next pair: with at = 70 the shift is 6, and
  // the top 6 bits of found land in word 2. The test also avoids a shift by 64, which is
  // undefined. The write happens even when the spill is zero, hence the spare pair in MarkWords.
  if (shift != 0) marks[2 * (word + 1) + kind] |= found >> (64 - shift);
}

template <bool kMarks>
std::size_t ScanBytes(const char* p, std::size_t i, std::size_t n, std::size_t base, std::uint64_t* marks,
                      bool toBreak) {
  for (; i < n; ++i) {
    if (toBreak && IsBreak(p[i])) return i;
    if (kMarks && (p[i] == '<' || p[i] == '_')) SetBits(marks, p[i] == '<' ? kTags : kUnderscores, i - base, 1);
  }
  return n;
}

#if defined(__SSE2__)
inline std::uint64_t Mask(__m128i v, __m128i a, __m128i b) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
}
inline std::uint64_t Mask(__m128i v, __m128i a) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a)));
}

// 64 bytes at a time (then 16): one word of each kind of mark, one of breaks.
template <bool kMarks>
std::size_t ScanSse2(const char* p, std::size_t i, std::size_t n, std::size_t base, std::uint64_t* marks,
                     bool toBreak) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i us = _mm_set1_epi8('_');
  const auto step = [&](std::size_t width) -> bool {
    std::uint64_t stop = 0;
    std::uint64_t tags = 0;
    std::uint64_t underscores = 0;
    for (std::size_t k = 0; k < width / 16; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      if (toBreak) stop |= Mask(v, cr, lf) << (16 * k);
      if (kMarks) {
        tags |= Mask(v, lt) << (16 * k);
        underscores |= Mask(v, us) << (16 * k);
      }
    }
    if (kMarks) {
      if (stop != 0) {
        // The whole block was compared, so marks past the break must go: they belong to the next
        // line. A first break at bit 5 gives 31, which keeps bytes 0 to 4.
        const std::uint64_t before = (std::uint64_t{1} << std::countr_zero(stop)) - 1;
        tags &= before;
        underscores &= before;
      }
      SetBits(marks, kTags, i - base, tags);
      SetBits(marks, kUnderscores, i - base, underscores);
    }
    if (stop != 0) {
      // i is captured by reference, so it now holds the break's place that the loops below return.
      i += static_cast<std::size_t>(std::countr_zero(stop));
      return true;
    }
    i += width;
    return false;
  };
  while (i + 64 <= n) {
    if (step(64)) return i;
  }
  while (i + 16 <= n) {
    if (step(16)) return i;
  }
  return ScanBytes<kMarks>(p, i, n, base, marks, toBreak);
}
#endif

}  // namespace

std::size_t ScanPortable(const char* p, std::size_t from, std::size_t n, std::size_t base, std::uint64_t* marks,
                         bool toBreak) {
  // Null marks select the variant that never touches the array.
  return marks ? ScanBytes<true>(p, from, n, base, marks, toBreak) : ScanBytes<false>(p, from, n, base, marks, toBreak);
}

std::size_t Scan(const char* p, std::size_t from, std::size_t n, std::size_t base, std::uint64_t* marks,
                 bool toBreak) {
#if defined(__SSE2__)
  return marks ? ScanSse2<true>(p, from, n, base, marks, toBreak) : ScanSse2<false>(p, from, n, base, marks, toBreak);
#else
  return ScanPortable(p, from, n, base, marks, toBreak);
#endif
}

}  // namespace norvane::bytescan
