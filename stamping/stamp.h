#pragma once

#include <cstdint>
#include <functional>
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
  // A record is every line from the one after the previous record's end (or
  // after the header end) through the line that ends in "<eor>", not only
  // that last line.
  bool WholeRecords = false;
};

struct TApplyOutcome {
  std::int64_t RecordsSet = 0;  // records that received the field
  bool HeaderSeen = false;      // a header-end line was met
  // Records spread over several lines: record-end lines ("<eor>" at the end)
  // after the header end whose record began on an earlier line, that is,
  // after the previous record end (or the header end) and any blank lines
  // came a non-blank line that does not end in "<eor>". Counted whether or
  // not WholeRecords is on.
  std::int64_t SpreadRecords = 0;
  // Records after the header end that were not stamped because a new field
  // could have damaged them: a field whose declared length runs past the
  // record's end (its "<eor>" is then data), an old power field that cannot
  // be taken out whole or whose cut would join text into a new tag, and,
  // for whole records, data whose end depends on an unknown break width
  // or a record too long to hold. Records skipped by OnlyNew are not
  // counted here.
  std::int64_t LeftAlone = 0;
  // A record begun after the last record end and cut short by the end of
  // the file (fields but no <EOR>); its bytes stay as they are.
  std::int64_t CutShort = 0;
  // Line rule only, for telling the user what it could not read: "<eoh>"
  // lines that share their line with other text, met before the header
  // end, and lines after the header end that hold more than one record.
  std::int64_t HeaderEndInLine = 0;
  std::int64_t MultiRecordLines = 0;
};

// Where a line stands, as the stamper sees it in file order.
enum class TLineKind {
  Outside,  // before or at the header end, or blank with no record begun
  Inner,    // a line of a record that has not ended yet
  End,      // the line that ends a record ("<eor>" at its end)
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

  // Whole records: tells where `line`, the next line of the file, stands.
  // Stamp calls it itself; with WholeRecords on, the caller calls it for
  // every line and gathers a record's lines until its End line.
  TLineKind Classify(std::string_view line);

  // Stamps one whole record, its lines in file order (the last one the End
  // line), in place. The old power fields are cut on whichever line they
  // stand; the new field goes before the last line's closing "<eor>". A
  // one-line record comes out exactly as Stamp makes it. Returns false and
  // leaves the lines alone when the record is not stamped.
  //
  // `breaks`, when given, holds how many bytes the line break behind each
  // line but the last took in the file (1 or 2): a field whose data runs
  // over a break is then read exactly. Without it, a break may have been
  // either, and a record whose reading depends on which is left alone.
  // `inData`, when given with `breaks`, gets which breaks lie inside the
  // data of a field, as BreaksInData tells; set only when the record is
  // stamped. (Taking out a power field moves no other field's end.)
  bool StampRecord(std::vector<std::string>& lines,
                   const std::vector<std::uint8_t>* breaks = nullptr,
                   std::vector<bool>* inData = nullptr);

  // A record whose lines before its end line hold more bytes than this is
  // left alone: a QSO record is a few hundred bytes, and the streaming run
  // need not hold more than this of a record that may never end.
  static constexpr std::size_t kMaxHeldRecord = std::size_t{16} << 20;
  static bool TooLongToHold(std::size_t earlierBytes) { return earlierBytes > kMaxHeldRecord; }

  // Ends a record that the caller did not hand to StampRecord because it
  // grew too long to hold: skipped when OnlyNew is on and `hasPower` (its
  // texts put together hold "tx_pwr"), and otherwise left alone.
  void EndTooLongRecord(bool hasPower) {
    if (!(values_.OnlyNew && hasPower)) ++outcome_.LeftAlone;
  }

  // Which of the line breaks between a record's lines lie inside the data
  // of a field, by the declared lengths of the record as it stands:
  // `inData[i]` for the break behind line i. `widths` as for StampRecord.
  static void BreaksInData(const std::vector<std::string>& lines,
                           const std::vector<std::uint8_t>& widths, std::vector<bool>& inData);

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  // Stamps the record-end line `line`. `earlier` holds the texts of the
  // record's earlier lines as they stand, `earlierCut` the same once their
  // old power fields are out; both empty for a one-line record.
  // Its fields are read from `from` on (the data of a field begun on an
  // earlier line may come first).
  bool StampLine(std::string_view line, TStampedLine& out, std::string_view earlier,
                 std::string_view earlierCut, std::size_t from);

  // Counts a record that is not stamped because a new field could damage
  // it; returns false, for the caller to return.
  bool LeaveAlone() {
    ++outcome_.LeftAlone;
    return false;
  }

  TPowerValues values_;
  TApplyOutcome outcome_;
  std::string field_;
  struct TCut {
    std::size_t from;
    std::size_t to;
  };
  // Takes every real power field out of line[from, end) into `out` (filled
  // only when `cuts` is not empty). `end` is the closing tag, or, with
  // `owed` given, the end of an earlier line of a record, where a field may
  // go on over the line break (`owed` gets how much of its data is still
  // to come). False when the line must be left alone.
  static bool CutPowerFields(std::string_view line, std::size_t from, std::size_t end,
                             std::size_t* owed, std::vector<TCut>& cuts,
                             std::vector<std::string_view>& kept, std::string& out);

  std::vector<TCut> cuts_;             // the old power fields of the line
  std::vector<std::string_view> kept_;  // its other fields
  std::string rest_;                    // the line without the old fields
  bool open_ = false;                   // a record has begun and not ended
  std::string joined_;                  // a record's texts, for its markers
  std::string earlier_;
  std::string earlierCut_;
  std::vector<std::string> cutLines_;
  std::string stamped_;
};

// Whole records, as a file's lines come one at a time, each with the line
// break read in front of it. A record's lines are held until its end line
// and stamped as one record; every line goes to `write` with the break to
// write in front of it, and CR LF follows the last one. Breaks are written
// as CR LF, except a break inside a field's data (a multi-line value):
// that one is part of the value, and is written as it was read, so that
// the value keeps its bytes and its declared length stays true. A record
// too long to hold goes on as it comes, with its breaks as read, and is
// left alone. Memory follows the longest record, not the file.
class TRecordWriter {
 public:
  using TWrite = std::function<void(std::string_view)>;

  TRecordWriter(TStamper& stamper, TWrite write) : stamper_(stamper), write_(std::move(write)) {}

  // `breakBefore`: "\r\n", "\n" or "\r"; anything for the first line.
  void Add(std::string_view line, std::string_view breakBefore);

  // Writes the lines of a record never ended, as lines of no record, and
  // the break behind the last line.
  void Finish();

 private:
  void Emit(std::string_view breakBefore, std::string_view line);
  void StampHeld();
  void NotePower(std::string_view line);
  void Clear();

  TStamper& stamper_;
  TWrite write_;
  bool any_ = false;                     // a line has been written
  std::vector<std::string> record_;      // the held lines of the record begun
  std::vector<std::string_view> breaks_;  // the break to write in front of each
  std::vector<std::uint8_t> widths_;
  std::vector<bool> inData_;
  std::size_t held_ = 0;
  bool tooLong_ = false;  // the record begun went on past kMaxHeldRecord
  bool power_ = false;    // and holds "tx_pwr", as far as written
  std::string tail_;      // the end of its text so far, for a marker over a line break
};

// Puts a TX_PWR field into every record after the header end, in place.
TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values);

}  // namespace norvane
