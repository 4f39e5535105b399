// The one reading of an ADIF tag, shared by the tag lexer (TAdifLexer) and
// the line rule's field walk (TStamper), so that both read a tag alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "adiftext_p.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane::adiftag {

inline constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

struct TNameStops {
  bool stops[256] = {};
  constexpr explicit TNameStops(bool breaks) {
    for (unsigned char c : {':', '<', '>', ',', '{', '}'}) stops[c] = true;
    if (breaks) stops[static_cast<unsigned char>('\r')] = stops[static_cast<unsigned char>('\n')] = true;
  }
};
inline constexpr TNameStops kStopsWithBreaks{true};
inline constexpr TNameStops kStopsWithoutBreaks{false};

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
using adiftext::Fold;

// What stands at a "<".
struct TTag {
  enum class TKind {
    Field,   // "<NAME:LEN>" or "<NAME:LEN:TYPE>"; `at` is where its data begins
    Marker,  // "<EOH>" or "<EOR>" in any case; `at` is behind its ">"
    NoTag,   // `at` is the first byte that cannot belong to a tag
    RanOut,  // the bytes (up to the limit) ended inside what may still be a tag; `at` is the limit
  };
  TKind kind = TKind::NoTag;
  std::size_t at = 0;
  std::size_t nameSize = 0;
  std::size_t typeSize = 0;
  std::uint64_t length = 0;  // the declared length; kEndless when too large for 64 bits
};

#if defined(__SSE2__)
// A bit for each of the 16 bytes of `v` that cannot be in a NAME.
template <bool kBreaks>
inline unsigned NameStops(__m128i v) {
  __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                             _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
  hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
  if (kBreaks) {
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

template <bool kBreaks>
inline std::size_t NameEnd(const char* p, std::size_t j, std::size_t limit) {
#if defined(__SSE2__)
  while (j + 16 <= limit) {
    const unsigned mask = NameStops<kBreaks>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j)));
    if (mask != 0) return j + static_cast<std::size_t>(__builtin_ctz(mask));
    j += 16;
  }
#endif
  const TNameStops& stops = kBreaks ? kStopsWithBreaks : kStopsWithoutBreaks;
  while (j < limit && !stops.stops[static_cast<unsigned char>(p[j])]) ++j;
  return j;
}

// The common tag, "<NAME:LEN>" with the NAME, the LEN and the ">" within
// the 16 bytes behind the "<", read from one load of them: true, with `t`
// filled in, when it is one. Anything else (a marker, a TYPE, a longer tag,
// no tag, the limit close by) is left to the byte-by-byte reading below,
// which reads such a tag alike.
template <bool kBreaks>
inline bool ReadShortField(const char* p, std::size_t start, std::size_t limit, TTag& t) {
#if defined(__SSE2__)
  if (limit - start < 17) return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start + 1));
  const auto name = static_cast<unsigned>(__builtin_ctz(NameStops<kBreaks>(v) | 0x10000u));
  if (name == 0 || name >= 15 || p[start + 1 + name] != ':') return false;
  const auto notDigits = ~static_cast<unsigned>(_mm_movemask_epi8(
      _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)))));
  // Every bit from 16 up is set in notDigits: the count stops there at the latest.
  const auto digits = static_cast<unsigned>(__builtin_ctz(notDigits >> (name + 1)));
  const unsigned close = name + 1 + digits;  // the byte behind the digits, within v when below 16
  if (digits == 0 || close >= 16 || p[start + 1 + close] != '>') return false;
  const char* d = p + start + 2 + name;
  std::uint64_t length = static_cast<std::uint64_t>(d[0] - '0');
  for (unsigned k = 1; k < digits; ++k) length = length * 10 + static_cast<std::uint64_t>(d[k] - '0');
  t.kind = TTag::TKind::Field;
  t.at = start + 2 + close;
  t.nameSize = name;
  t.length = length;
  return true;
#else
  (void)p, (void)start, (void)limit, (void)t;
  return false;
#endif
}

