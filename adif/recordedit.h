// The edit of one ADIF record, as the ADIF-records mode makes it: the bytes
// of one whole record in, the record as it is to be written out, and what
// became of it. It does not find records in a stream, nor hold bytes across
// chunks: that is TAdifRecordWriter's.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonemodes.h"
#include "powervalues.h"

namespace norvane {

class TNewFields;

// A field of a record, by its place in the record's bytes.
struct TRecordField {
  std::size_t tag = 0;   // its "<"
  std::size_t data = 0;  // its data
  std::size_t end = 0;   // the end of its data
  std::size_t nameSize = 0;
  bool eorInData = false;  // its data holds "<eor>" in any case (only when TRecordIndex::eorKnown)
};

// What a reader of the record found in it, in order, so that the edit
// need not read it again.
struct TRecordIndex {
  std::vector<TRecordField> fields;
  bool power = false;     // a power field among them
  bool eorKnown = false;  // the fields' eorInData are set; otherwise their data is searched
  bool eorInSome = false;  // with eorKnown: some field's eorInData is set
  // Some field's data may hold "<eor>": each field is to be looked at.
  bool MayHoldEor() const { return !eorKnown || eorInSome; }
  void Clear() {
    fields.clear();
    power = eorKnown = eorInSome = false;
  }
};

// What became of a record.
enum class TRecordFate {
  Kept,       // no field, or OnlyNew and a power field with a value: written as it was, not counted
  Stamped,    // written with the new field (RecordsSet)
  LeftAlone,  // a new field could damage it: written as it was (LeftAlone)
  Outside,    // outside the rules' conditions: written as it was
  Repaired,   // not stamped, its written power fields repaired (the rules' Repair)
};

// The edited record, as pieces: put together in order, they are the bytes
// to write. The views stay valid until the next edit and while the record
// does.
struct TEditedRecord {
  TRecordFate fate = TRecordFate::Kept;
  std::string_view before;  // up to the new field (the whole record when not stamped)
  std::string_view field;   // the new field, or empty
  std::string_view after;   // its <EOR>
};

// The rules of one record, with the values of a run (the contract of the
// ADIF-records mode is in adifrecords.h). Without rules (TRecordRules::Any
// false):
// - a record without a field, or with a power field under OnlyNew whose
//   data holds more than blanks, is kept (an empty power field, or one of
//   blanks only, is no power: the record is stamped, the field replaced);
// - one with "<eor>" in a field's data (but for a power field that holds
//   the very value written), or whose other fields would read differently
//   once its power fields are out, is left alone;
// - any other loses its power fields (each with the blanks behind it up to
//   the line break, and a line left holding only blanks with its break) and
//   gains the new field directly before its <EOR>.
// With rules, a record with fields is first checked against the
// conditions: outside them (a field they read missing or malformed
// included) it is written as it was (Outside). Inside, with Repair, each
// TX_PWR value is read (powerrepair.h): one that says no power counts the
// record as Unreadable, but for an empty one or one of blanks only, which is
// no power field at all, as without rules. Then the record is stamped as above, with the value
// of its mode's group (phonemodes.h, PhoneModes), unless the rules do not
// stamp or OnlyNew finds a power field with a value: then it is Kept, its repairable
// power fields rewritten as ADIF numbers (Repaired; a record a rewrite
// could damage, as above, is left alone instead).
//
// Every record with a field is numbered from 1 and counted in its group
// (TRuleCounts, in both cases), the first few of each named.
// A power field of `record` (its fields in `index`) holds more than blanks.
// An empty power field, or one of blanks only, gives no power, as if it were
// missing.
bool HoldsPower(std::string_view record, const TRecordIndex& index);

class TRecordEditor {
 public:
  explicit TRecordEditor(const TPowerValues& values);
  ~TRecordEditor();
  TRecordEditor(const TRecordEditor&) = delete;
  TRecordEditor& operator=(const TRecordEditor&) = delete;

  // `record`: the bytes from the end of the header or of the previous
  // record through its own <EOR>, which are its last five bytes; `index`:
  // its fields as ADIF's tags read it. `atFileStart`: it begins at the
  // file's first byte (no header before it), where a line begins.
  TEditedRecord Edit(std::string_view record, const TRecordIndex& index, bool atFileStart);

  // The same, reading the record's fields itself. A record that ADIF's tags
  // do not read as ending in its last five bytes, an <EOR>, is left alone.
  TEditedRecord Edit(std::string_view record, bool atFileStart);

  // A record the reader could not hold whole, written as it came: numbered;
  // `keptOld` (OnlyNew met a power field with a value in it) counts it as
  // kept.
  void PassedUnread(bool keptOld);

  const TRuleCounts& Counts() const { return counts_; }

 private:
  // What the stamping reads of a record, in one walk over its fields.
  struct TStampScan {
    TModeGroup group = TModeGroup::Other;  // of its first MODE field
    bool lowerCase = false;                // its first CALL tag is written "call"
    bool powerHoldsEor = false;            // a power field's data holds "<eor>"
  };
  TEditedRecord EditPlain(std::string_view record, const TRecordIndex& index, bool atFileStart);
  // The stamping of a record read (no field but a power field holds "<eor>").
  TEditedRecord StampScanned(std::string_view record, const TRecordIndex& index, bool atFileStart,
                             const TStampScan& scan);
  TEditedRecord EditByRules(std::string_view record, const TRecordIndex& index, bool atFileStart);
  // Puts into stamped_ the record with its repairable power fields rewritten.
  void Repair(std::string_view record, const TRecordIndex& index);
  // Counts the record in `group`, naming it while the group has few named.
  void Count(TRecordGroup group, std::string_view record, const TRecordIndex& index,
             TOutsideWhy why = TOutsideWhy::None);

  // Puts into stamped_ the record without its power fields and with
  // `field` before its <EOR>.
  void Cut(std::string_view record, const TRecordIndex& index, std::string_view field, bool atFileStart);

  TPowerValues values_;
  std::unique_ptr<TNewFields> newFields_;
  std::string stamped_;
  TRecordIndex read_;  // of a record given without its fields
  TModeGroup group_ = TModeGroup::Other;  // of the record EditPlain stamped last
  std::int64_t number_ = 0;  // the record's number among those with a field
  TRuleCounts counts_;
  std::array<std::size_t, kRecordGroups> namedIn_{};
};

}  // namespace norvane
