// The edit of one ADIF record, as the ADIF-records mode makes it: the bytes
// of one whole record in, the record as it is to be written out, and what
// became of it. It does not find records in a stream, nor hold bytes across
// chunks: that is TAdifRecordWriter's.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  void Clear() {
    fields.clear();
    power = eorKnown = false;
  }
};

// What became of a record.
enum class TRecordFate {
  Kept,       // no field, or OnlyNew and a power field with a value: written as it was, not counted
  Stamped,    // written with the new field (RecordsSet)
  LeftAlone,  // a new field could damage it: written as it was (LeftAlone)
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
// ADIF-records mode is in adifrecords.h):
// - a record without a field, or with a power field under OnlyNew whose
//   data holds more than blanks, is kept (an empty power field, or one of
//   blanks only, is no power: the record is stamped, the field replaced);
// - one with "<eor>" in a field's data (but for a power field that holds
//   the very value written), or whose other fields would read differently
//   once its power fields are out, is left alone;
// - any other loses its power fields (each with the blanks behind it up to
//   the line break, and a line left holding only blanks with its break) and
//   gains the new field directly before its <EOR>.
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

 private:
  // Puts into stamped_ the record without its power fields and with
  // `field` before its <EOR>.
  void Cut(std::string_view record, const TRecordIndex& index, std::string_view field, bool atFileStart);

  TPowerValues values_;
  std::unique_ptr<TNewFields> newFields_;
  std::string stamped_;
  TRecordIndex read_;  // of a record given without its fields
};

}  // namespace norvane
