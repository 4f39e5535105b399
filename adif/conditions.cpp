// The conditions' texts and the check of a record against them
// (conditions.h).

#include "conditions.h"

#include <bit>
#include <cstring>

#include "adiftext_p.h"
#include "bands.h"

namespace norvane {

namespace {

using adiftext::Fold;
using adiftext::Trim;

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

[[maybe_unused]] std::uint32_t Number(std::string_view digits) {
  std::uint32_t n = 0;
  for (const char c : digits) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  return n;
}

// A day YYYYMMDD given as its century (YY), the years in it (YY), its month
// and its day: no divisions, since each comes apart from the digits. A
// leap year is one divisible by 4, not by 100 unless by 400: with the year
// as century * 100 + years, the years divisible by 4 and, when they are 0,
// the century too.
bool DayExists(std::uint32_t century, std::uint32_t years, std::uint32_t month, std::uint32_t day) {
  if ((century == 0 && years == 0) || month < 1 || month > 12 || day < 1) return false;
  static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = years % 4 == 0 && (years != 0 || century % 4 == 0);
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Calls the sink with each item of a comma-separated list, trimmed;
// empty items are skipped. Returns the number of items.
template <typename TSink>
std::size_t EachItem(std::string_view list, TSink&& sink) {
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = Trim(list.substr(0, comma));
    if (!item.empty()) {
      ++count;
      if (!sink(item)) return count;
    }
    if (comma == std::string_view::npos) return count;
    list.remove_prefix(comma + 1);
  }
}

bool SameCall(std::string_view written, const std::string& lower) {
  return adiftext::EqualsFolded(written, lower);
}

// Eight digits read at once as a day, YYYYMMDD: their number, or nothing
// when a byte is no digit or there is no such day.
std::optional<std::uint32_t> DayOfDigits(const char* p) {
  if constexpr (std::endian::native != std::endian::little) {
    if (!AllDigits({p, 8})) return std::nullopt;
    const std::uint32_t date = Number({p, 8});
    if (!DayExists(date / 1000000, date / 10000 % 100, date / 100 % 100, date % 100)) return std::nullopt;
    return date;
  } else {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    const std::uint64_t d = x - 0x3030303030303030ull;
    // Each byte from '0' to '9': no borrow, and below 10 once '0' is gone.
    if (((x & 0xf0f0f0f0f0f0f0f0ull) != 0x3030303030303030ull) ||
        (((d + 0x0606060606060606ull) & 0xf0f0f0f0f0f0f0f0ull) != 0)) {
      return std::nullopt;
    }
    // Pairs, then fours, then the eight: the first digit is the lowest byte.
    // The pairs are the century, the years, the month and the day.
    std::uint64_t v = (d * 10 + (d >> 8)) & 0x00ff00ff00ff00ffull;
    const auto pair = [v](int k) { return static_cast<std::uint32_t>(v >> (16 * k) & 0xff); };
    if (!DayExists(pair(0), pair(1), pair(2), pair(3))) return std::nullopt;
    v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffffull;
    v = (v * 10000 + (v >> 32)) & 0xffffffffull;
    return static_cast<std::uint32_t>(v);
  }
}

}  // namespace

std::optional<std::uint32_t> ReadQsoDate(std::string_view data) {
  const std::string_view text = data.size() == 8 ? data : Trim(data);
  if (text.size() != 8) return std::nullopt;
  return DayOfDigits(text.data());
}

TConditionReading ReadDateText(std::string_view text, std::uint32_t& date) {
  text = Trim(text);
  std::string digits;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
  } else {
    digits = std::string(text);
  }
  if (digits.size() != 8 || !AllDigits(digits)) return {TConditionFault::NotADate, {}};
  const auto day = ReadQsoDate(digits);
  if (!day) return {TConditionFault::NoSuchDay, {}};
  date = *day;
  return {};
}

TConditionReading CheckDateRange(std::uint32_t from, std::uint32_t to) {
  if (from != 0 && to != 0 && from > to) return {TConditionFault::EmptyRange, {}};
  return {};
}

TConditionReading ReadBandList(std::string_view list, std::uint64_t& bands) {
  TConditionReading reading;
  std::uint64_t mask = 0;
  const std::size_t count = EachItem(list, [&](std::string_view item) {
    const auto band = BandByName(item);
    if (!band) {
      reading = {TConditionFault::UnknownBand, std::string(item)};
      return false;
    }
    mask |= std::uint64_t{1} << *band;
    return true;
  });
  if (!reading.Ok()) return reading;
  if (count == 0) return {TConditionFault::EmptyList, {}};
  bands = mask;
  return {};
}

TConditionReading ReadStationList(std::string_view list, std::vector<std::string>& calls) {
  TConditionReading reading;
  std::vector<std::string> read;
  const std::size_t count = EachItem(list, [&](std::string_view item) {
    std::string lower;
    for (const char c : item) {
      const auto u = static_cast<unsigned char>(c);
      if (u <= 32 || u == '<' || u == '>' || u >= 127) {
        reading = {TConditionFault::BadCall, std::string(item)};
        return false;
      }
      lower += Fold(c);
    }
    read.push_back(std::move(lower));
    return true;
  });
  if (!reading.Ok()) return reading;
  if (count == 0) return {TConditionFault::EmptyList, {}};
  calls = std::move(read);
  return {};
}

TOutsideWhy CheckConditions(const TRecordRules& rules, const TConditionFields& fields) {
  if (rules.From != 0 || rules.To != 0) {
    if (fields.date.empty()) return TOutsideWhy::NoDate;
    const auto day = ReadQsoDate(fields.date);
    if (!day) return TOutsideWhy::BadDate;
    if (rules.From != 0 && *day < rules.From) return TOutsideWhy::BeforeFrom;
    if (rules.To != 0 && *day > rules.To) return TOutsideWhy::AfterTo;
  }
  if (rules.Bands != 0) {
    std::optional<int> band;
    if (!fields.band.empty()) {
      band = BandByName(fields.band);
    } else if (!fields.freq.empty()) {
      band = BandOfFrequency(fields.freq);
    } else {
      return TOutsideWhy::NoBand;
    }
    if (!band) return TOutsideWhy::BadBand;
    if ((rules.Bands >> *band & 1) == 0) return TOutsideWhy::OtherBand;
  }
  if (!rules.Stations.empty()) {
    if (fields.station.empty() && fields.op.empty()) return TOutsideWhy::NoStation;
    for (const std::string& call : rules.Stations) {
      if (SameCall(Trim(fields.station), call) || SameCall(Trim(fields.op), call)) return TOutsideWhy::None;
    }
    return TOutsideWhy::OtherStation;
  }
  return TOutsideWhy::None;
}

}  // namespace norvane
