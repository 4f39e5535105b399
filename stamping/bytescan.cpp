#include "bytescan_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane::bytescan {

namespace {

inline bool IsBreak(char c) { return c == '\r' || c == '\n'; }
inline bool IsMark(char c) { return c == '<' || c == '_'; }

inline void SetBit(std::uint64_t* marks, std::size_t k) { marks[k >> 6] |= std::uint64_t{1} << (k & 63); }

template <bool kMarks>
std::size_t ScanBytes(const char* p, std::size_t i, std::size_t n, std::size_t base, std::uint64_t* marks,
                      bool toBreak) {
  for (; i < n; ++i) {
    if (toBreak && IsBreak(p[i])) return i;
    if (kMarks && IsMark(p[i])) SetBit(marks, i - base);
  }
  return n;
}

#if defined(__SSE2__)
// Sets the bits of a 16-bit mask found at byte `at`.
inline void SetBits(std::uint64_t* marks, std::size_t at, unsigned mask) {
  if (mask == 0) return;
  const std::size_t word = at >> 6;
  const unsigned shift = static_cast<unsigned>(at & 63);
  marks[word] |= std::uint64_t{mask} << shift;
  if (shift > 48) marks[word + 1] |= std::uint64_t{mask} >> (64 - shift);
}

template <bool kMarks>
std::size_t ScanSse2(const char* p, std::size_t i, std::size_t n, std::size_t base, std::uint64_t* marks,
                     bool toBreak) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i us = _mm_set1_epi8('_');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned stop = 0;
    if (toBreak) {
      stop = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    }
    if (kMarks) {
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, us))));
      if (stop) mask &= (1u << __builtin_ctz(stop)) - 1;
      SetBits(marks, i - base, mask);
    }
    if (stop) return i + static_cast<std::size_t>(__builtin_ctz(stop));
  }
  return ScanBytes<kMarks>(p, i, n, base, marks, toBreak);
}
#endif

}  // namespace

std::size_t ScanPortable(const char* p, std::size_t from, std::size_t n, std::size_t base, std::uint64_t* marks,
                         bool toBreak) {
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
