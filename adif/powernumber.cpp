// The power value rule (see powernumber.h).
#include "powernumber.h"

namespace norvane {

namespace {

TPowerReading Refused(TPowerFault fault) { return {.text = {}, .fault = fault}; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TPowerReading ReadPower(std::string_view typed, char separator) {
  while (!typed.empty() && IsBlank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && IsBlank(typed.back())) typed.remove_suffix(1);
  if (typed.empty()) return Refused(TPowerFault::Empty);

  std::string_view whole = typed;
  std::string_view decimals;
  bool point = false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (IsDigit(c)) continue;
    // Once a point is set, a second one fails this test and falls to the refusal below, so "1.2.3"
    // is no number. With ',' as separator, "1,5" splits into "1" and "5".
    if ((c == '.' || c == separator) && !point) {
      point = true;
      whole = typed.substr(0, i);
      decimals = typed.substr(i + 1);
      continue;
    }
    const bool comma = c == ',' && separator != ',';
    return Refused(comma ? TPowerFault::DecimalComma : TPowerFault::NotANumber);
  }
  if (whole.empty() && decimals.empty()) return Refused(TPowerFault::NotANumber);  // a lone point
  // The digits are counted as typed, trailing zeros included: "1.5000" is refused although its
  // value would fit.
  if (decimals.size() > static_cast<std::size_t>(kMaxPowerDecimals)) return Refused(TPowerFault::TooManyDecimals);

  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  if (whole.empty()) whole = "0";
  // Whole parts are compared by length first: no number type can overflow.
  const std::string_view max = "2147483647";
  // Text order equals numeric order only for digits of equal length without leading zeros, so the
  // zeros must be gone by now. "2147483648" has ten digits like the limit and compares greater.
  const bool overMax = whole.size() > max.size() || (whole.size() == max.size() && whole > max);
  const bool atMax = whole == max;
  bool anyDecimal = false;
  // At the limit itself a nonzero decimal decides: "2147483647.00" passes, "2147483647.01" is too
  // large.
  for (const char c : decimals) anyDecimal = anyDecimal || c != '0';
  if (overMax || (atMax && anyDecimal)) return Refused(TPowerFault::TooLarge);

  std::string text(whole);
  if (!decimals.empty()) text.append(1, '.').append(decimals);
  return {.text = std::move(text), .fault = TPowerFault::None};
}

}  // namespace norvane
