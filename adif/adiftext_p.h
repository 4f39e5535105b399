// The small text rules both ways of reading a log share: letters folded to
// small ones (ASCII only: names and markers are ASCII), line breaks, blanks.
#pragma once

#include <cstddef>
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

// The power field's name, in any case.
inline bool IsPowerName(std::string_view name) { return EqualsFolded(name, "tx_pwr"); }

// `text` without the blanks at either end.
inline std::string_view Trim(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

}  // namespace norvane::adiftext
