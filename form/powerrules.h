// The power fields' rules without a toolkit: how a field's text reads as a
// whole number, how a loaded number is rounded, and where a step stops.
// The widget that shows the field is the view's (qt/powerfield.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvane {

// The text read as a whole number: blanks in front, one optional sign and
// decimal digits, within the 32-bit range. Anything else reads as 0.
int ReadWholeNumber(std::string_view text);

// A number with no whole-number value, such as one too large to round to a
// 64-bit whole number: "Invalid floating point operation".
class TInvalidOperation : public std::runtime_error {
 public:
  TInvalidOperation() : std::runtime_error("Invalid floating point operation") {}
};

// `value` rounded to a whole number, halves to the even neighbour. Throws
// TInvalidOperation when that is beyond the 64-bit range (or `value` is not
// a finite number).
std::int64_t RoundHalfEven(double value);

// The text a field shows for `value`: in full, in plain decimal.
std::string PowerText(std::int64_t value);

// Typing into a power field takes digits, "+" and "-" only: true when
// every character of the typed text (UTF-8) is one of them. Pasted text is
// not held to this.
bool MayTypeIntoPower(std::string_view typed);

// The text after one step of `delta` from `text` read as a whole number. A
// step stops at the largest and smallest number that reads (the 32-bit
// range): one past them would show a number that reads back as 0. There
// are no other bounds.
std::string StepPower(std::string_view text, int delta);

}  // namespace norvane
