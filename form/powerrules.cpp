// The power fields' rules (see powerrules.h).
#include "powerrules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numberstart_p.h"

namespace norvane {

int ReadWholeNumber(std::string_view text) {
  auto [i, negative] = ReadNumberStart(text);
  if (i == text.size()) return 0;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t(std::numeric_limits<int>::max()) + 1) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(value);
}

std::int64_t RoundHalfEven(double value) {
  // Doubles at or beyond 2^63 (and NaN) have no 64-bit value; -2^63 has.
  constexpr double kLimit = 9223372036854775808.0;
  const double below = std::floor(value);
  const double fraction = value - below;
  double rounded = below + 1;
  if (fraction < 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) == 0)) rounded = below;
  if (!(rounded >= -kLimit && rounded < kLimit)) throw TInvalidOperation();
  return static_cast<std::int64_t>(rounded);
}

bool MayTypeIntoPower(std::string_view typed) {
  for (const char c : typed) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) return false;
  }
  return true;
}

std::string PowerText(std::int64_t value) { return std::to_string(value); }

std::string StepPower(std::string_view text, int delta) {
  return PowerText(std::clamp<std::int64_t>(std::int64_t(ReadWholeNumber(text)) + delta,
                                            std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max()));
}

}  // namespace norvane
