// The small text rules both ways of reading a log share: letters folded to
// small ones (ASCII only: names and markers are ASCII), line breaks, blanks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace norvane::adiftext {

inline char Fold(char c) { return static_cast<unsigned char>(c - 'A') < 26u ? static_cast<char>(c + 32) : c; }

inline bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Blanks around a line or a value: every byte of code 0 to 32.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// `text` folded to small letters equals `lower`.
inline bool EqualsFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Fold(text[i]) != lower[i]) return false;
  }
  return true;
}

// Up to 8 bytes of `text`, folded to small letters, in one number (the
// first byte lowest), for comparing short names and values at once:
// equal numbers and equal sizes mean texts equal in any case. 0 for a
// longer text.
inline std::uint64_t FoldedWord(std::string_view text) {
  if (text.size() > 8) return 0;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(Fold(text[i]))} << (8 * i);
  }
  return word;
}

// The same of the `size` (at most 8) bytes at `p`, where 8 bytes may be
// read: one load, the letters folded all at once.
inline std::uint64_t FoldedWordAt(const char* p, std::size_t size) {
  if constexpr (std::endian::native != std::endian::little) {
    return FoldedWord(std::string_view(p, size));
  } else {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if (size < 8) x &= (std::uint64_t{1} << (8 * size)) - 1;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low = x & ~kHigh;
    const std::uint64_t fromA = (low + 0x3f3f3f3f3f3f3f3full) & kHigh;  // 'A' and up
    const std::uint64_t pastZ = (low + 0x2525252525252525ull) & kHigh;  // past 'Z'
    const std::uint64_t capitals = fromA & ~pastZ & ~x & kHigh;
    return x | (capitals >> 2);
  }
}

// The same of a text in small letters, at compile time.
constexpr std::uint64_t Word(std::string_view lower) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < lower.size() && i < 8; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(lower[i])} << (8 * i);
  }
  return word;
}

// A text of at most 8 bytes in small letters made ready for EqualsFoldedAt:
// its bytes as a number (Word), the 0x20 bit in the place of each of its
// letters, and a mask of its size.
struct TFoldedText {
  std::string_view lower;
  std::uint64_t word = 0;
  std::uint64_t letterBits = 0;
  std::uint64_t sizeMask = 0;
};

constexpr TFoldedText Folded(std::string_view lower) {
  TFoldedText t{.lower = lower, .word = Word(lower)};
  for (std::size_t i = 0; i < lower.size() && i < 8; ++i) {
    if (lower[i] >= 'a' && lower[i] <= 'z') t.letterBits |= std::uint64_t{0x20} << (8 * i);
    t.sizeMask |= std::uint64_t{0xff} << (8 * i);
  }
  return t;
}

// The t.lower.size() bytes at `p`, where 8 bytes may be read, equal
// t.lower in any case: one load and one compare. A capital differs from
// its small letter in the 0x20 bit alone, so that with that bit set in the
// letters' places the bytes equal the text exactly when they hold its
// letters, in either case, and its other bytes as they are.
inline bool EqualsFoldedAt(const char* p, const TFoldedText& t) {
  if constexpr (std::endian::native != std::endian::little) {
    return EqualsFolded(std::string_view(p, t.lower.size()), t.lower);
  } else {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return ((x & t.sizeMask) | t.letterBits) == t.word;
  }
}

// The power field's name, in any case.
inline bool IsPowerName(std::string_view name) { return EqualsFolded(name, "tx_pwr"); }

// `text` without the blanks at either end.
inline std::string_view Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return {text.data() + b, e - b};  // within the text: no check of substr's
}

}  // namespace norvane::adiftext
