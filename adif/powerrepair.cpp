// The repair of a written TX_PWR value (powerrepair.h).

#include "powerrepair.h"

#include "adiftext_p.h"

namespace norvane {

namespace {

using adiftext::EqualsFolded;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten a unit stands for; false for a text that is no unit.
bool ReadUnit(std::string_view unit, int& exponent) {
  // Set first, so that an empty unit and the watt spellings can return without touching it.
  exponent = 0;
  if (unit.empty()) return true;
  for (const std::string_view watts : {"w", "watt", "watts"}) {
    if (EqualsFolded(unit, watts)) return true;
  }
  for (const std::string_view kilo : {"kilowatt", "kilowatts"}) {
    if (EqualsFolded(unit, kilo)) return exponent = 3, true;
  }
  for (const std::string_view milli : {"milliwatt", "milliwatts"}) {
    if (EqualsFolded(unit, milli)) return exponent = -3, true;
  }
  // Only here does the first letter's case count: "mW" and "mw" give -3, while "MW" falls through
  // to false.
  if (unit.size() == 2 && (unit[1] == 'w' || unit[1] == 'W')) {
    if (unit[0] == 'k' || unit[0] == 'K') return exponent = 3, true;
    if (unit[0] == 'm') return exponent = -3, true;
  }
  return false;
}

}  // namespace

TWrittenPower ReadWrittenPower(std::string_view data) {
  using TKind = TWrittenPower::TKind;
  const std::string_view text = adiftext::Trim(data);
  std::size_t i = 0;
  std::string_view whole;
  std::string_view fraction;
  char separator = 0;
  while (i < text.size() && IsDigit(text[i])) ++i;
  whole = text.substr(0, i);
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    separator = text[i];
    const std::size_t from = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fraction = text.substr(from, i - from);
  }
  // Text without a leading digit or point, such as "K" or "-5", stops here, as does a lone point.
  if (whole.empty() && fraction.empty()) return {};
  std::size_t unitFrom = i;
  while (unitFrom < text.size() && adiftext::IsBlank(text[unitFrom])) ++unitFrom;
  int exponent = 0;
  const std::string_view unit = text.substr(unitFrom);
  // Everything behind the number must be one unit, so "1TT" and "1.2.3" give no power.
  if (!ReadUnit(unit, exponent)) return {};
  // Equal sizes mean that Trim removed nothing. Such a value keeps its spelling, even "007", and
  // `number` stays empty.
  if (separator != ',' && unit.empty() && text.size() == data.size()) return {TKind::Number, {}};
  // A whole part of zeros, or none, cannot head a thousands group, so "0,500" goes on and becomes
  // "0.5".
  if (separator == ',' && fraction.size() == 3 && whole.find_first_not_of('0') != std::string_view::npos) {
    return {};  // "1,500": 1.5 or 1500
  }
  // The digits with the point moved by the unit's power of ten.
  std::string digits(whole);
  digits += fraction;
  // "1.5kW" has the digits "15" and the point at 1 + 3 = 4; the padding below makes them "1500".
  long point = static_cast<long>(whole.size()) + exponent;
  // "5mW" puts the point at 1 - 3 = -2. Three zeros in front give "0005" with the point at 1,
  // hence "0.005".
  while (point < 1) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  while (static_cast<long>(digits.size()) < point) digits += '0';
  // With 1 <= point <= digits.size() both cuts are in range. The views look into `digits`, which
  // must not change from here on.
  std::string_view w = std::string_view(digits).substr(0, static_cast<std::size_t>(point));
  std::string_view f = std::string_view(digits).substr(static_cast<std::size_t>(point));
  while (w.size() > 1 && w.front() == '0') w.remove_prefix(1);
  while (!f.empty() && f.back() == '0') f.remove_suffix(1);
  std::string number(w);
  if (!f.empty()) {
    number += '.';
    number += f;
  }
  return {TKind::Repaired, number};
}

}  // namespace norvane
