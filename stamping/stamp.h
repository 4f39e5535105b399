#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A stamped line, as pieces: the line up to its closing "<eor>" (without
// its old power fields, if any), the new field, which goes directly before
// the closing "<eor>", and the rest. The views stay valid until the next
// call and while the line does.
struct TStampedLine {
  std::string_view before;  // up to the closing tag: a piece of the line, or a copy without the old fields
  std::string_view field;   // the new field
  std::string_view after;   // the closing tag and what follows it
  std::size_t size() const { return before.size() + field.size() + after.size(); }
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
  struct TCut {
    std::size_t from;
    std::size_t to;
  };
  std::vector<TCut> cuts_;             // the old power fields of the line
  std::vector<std::string_view> kept_;  // its other fields
  std::string rest_;                    // the line without the old fields
};

// Puts a TX_PWR field into every record line after the header end, in place.
TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values);

}  // namespace norvane
