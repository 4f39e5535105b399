// The power fields' rules (see powerrules.h).
#include "powerrules.h"

#include <algorithm>

namespace norvane {

namespace {

// Works out what a power field's text means and what may become of it: typing, a step, a paste or
// a saved value. Reading goes one way: WithPoint turns the user's separator into a point, then
// ReadPower, given the comma as its second separator, judges the result. PowerTypingAt cuts the
// selection out of the UTF-16 text and hands the rest to PowerTyping in UTF-8. StepPower and
// ReadSavedPower work on decimal digits and pass through no binary fraction. The step button's
// hold is the one state kept here, from Press through Tick to Release.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// UTF-16 as UTF-8; a lone surrogate as U+FFFD.
std::string Utf8Of(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the index moves on so that
      // the low half is not read again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    } else {
      out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
              char(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

}  // namespace

char SeparatorChar(std::string_view decimalPoint) {
  // WithPoint replaces single bytes, so a separator of several UTF-8 bytes, or an empty one,
  // cannot be used and falls back to the point.
  if (decimalPoint.size() == 1 && static_cast<unsigned char>(decimalPoint[0]) < 0x80) {
    return decimalPoint[0];
  }
  return '.';
}

namespace {

// The text with the user's separator, where that is another character than
// the point and the comma, as a point.
std::string WithPoint(std::string_view text, std::string_view decimalPoint) {
  std::string plain(text);
  const char separator = SeparatorChar(decimalPoint);
  // A comma stays because ReadPower is told to take it as well. With the separator "'" the text
  // "1'5" becomes "1.5".
  if (separator != '.' && separator != ',') std::replace(plain.begin(), plain.end(), separator, '.');
  return plain;
}

}  // namespace

TPowerReading ReadPowerField(std::string_view text, std::string_view decimalPoint) {
  return ReadPower(WithPoint(text, decimalPoint), ',');
}

std::optional<std::string> PowerTyping(std::string_view kept, std::string_view typed,
                                       std::string_view decimalPoint) {
  // Gives the number of bytes the decimal sign at the front of `rest` takes, 0 when there is none.
  // `rest` must not be empty. Unlike SeparatorChar, this knows a separator of several bytes and
  // takes it whole.
  const auto isPoint = [decimalPoint](std::string_view rest) {
    if (rest.front() == '.' || rest.front() == ',') return std::size_t{1};
    if (!decimalPoint.empty() && rest.substr(0, decimalPoint.size()) == decimalPoint) {
      return decimalPoint.size();
    }
    return std::size_t{0};
  };
  int points = 0;
  for (std::string_view rest = kept; !rest.empty();) {
    const std::size_t point = isPoint(rest);
    points += point > 0;
    // Bytes that are no decimal sign are passed one at a time; the minimum of 1 keeps the loop
    // moving.
    rest.remove_prefix(std::max<std::size_t>(point, 1));
  }
  std::string put;
  for (std::string_view rest = typed; !rest.empty();) {
    if (IsDigit(rest.front())) {
      put.push_back(rest.front());
      rest.remove_prefix(1);
      continue;
    }
    const std::size_t point = isPoint(rest);
    // The count goes on from the points in `kept`: "," typed into "1.5" is the second and is
    // refused, while ".5" typed behind "12" goes in. One refused character refuses the whole text.
    if (point == 0 || ++points > 1) return std::nullopt;
    put.push_back('.');
    rest.remove_prefix(point);
  }
  return put;
}

bool CountsAsTyping(std::u16string_view typed) {
  return !typed.empty() && typed.front() >= 0x20 && typed.front() != 0x7F;
}

std::optional<std::u16string> PowerTypingAt(std::u16string_view text, std::size_t from, std::size_t to,
                                            std::u16string_view typed, std::string_view decimalPoint) {
  if (from > to) std::swap(from, to);
  // Places past the end are pulled back so that neither substr throws: in a text of 3, from 5 to 2
  // is first swapped to 2 and 5, then becomes 2 and 3.
  to = std::min(to, text.size());
  std::u16string kept(text.substr(0, std::min(from, to)));
  kept += text.substr(to);
  const std::optional<std::string> put = PowerTyping(Utf8Of(kept), Utf8Of(typed), decimalPoint);
  if (!put) return std::nullopt;
  return std::u16string(put->begin(), put->end());  // digits and points only
}

TStepRepeat::TStep TStepRepeat::Press(int delta) {
  delta_ = delta;
  on_ = true;
  return {.delta = delta, .nextMs = kFirstStepRepeatMs};
}

TStepRepeat::TStep TStepRepeat::Tick() {
  // A tick that still arrives after Release finds no delta and answers with interval 0, which
  // stops the timer.
  if (delta_ == 0) return {};
  // Off the pressed half the timer runs on without stepping, so stepping resumes when the pointer
  // comes back.
  return {.delta = on_ ? delta_ : 0, .nextMs = kStepRepeatMs};
}

std::string PowerText(std::int64_t value) { return std::to_string(value); }

std::size_t KeepOneLine(std::u16string& text, std::size_t cursor) {
  const std::size_t first = text.find_first_of(u"\r\n");
  if (first == std::u16string::npos) return cursor;
  const std::size_t last = text.find_last_of(u"\r\n");
  // Goes up to the cursor or past the last break, whichever is later. "2\n3" pasted into "15"
  // behind the 1 gives "12\n35" with the cursor at 4; places 2 and 3 go, leaving "125" and the
  // cursor at 2.
  text.erase(first, std::max(cursor, last + 1) - first);
  return first;
}

std::string StepPower(std::string_view text, int delta, std::string_view decimalPoint) {
  const TPowerReading reading = ReadPowerField(text, decimalPoint);
  const std::string value = reading.Ok() ? reading.text : "0";
  const std::size_t point = value.find('.');
  const std::string_view whole = std::string_view(value).substr(0, point);
  // The decimals keep their point, so they can be put back behind the new whole part unchanged.
  const std::string decimals = point == std::string::npos ? "" : value.substr(point);
  std::int64_t stepped = 0;
  for (const char c : whole) stepped = stepped * 10 + (c - '0');
  stepped += delta;
  // A step below zero loses its decimals too: "1.5" down is "0.5", and down again is "0".
  if (stepped < 0) return "0";
  if (stepped >= kMaxPowerWatts) {
    // The largest value has no decimals but zeros; past it the step stops.
    const std::string kept = PowerText(std::min(stepped, kMaxPowerWatts)) + decimals;
    // ReadPower decides whether the decimals may stand behind the largest value; if not, they are
    // dropped.
    return ReadPower(kept).Ok() ? kept : PowerText(kMaxPowerWatts);
  }
  return PowerText(stepped) + decimals;
}

TPowerReading ReadSavedPower(std::string_view given, std::string_view decimalPoint) {
  const std::string plain = WithPoint(given, decimalPoint);
  std::string_view saved = plain;
  TPowerReading reading = ReadPower(saved, ',');
  if (reading.fault != TPowerFault::TooManyDecimals) return reading;

  // Only digits and one point are left: round them as decimal digits, so
  // that no binary fraction moves a half.
  while (!saved.empty() && (saved.front() == ' ' || saved.front() == '\t')) saved.remove_prefix(1);
  while (!saved.empty() && (saved.back() == ' ' || saved.back() == '\t')) saved.remove_suffix(1);
  // TooManyDecimals means a point with more than kMaxPowerDecimals digits behind it, so this scan
  // stops at the point and `dropped` below is not empty.
  std::size_t point = 0;
  while (IsDigit(saved[point])) ++point;
  const std::string_view dropped = saved.substr(point + 1 + kMaxPowerDecimals);
  // A zero in front takes a carry out of the whole part ("9.9995" is "10").
  std::string digits(1, '0');
  // "1.23456" gives the digits "01234" and drops "56", which is over half, so the last digit goes
  // up and the value is "1.235".
  digits.append(saved.substr(0, point)).append(saved.substr(point + 1, kMaxPowerDecimals));
  const bool overHalf =
      dropped.front() > '5' ||
      (dropped.front() == '5' && dropped.find_first_not_of('0', 1) != std::string_view::npos);
  const bool half = dropped.front() == '5' && !overHalf;
  // An exact half goes up only from an odd digit: "2.0015" becomes "2.002", while "2.0005" stays
  // at "2".
  const bool odd = (digits.back() - '0') % 2 == 1;
  if (overHalf || (half && odd)) {
    // Nines turn to zeros until a lower digit takes the carry: "09999" becomes "10000". The zero
    // in front guarantees that such a digit exists.
    std::size_t i = digits.size();
    while (digits[i - 1] == '9') digits[--i] = '0';
    ++digits[i - 1];
  }
  const std::size_t wholeSize = digits.size() - kMaxPowerDecimals;
  std::string_view decimals = std::string_view(digits).substr(wholeSize);
  while (!decimals.empty() && decimals.back() == '0') decimals.remove_suffix(1);
  std::string rounded = digits.substr(0, wholeSize);
  if (!decimals.empty()) rounded.append(1, '.').append(decimals);
  // Read again because the carry may have made a whole part that ReadPower has not judged yet.
  return ReadPower(rounded);
}

}  // namespace norvane
