// The stamping of an ADIF log by its lines (TStamper, ApplyTxPwr): the main
// header of adif/, bytes of ADIF in and out, no operating system.
//
// The parts of adif/, and how bytes flow through them:
//   powervalues.h   what a run is given (TPowerValues) and reports (TApplyOutcome)
//   bytescan_p.h    the byte search: marks of line breaks, "<" and "_" per 64
//                   bytes, and the one cursor over them (TMarkCursor)
//   adiftag_p.h     the one reading of a tag; adiflexer.h reads chunks by it
//   linelist.h      lines in (TLineReader, with each line's marks) and out
//                   (TLineBreakRule, SplitLines, JoinLines)
//   stamp.h         the line rule: line and marks in, stamped line out
//   adifrecords.h   the ADIF-records mode: chunks in, records found
//                   (recordscan_p.h at once, the lexer otherwise), each one
//                   edited by recordedit.h, bytes out
//   newfield_p.h    the new field's bytes, for both rules
//   recordrules.h   the rules a run may add by ADIF's tags (TRecordRules) and
//                   its counts by group; phonemodes.h, bands.h,
//                   conditions.h, powerrepair.h are those rules
// By lines: file -> TLineReader (+ marks) -> TStamper -> TLineBreakRule -> file.
// By tags:  file -> TAdifRecordWriter -> TRecordEditor per record -> file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linelist.h"
#include "powervalues.h"

namespace norvane {

class TNewFields;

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

// The line rule: stamps one line at a time, in file order, keeping whether
// the header end has been met and how many records were set. Both the line
// list and the streaming run go through it, so the rules live here only.
//
// A record line is a line after the header end (a line holding "<eoh>" and
// blanks only) whose text ends in "<eor>". On a line that holds several
// records, the text behind its last inner "<eor>" tag is the record. The
// record loses its TX_PWR fields (each with the blanks behind it) and
// gains "<TX_PWR:N>value " before the closing "<eor>"; every other byte
// stays. A record a new field could damage is left alone and counted.
//
// Each line is read once, from the marks of its "<" and "_" bytes: the
// markers, the field walk by declared lengths, and how ADIF's tag lexer
// (TAdifLexer) would read it, all in that one walk.
class TStamper {
 public:
  explicit TStamper(TPowerValues values);
  ~TStamper();
  TStamper(TStamper&&) noexcept;
  TStamper& operator=(TStamper&&) noexcept;

  // When `line` is a record line to stamp, appends the stamped line to `out`
  // and returns true. Otherwise leaves `out` alone and returns false: the
  // line stays as it is.
  bool Stamp(std::string_view line, std::string& out);

  // The same, handing the stamped line out as pieces, without copying it.
  bool Stamp(std::string_view line, TStampedLine& out);
  // The same, with the marks of the line's "<" and "_" bytes as
  // TLineReader::Marks() gives them, so that the line is not searched again.
  bool Stamp(std::string_view line, TLineMarks marks, TStampedLine& out);

  // How ADIF's tag lexer reads the line last given to Stamp, as it was
  // given (Read) and as it is written (Written: stamped, or as it was),
  // when the lexer starts it outside any tag and data: how many bytes of
  // a field's data are still owed at its end. Nothing when the stamping's
  // reading cannot tell (a tag over TAdifLexer::kMaxTag bytes, which the
  // lexer takes for text): then the lexer must read the bytes itself.
  // Asked for after Stamp, while the line given is still there.
  std::optional<std::uint64_t> OwedAfterRead();
  std::optional<std::uint64_t> OwedAfterWritten();

  // A record whose bytes before its end run past this is left alone by the
  // reader that holds a record (TAdifRecordWriter): a QSO record is a few hundred bytes, and a
  // streaming run need not hold more than this of a record that may never
  // end. The index of a record's or a line's fields counts against it with
  // the bytes: a line whose fields do not fit beside it is left alone (and
  // counted) as a longer one is.
  static constexpr std::size_t kMaxHeldRecord = std::size_t{16} << 20;
  // The first bytes of that index, enough for ordinary fields, come on top
  // of kMaxHeldRecord: a record of ordinary fields is held up to the limit.
  static constexpr std::size_t kFreeIndex = std::size_t{1} << 20;

  // A line over kMaxHeldRecord bytes, which the streaming run does not hold
  // whole: it stays as it is, given here piece by piece, then LongEnd().
  // One that ends a record after the header end is counted as left alone
  // (OnlyNew included: its fields are not read).
  void LongPiece(std::string_view piece);
  void LongEnd();

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  // Where a line stands, in file order.
  enum class TLineKind {
    Outside,  // before or at the header end, or blank with no record begun
    Inner,    // a line of a record that has not ended yet
    End,      // the line that ends a record ("<eor>" at its end)
  };
  TLineKind Classify(std::string_view line);

  // Counts a record that is not stamped because a new field could damage
  // it; returns false, for the caller to return.
  bool LeaveAlone() {
    ++outcome_.LeftAlone;
    return false;
  }

  bool StampRead(std::string_view line, TStampedLine& out);
  struct TReading;  // what one walk over a line found
  // The reading of the line given, walked on first need.
  const TReading& Walk();

  // Takes every real power field out of line[from, end) into rest_ (filled
  // only when cuts_ is not empty). `end` is the closing tag. False when the
  // line must be left alone.
  bool CutPowerFields(std::string_view line, std::size_t from, std::size_t end);

  TPowerValues values_;
  TApplyOutcome outcome_;
  std::unique_ptr<TNewFields> newFields_;  // the new field of each kind
  struct TCut {
    std::size_t from;
    std::size_t to;
  };
  std::vector<TCut> cuts_;             // the old power fields of the line
  std::vector<std::string_view> kept_;  // its other fields
  std::string rest_;                    // the line without the old fields
  std::vector<std::uint64_t> marks_;    // of a line given without its marks, or of rest_
  std::unique_ptr<TReading> line_;      // the line last given
  std::unique_ptr<TReading> cut_;       // rest_
  std::string_view given_;              // the line last given
  TLineMarks givenMarks_;
  bool ownMarks_ = false;               // its marks are to be found here
  bool walked_ = false;                 // line_ holds its reading
  bool stamped_ = false;                // the line last given was stamped
  bool cutRead_ = false;                // and cut_ holds the reading of its rest_
  bool open_ = false;                   // a record has begun and not ended
  std::string longTail_;                // the last non-blank bytes of a long line, up to 5
  std::size_t longSize_ = 0;            // bytes of it from its first to its last non-blank one
  std::size_t longBlanks_ = 0;          // blanks behind its last non-blank byte so far
};

// Puts a TX_PWR field into every record after the header end, in place.
TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values);

}  // namespace norvane
