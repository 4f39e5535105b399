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

// A stamped line, as pieces: the parts of the original line around the old
// field (if any) and the new field, which goes directly before the closing
// "<eor>". The views stay valid until the next call and while the line does.
struct TStampedLine {
  std::string_view before;   // up to the old field, or up to the closing tag
  std::string_view between;  // from behind the old field up to the closing tag
  std::string_view field;    // the new field
  std::string_view after;    // the closing tag and what follows it
  std::size_t size() const { return before.size() + between.size() + field.size() + after.size(); }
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

  // The same, handing the stamped line out as pieces, without copying it.
  bool Stamp(std::string_view line, TStampedLine& out);

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  TPowerValues values_;
  TApplyOutcome outcome_;
  std::string field_;
};

// Puts a TX_PWR field into every record line after the header end, in place.
TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values);

}  // namespace norvane
