// The read at once of whole ADIF records (recordscan_p.h). Apart from the
// streaming reader, in a file of its own, so that its loop is compiled on
// its own and keeps its values in registers.

#include "recordscan_p.h"

#include <algorithm>

#include "adiflexer.h"
#include "adiftag_p.h"
#include "adiftext_p.h"
#include "stamp.h"  // TStamper::kFreeIndex

namespace norvane::recordscan {

std::size_t ReadWholeRecords(std::string_view chunk, std::size_t pos, bytescan::TMarks marks, std::size_t maxHeld,
                             TRecordIndex& index, TRecordSink& sink) {
  const char* p = chunk.data();
  const std::size_t n = chunk.size();
  std::size_t start = pos;  // of the record being read
  std::size_t walk = pos;   // tags begin here or later; a "<" before it lies in the data of the last field
  std::size_t held = 0;     // the memory the record's fields in `index` take past the free part
  std::size_t free = TStamper::kFreeIndex;
  index.Clear();
  index.eorKnown = true;
  // The record begun goes token by token, from its start.
  const auto leave = [&] {
    index.Clear();
    return start;
  };
  bytescan::TMarkCursor tags(marks, bytescan::kTags, pos, n);
  for (std::size_t lt; tags.Next(lt);) {
    if (lt - start + held > maxHeld) return leave();
    if (lt < walk) {
      if (walk - lt >= 5 && adiftext::EqualsFolded(std::string_view(p + lt, 5), "<eor>")) {
        index.fields.back().eorInData = true;
        index.eorInSome = true;
      }
      continue;
    }
    const adiftag::TTag tag = adiftag::ReadTag<true>(p, lt, std::min(n, lt + TAdifLexer::kMaxTag));
    switch (tag.kind) {
      case adiftag::TTag::TKind::RanOut:
        if (n < lt + TAdifLexer::kMaxTag) return leave();  // it may end in the next chunk
        break;
      case adiftag::TTag::TKind::NoTag:
        break;
      case adiftag::TTag::TKind::Marker:
        if (adiftag::EndsRecord(p, lt)) {
          sink.Record(chunk.substr(start, tag.at - start));
          index.Clear();
          index.eorKnown = true;
          held = 0;
          free = TStamper::kFreeIndex;
          start = walk = tag.at;
        }
        break;  // an <EOH> within the records is text
      case adiftag::TTag::TKind::Field: {
        if (tag.length > n - tag.at) return leave();  // its data goes on in the next chunk
        const std::size_t end = tag.at + static_cast<std::size_t>(tag.length);
        index.fields.push_back({lt - start, tag.at - start, end - start, tag.nameSize});
        if (free >= sizeof(TRecordField)) {
          free -= sizeof(TRecordField);
        } else {
          held += sizeof(TRecordField);
        }
        if (adiftext::IsPowerName(std::string_view(p + lt + 1, tag.nameSize))) index.power = true;
        walk = end;
        break;
      }
    }
  }
  return leave();
}

}  // namespace norvane::recordscan
