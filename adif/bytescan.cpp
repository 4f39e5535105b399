// The byte search (bytescan_p.h): the SSE2 scan and the portable one that
// must agree with it.

#include "bytescan_p.h"

#include <algorithm>

#include "adiftext_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane::bytescan {

namespace {

// Each search comes in two: for every kind (kAll), or for the "<" bytes
// alone, writing only their words.

// Sets `bit` in the words of the kinds `c` is of.
template <bool kAll>
inline void MarkByte(char c, std::uint64_t bit, std::uint64_t* words) {
  if (kAll && adiftext::IsBreak(c)) words[kBreaks] |= bit;
  if (c == '<') words[kTags] |= bit;
  if (kAll && c == '_') words[kUnderscores] |= bit;
}

// Writes the words of one group.
template <bool kAll>
inline void Store(const std::uint64_t* words, std::uint64_t* group) {
  if (kAll) {
    std::copy_n(words, kKinds, group);
  } else {
    group[kTags] = words[kTags];
  }
}

// The groups from `group` on, byte by byte.
template <bool kAll>
void ScanBytes(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks) {
  for (std::size_t from = 64 * group; from < n; from += 64, ++group) {
    std::uint64_t words[kKinds] = {};
    const std::size_t to = std::min(n, from + 64);
    for (std::size_t i = from; i < to; ++i) MarkByte<kAll>(p[i], std::uint64_t{1} << (i - from), words);
    Store<kAll>(words, marks + kKinds * group);
  }
}

#if defined(__SSE2__)
inline std::uint64_t Mask(__m128i v, __m128i a) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, a)));
}
inline std::uint64_t Mask(__m128i v, __m128i a, __m128i b) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
}

template <bool kAll>
void ScanSse2(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i us = _mm_set1_epi8('_');
  for (; 64 * group + 64 <= n; ++group) {
    const char* at = p + 64 * group;
    std::uint64_t breaks = 0;
    std::uint64_t tags = 0;
    std::uint64_t underscores = 0;
    for (unsigned k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
      if (kAll) breaks |= Mask(v, cr, lf) << (16 * k);
      tags |= Mask(v, lt) << (16 * k);
      if (kAll) underscores |= Mask(v, us) << (16 * k);
    }
    std::uint64_t* words = marks + kKinds * group;
    if (kAll) words[kBreaks] = breaks;
    words[kTags] = tags;
    if (kAll) words[kUnderscores] = underscores;
  }
  if (64 * group >= n) return;
  // The last group, short: 16 bytes at a time as far as they go, then byte
  // by byte.
  const char* at = p + 64 * group;
  const std::size_t size = n - 64 * group;
  std::uint64_t words[kKinds] = {};
  std::size_t k = 0;
  for (; k + 16 <= size; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
    if (kAll) words[kBreaks] |= Mask(v, cr, lf) << k;
    words[kTags] |= Mask(v, lt) << k;
    if (kAll) words[kUnderscores] |= Mask(v, us) << k;
  }
  for (; k < size; ++k) MarkByte<kAll>(at[k], std::uint64_t{1} << k, words);
  Store<kAll>(words, marks + kKinds * group);
}
#endif

}  // namespace

void ScanPortable(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks) {
  ScanBytes<true>(p, n, group, marks);
}

void Scan(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks) {
#if defined(__SSE2__)
  ScanSse2<true>(p, n, group, marks);
#else
  ScanBytes<true>(p, n, group, marks);
#endif
}

void ScanTagsPortable(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks) {
  ScanBytes<false>(p, n, group, marks);
}

void ScanTags(const char* p, std::size_t n, std::size_t group, std::uint64_t* marks) {
#if defined(__SSE2__)
  ScanSse2<false>(p, n, group, marks);
#else
  ScanBytes<false>(p, n, group, marks);
#endif
}

}  // namespace norvane::bytescan
