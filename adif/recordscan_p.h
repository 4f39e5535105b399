// The read at once of whole ADIF records out of a chunk of bytes, by the
// byte search's marks: the fast way of the ADIF-records reader. It holds
// nothing across chunks and edits nothing; a record it cannot read whole
// goes token by token (TAdifRecordWriter).
#pragma once

#include <cstddef>
#include <string_view>

#include "bytescan_p.h"
#include "recordedit.h"

namespace norvane::recordscan {

// Takes each record read whole, with its fields in the index given.
class TRecordSink {
 public:
  virtual void Record(std::string_view record) = 0;

 protected:
  ~TRecordSink() = default;
};

// Reads the records that begin at `pos` of `chunk`, outside any tag and
// data, as the tag lexer reads them: each "<" by `marks` (those of the
// whole chunk), then the tags by their declared lengths, a "<" inside a
// field's data looked at only for "<eor>". Hands each record, through its
// <EOR>, to `sink`, with its fields in `index` (eorKnown). Stops at the
// first record that does not end within the chunk, or is over `maxHeld`
// bytes before its end (its fields in `index` counted in, past
// TStamper::kFreeIndex), and returns
// where it begins (`index` cleared).
std::size_t ReadWholeRecords(std::string_view chunk, std::size_t pos, bytescan::TMarks marks, std::size_t maxHeld,
                             TRecordIndex& index, TRecordSink& sink);

}  // namespace norvane::recordscan
