#pragma once

// The conditions a QSO record must meet to be stamped: the reading of
// their texts as the user types them (dates, band and station lists), and
// the check of one record's fields against them. Bytes only, no locale;
// the front ends word the faults.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recordrules.h"

namespace norvane {

// Why a condition's text is refused.
enum class TConditionFault {
  None,
  NotADate,     // neither YYYY-MM-DD nor YYYYMMDD
  NoSuchDay,    // "2026-13-01", "2026-02-30"
  EmptyRange,   // the first day after the last
  UnknownBand,  // `item` is no ADIF band name
  EmptyList,    // no item at all
  BadCall,      // `item` holds a blank, "<" or a byte that no call holds
};

struct TConditionReading {
  TConditionFault fault = TConditionFault::None;
  std::string item;  // the item refused, for UnknownBand and BadCall
  bool Ok() const { return fault == TConditionFault::None; }
};

// A day typed "2026-06-20" or "20260620", blanks around it allowed, into
// `date` as the number 20260620.
TConditionReading ReadDateText(std::string_view text, std::uint32_t& date);

// From and To (0: open) make a range with at least one day in it.
TConditionReading CheckDateRange(std::uint32_t from, std::uint32_t to);

// A list of ADIF band names, "20m,6m,70cm" (any case, blanks around the
// names, empty items skipped), into the bit mask of bands.h.
TConditionReading ReadBandList(std::string_view list, std::uint64_t& bands);

// A list of calls, "DL1ABC, dl0xyz/p", into small letters.
TConditionReading ReadStationList(std::string_view list, std::vector<std::string>& calls);

// A QSO_DATE field's data as a day (YYYYMMDD, eight digits of a day that
// exists, blanks around allowed); nothing otherwise.
std::optional<std::uint32_t> ReadQsoDate(std::string_view data);

// The fields of one record the conditions read, each without the blanks
// around it: empty for a field the record lacks, or holds only blanks.
struct TConditionFields {
  std::string_view date{};
  std::string_view band{};
  std::string_view freq{};
  std::string_view station{};
  std::string_view op{};
};

// None when the record is inside every condition of `rules`; otherwise
// the first condition it is outside of, in the order dates, band,
// station. A record is placed by BAND when it has one (a BAND that is no
// band name puts it outside), else by FREQ on the band table.
TOutsideWhy CheckConditions(const TRecordRules& rules, const TConditionFields& fields);

}  // namespace norvane
