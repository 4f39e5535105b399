// The start of a number as the settings file and the power fields read it:
// blanks (spaces only) in front, then one optional sign. For form/'s own
// number readers; no part of its public surface.
#pragma once

#include <cstddef>
#include <string_view>

namespace norvane {

struct TNumberStart {
  std::size_t digits = 0;  // where what follows the sign begins
  bool negative = false;
};

inline TNumberStart ReadNumberStart(std::string_view text) {
  TNumberStart start;
  std::size_t& i = start.digits;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    start.negative = text[i] == '-';
    ++i;
  }
  return start;
}

}  // namespace norvane
