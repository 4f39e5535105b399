// A transmitter power as ADIF writes it: a Number of watts, at least 0, with
// no sign, unit or exponent. The one rule every front end and the settings
// file read a power value by; it knows no widget and no locale of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

inline constexpr std::int64_t kMaxPowerWatts = 2147483647;
inline constexpr int kMaxPowerDecimals = 3;

// Three power values, one per mode group.
struct TPowers {
  int CW = 0;
  int SSB = 0;
  int DIGI = 0;
};

// The classic QRP powers: the values the window starts with, and the
// command line's when no power is given.
inline constexpr TPowers kClassicQrp{.CW = 5, .SSB = 10, .DIGI = 5};

// Why a text is no power value.
enum class TPowerFault {
  None,
  Empty,            // nothing but blanks
  NotANumber,       // a sign, a unit, an exponent, letters, two points...
  DecimalComma,     // a comma where only the point is taken ("0,5")
  TooManyDecimals,  // more than kMaxPowerDecimals digits after the point
  TooLarge,         // more than kMaxPowerWatts
};

struct TPowerReading {
  std::string text;  // the canonical text, when there is no fault
  TPowerFault fault = TPowerFault::None;
  bool Ok() const { return fault == TPowerFault::None; }
};

// Reads a typed power: digits with at most one decimal point, blanks around
// them ignored. `separator` is the other character taken for the point
// (the user's decimal separator in a window); '.' takes only the point.
// The canonical text is the value as the user gave it, with a point:
// leading zeros of the whole part go ("05" is "5"), an empty whole part
// becomes "0" (".5" is "0.5"), a point with no decimals goes ("5." is "5"),
// and the decimals stay as typed ("100.0" stays "100.0").
TPowerReading ReadPower(std::string_view typed, char separator = '.');

}  // namespace norvane
