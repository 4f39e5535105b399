#include "bytescan_p.h"

#include <bit>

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
// 64 bytes at a time: one word of marks, one of breaks.
template <bool kMarks>
std::size_t ScanSse2(const char* p, std::size_t i, std::size_t n, std::size_t base, std::uint64_t* marks,
                     bool toBreak) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i us = _mm_set1_epi8('_');
  for (; i + 64 <= n; i += 64) {
    std::uint64_t stop = 0;
    std::uint64_t found = 0;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * k));
      if (toBreak) {
        stop |= std::uint64_t{static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))))}
                << (16 * k);
      }
      if (kMarks) {
        found |= std::uint64_t{static_cast<unsigned>(
                     _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, us))))}
                 << (16 * k);
      }
    }
    if (kMarks) {
      if (stop != 0) found &= (std::uint64_t{1} << std::countr_zero(stop)) - 1;
      if (found != 0) {
        const std::size_t at = i - base;
        const unsigned shift = static_cast<unsigned>(at & 63);
        marks[at >> 6] |= found << shift;
        if (shift != 0) marks[(at >> 6) + 1] |= found >> (64 - shift);
      }
    }
    if (stop != 0) return i + static_cast<std::size_t>(std::countr_zero(stop));
  }
  for (; i + 16 <= n; i += 16) {  // the last whole blocks of 16
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned stop = 0;
    if (toBreak) {
      stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    }
    if (kMarks) {
      auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, us))));
      if (stop != 0) found &= (1u << std::countr_zero(stop)) - 1;
      if (found != 0) {
        const std::size_t at = i - base;
        const unsigned shift = static_cast<unsigned>(at & 63);
        marks[at >> 6] |= std::uint64_t{found} << shift;
        if (shift > 48) marks[(at >> 6) + 1] |= std::uint64_t{found} >> (64 - shift);
      }
    }
    if (stop != 0) return i + static_cast<std::size_t>(std::countr_zero(stop));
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
