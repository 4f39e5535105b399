#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "linelist.h"

namespace norvane {

// What the window hands to the stamping: the three value texts exactly as
// the power fields show them (not parsed, trimmed or checked; any may be
// empty), and whether records that already carry a power field are skipped.
struct TPowerValues {
  std::string CW;
  std::string SSB;
  std::string DIGI;
  bool OnlyNew = false;
};

struct TApplyOutcome {
  std::int64_t RecordsSet = 0;  // record lines that received the field
  bool HeaderSeen = false;      // a header-end line was met
};

// Stamps one line at a time, in file order, keeping whether the header end
// has been met and how many records were set. Both the line list and the
// streaming run go through it, so the record rules live here only.
class TStamper {
 public:
  explicit TStamper(TPowerValues values) : values_(std::move(values)) {}

  // When `line` is a record line to stamp, appends the stamped line to `out`
  // and returns true. Otherwise leaves `out` alone and returns false: the
  // line stays as it is.
  bool Stamp(std::string_view line, std::string& out);

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  TPowerValues values_;
  TApplyOutcome outcome_;
  std::string cut_;
};

// Puts a TX_PWR field into every record line after the header end, in place.
TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values);

}  // namespace norvane
