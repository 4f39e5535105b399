// What a stamping run is given and what it reports: the power values from
// the window and the counts of a run. Plain data, shared by both ways of
// reading a log (TStamper, TAdifRecordWriter); no rule lives here.
#pragma once

#include <cstdint>
#include <string>

#include "recordrules.h"

namespace norvane {

// What the window hands to the stamping: the three value texts exactly as
// the power fields show them (not parsed, trimmed or checked; any may be
// empty), and whether records that already carry a power field are skipped.
struct TPowerValues {
  std::string CW;
  std::string SSB;
  std::string DIGI;
  bool OnlyNew = false;
  // Read the log by ADIF's tags (TAdifRecordWriter) instead of by the line
  // rule of TStamper.
  bool AdifRecords = false;
  // Which records are stamped and how, beyond the values (ADIF's tags only).
  TRecordRules Rules = {};
};

struct TApplyOutcome {
  std::int64_t RecordsSet = 0;  // records that received the field
  bool HeaderSeen = false;      // a header-end line was met
  // Records spread over several lines: record-end lines ("<eor>" at the end)
  // after the header end whose record began on an earlier line, that is,
  // after the previous record end (or the header end) and any blank lines
  // came a non-blank line that does not end in "<eor>".
  std::int64_t SpreadRecords = 0;
  // Records after the header end that were not stamped because a new field
  // could have damaged them: a field whose declared length runs past the
  // record's end (its "<eor>" is then data), an old power field whose cut
  // would join text into a new tag or a record end. Records skipped by
  // OnlyNew are not counted here.
  std::int64_t LeftAlone = 0;
  // A record begun after the last record end and cut short by the end of
  // the file (fields but no <EOR>); its bytes stay as they are.
  std::int64_t CutShort = 0;
  // Line rule only, for telling the user what it could not read: "<eoh>"
  // tags that share their line with other text, met before the header end,
  // and record lines after the header end that hold more than one record
  // (only the last one of each is stamped).
  std::int64_t HeaderEndInLine = 0;
  std::int64_t MultiRecordLines = 0;
  // Records skipped under OnlyNew because they already carry a power field.
  std::int64_t SkippedOld = 0;
  // Some byte of the new log differs from the log as read: a record whose
  // field was set otherwise than it stood (the rules set it), or a line
  // break written anew (the run sets it). A run that changes nothing has
  // nothing to write.
  bool Changed = false;
  // The records by group, and (ADIF's tags only) the first few of each.
  // The line rule counts only the stamped ones by their value's group and
  // those OnlyNew kept.
  TRuleCounts Groups = {};
};

}  // namespace norvane
