// The ADIF-records mode's streaming reader (TAdifRecordWriter,
// ApplyAdifRecords): a log read by ADIF's tags, in chunks; the rules of one
// record are those of recordedit.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "powervalues.h"
#include "stamp.h"  // TStamper::kMaxHeldRecord

namespace norvane {

// The ADIF-records mode: a log read as ADIF defines it, by its tags, and
// not by its lines.
//
// - The header is everything through the first <EOH> that comes before the
//   first <EOR>, wherever it stands; without such an <EOH> the first record
//   begins at the first byte.
// - A record is what follows the header (or the previous record's <EOR>)
//   through the next <EOR>, wherever line breaks fall. A record without a
//   field is no QSO and stays as it is; so do the bytes after the last <EOR>.
// - A stamped record loses every TX_PWR field, each with the blanks behind
//   it up to the line break (and a line left holding only blanks goes with
//   its break), and gains "<TX_PWR:N>value " directly before its <EOR>. The
//   value follows the record's first MODE field (CW, SSB/USB/LSB, any
//   other); the name is written "tx_pwr" when the first CALL tag is written
//   "<call".
// - OnlyNew skips a record that has a TX_PWR field with a value (counted in
//   SkippedOld). A TX_PWR field whose data is empty or only blanks gives
//   no power: the record is stamped as if it had none, the field replaced.
// - Left alone, and counted in LeftAlone: a record with "<eor>" inside the
//   data of a field (its declared length is almost surely wrong; a power
//   field holding exactly the value being written does not count, so that
//   a value text with "<eor>" in it stays stable over runs), a record
//   whose other fields would read differently once the old fields are out,
//   and a record over TStamper::kMaxHeldRecord bytes, the index of its
//   fields past TStamper::kFreeIndex counted in (unless OnlyNew skips it
//   for a TX_PWR field with a value met in it).
// - Every other byte passes through unchanged; line breaks are never
//   rewritten.
//
// Outcome: RecordsSet, LeftAlone, SkippedOld as above; HeaderSeen when the file is an
// ADIF log the run may rewrite (an <EOH> before the first <EOR>, or at least
// one <EOR>); CutShort 1 when the bytes after the last <EOR> (or after the
// header) hold a field, that is, a record cut short by the end of the file
// (0 when HeaderSeen is false); Groups, the records by group with the first
// few named (recordedit.h: the rules of the values, TRecordRules, decide
// which records are stamped, and how). The other fields stay 0. The
// AdifRecords flag of the values is not read here: the caller chose this
// mode.
//
// Bytes may come in chunks of any size; the output is the same as for one
// whole buffer. Memory: one record at most, and no more than
// kMaxHeldRecord of it and the index of its fields together; a record that lies
// within one chunk is read out of it, without a copy. The wait for the
// first <EOH> or <EOR> is bounded alike.
class TAdifRecordWriter {
 public:
  using TWrite = std::function<void(std::string_view)>;

  TAdifRecordWriter(TPowerValues values, TWrite write);
  ~TAdifRecordWriter();
  TAdifRecordWriter(const TAdifRecordWriter&) = delete;
  TAdifRecordWriter& operator=(const TAdifRecordWriter&) = delete;

  // The next bytes of the file.
  void Add(std::string_view bytes);
  // The end of the file: writes whatever is still held.
  void Finish();
  // Complete after Finish.
  const TApplyOutcome& Outcome() const;

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The same over a whole buffer, appending to `out`.
TApplyOutcome ApplyAdifRecords(std::string_view bytes, const TPowerValues& values, std::string& out);

}  // namespace norvane