// The markers, "<EOH>" and "<EOR>" in any case, read from their five
// bytes: true, with `t` filled in, when the tag at p[start] is one. Every
// record ends with one, and ReadShortField leaves them to the byte-by-byte
// reading, which takes many times as long.
inline bool ReadMarker(const char* p, std::size_t start, std::size_t limit, TTag& t) {
  if (limit - start < 5 || p[start + 4] != '>') return false;
  if (Fold(p[start + 1]) != 'e' || Fold(p[start + 2]) != 'o') return false;
  const char last = Fold(p[start + 3]);
  if (last != 'h' && last != 'r') return false;
  t.kind = TTag::TKind::Marker;
  t.at = start + 5;
  t.nameSize = 3;
  return true;
}

// The value of `size` digits, kEndless when it is too large for 64 bits.
inline std::uint64_t LongLength(const char* digits, std::size_t size) {
  std::uint64_t length = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const auto d = static_cast<std::uint64_t>(digits[k] - '0');
    if (length > (kEndless - d) / 10) return kEndless;
    length = length * 10 + d;
  }
  return length;
}

// Reads the tag that may begin at p[start] == '<', looking no further than
// p[limit - 1], without the short path: ReadTag below is the one to use.
// The name is looked through 16 bytes at a time where SSE2 is there (and
// the 16 bytes lie within the limit), byte by byte elsewhere; the lexer's
// byte-at-a-time reading (TAdifLexer::Step) is the check on both.
template <bool kBreaks>
TTag ReadLongTag(const char* p, std::size_t start, std::size_t limit) {
  TTag t;
  std::size_t j = NameEnd<kBreaks>(p, start + 1, limit);
  t.at = j;
  if (j >= limit) {
    t.kind = TTag::TKind::RanOut;
    return t;
  }
  t.nameSize = j - start - 1;
  if (t.nameSize == 0) return t;
  if (p[j] == '>') {
    if (t.nameSize == 3 && Fold(p[start + 1]) == 'e' && Fold(p[start + 2]) == 'o' &&
        (Fold(p[start + 3]) == 'h' || Fold(p[start + 3]) == 'r')) {
      t.kind = TTag::TKind::Marker;
      t.at = j + 1;
    }
    return t;
  }
  if (p[j] != ':') return t;
  const std::size_t digits = ++j;
  std::uint64_t length = 0;
  while (j < limit && IsDigit(p[j])) {
    length = length * 10 + static_cast<std::uint64_t>(p[j] - '0');
    ++j;
  }
  // 19 digits always fit in 64 bits; a longer number is read again, with care.
  if (j - digits > 19) [[unlikely]] length = LongLength(p + digits, j - digits);
  t.at = j;
  if (j >= limit) {
    t.kind = TTag::TKind::RanOut;
    return t;
  }
  if (j == digits) return t;
  if (p[j] == ':') {
    const std::size_t type = ++j;
    while (j < limit && IsLetter(p[j])) ++j;
    t.at = j;
    if (j >= limit) {
      t.kind = TTag::TKind::RanOut;
      return t;
    }
    if (j == type) return t;
    t.typeSize = j - type;
  }
  if (p[j] != '>') return t;
  t.kind = TTag::TKind::Field;
  t.at = j + 1;
  t.length = length;
  return t;
}

// Of a marker read at p[lt]: "<EOR>" rather than "<EOH>".
inline bool EndsRecord(const char* p, std::size_t lt) { return Fold(p[lt + 3]) == 'r'; }

// Reads the tag that may begin at p[start] == '<', looking no further than
// p[limit - 1]. A NAME is at least one byte, none of them one of ":<>,{}"
// (nor CR or LF when `kBreaks` says so), LEN at least one digit, TYPE at
// least one ASCII letter. The common field tag and the markers take short
// paths; the tests hold them to the long reading at every limit.
template <bool kBreaks>
inline TTag ReadTag(const char* p, std::size_t start, std::size_t limit) {
  TTag t;
  if (ReadShortField<kBreaks>(p, start, limit, t)) return t;
  if (ReadMarker(p, start, limit, t)) return t;
  return ReadLongTag<kBreaks>(p, start, limit);
}

}  // namespace norvane::adiftag
