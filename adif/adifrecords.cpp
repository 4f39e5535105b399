// The ADIF-records mode's streaming reader (TAdifRecordWriter): finds the
// header and each record in bytes that come in chunks, and hands every
// whole record to the one-record edit (recordedit.h). The rules of a
// record live there, not here.

#include "adifrecords.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "adiflexer.h"
#include "adiftext_p.h"
#include "bytescan_p.h"
#include "recordedit.h"
#include "recordscan_p.h"

namespace norvane {

namespace {

using TKind = TAdifToken::TKind;

using adiftext::IsPowerName;

// The bytes of the record (or header) begun: those kept from earlier
// chunks, followed by a span of the chunk being read. Most records are
// read out of the chunk, without a copy; what is left of the chunk when it
// goes away is kept.
class TRecordBuffer {
 public:
  std::size_t Size() const { return held_.size() + static_cast<std::size_t>(spanTo_ - spanFrom_); }
  bool Empty() const { return held_.empty() && spanFrom_ == spanTo_; }

  // Adds the next bytes of the record; `chunk` is the chunk being read.
  void Append(std::string_view bytes, std::string_view chunk) {
    if (spanTo_ != nullptr && bytes.data() == spanTo_) {
      spanTo_ += bytes.size();
      return;
    }
    Keep();
    if (chunk.data() != nullptr && bytes.data() >= chunk.data() && bytes.data() < chunk.data() + chunk.size()) {
      spanFrom_ = bytes.data();
      spanTo_ = spanFrom_ + bytes.size();
    } else {
      held_.append(bytes);  // a tag read over two chunks
    }
  }

  // Copies the span: the chunk goes away.
  void Keep() {
    if (spanTo_ != spanFrom_) held_.append(spanFrom_, static_cast<std::size_t>(spanTo_ - spanFrom_));
    spanFrom_ = spanTo_ = nullptr;
  }

  // The bytes of the record, whole.
  std::string_view View() {
    if (held_.empty()) return {spanFrom_, static_cast<std::size_t>(spanTo_ - spanFrom_)};
    Keep();
    return held_;
  }

  void Clear() {
    held_.clear();
    spanFrom_ = spanTo_ = nullptr;
  }

 private:
  std::string held_;
  const char* spanFrom_ = nullptr;
  const char* spanTo_ = nullptr;
};

}  // namespace

// The reader: whole records within a chunk are read at once
// (recordscan::ReadWholeRecords); the rest (the header, a record begun in the chunk
// before or going on into the next one, a record too long to hold) token
// by token through the tag lexer, until a record's end lets the reading at
// once go on.
class TAdifRecordWriter::TImpl final : private recordscan::TRecordSink {
 public:
  TImpl(TPowerValues values, TWrite write)
      : onlyNew_(values.OnlyNew), editor_(values), write_(std::move(write)) {}

  void Add(std::string_view bytes) {
    chunk_ = bytes;
    std::size_t pos = 0;
    marksFound_ = false;
    while (pos < bytes.size()) {
      if (AtRecordStart()) {
        pos = ReadAtOnce(pos);
        if (pos == bytes.size()) break;
      }
      lexer_.Feed(bytes.substr(pos));
      const std::size_t fed = pos;
      pos = bytes.size();
      TAdifToken t;
      while (lexer_.Next(t)) {
        Take(t);
        if (t.kind != TKind::Text && t.kind != TKind::Field && t.kind != TKind::Data && AtRecordStart()) {
          pos = fed + lexer_.Position();
          lexer_.Feed({});  // the rest is read at once
          break;
        }
      }
    }
    // The chunk goes away: the part of the record begun in it is kept.
    record_.Keep();
    chunk_ = {};
  }

  void Finish() {
    lexer_.Finish();
    TAdifToken t;
    while (lexer_.Next(t)) Take(t);
    // The bytes after the last record end: a trailer, or a record cut short.
    if (!header_ && anyField_) outcome_.CutShort = 1;
    Write(record_.View());
    Reset();
    outcome_.Groups = editor_.Counts();
  }

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  // Nothing of a record is held, and the lexer stands outside any tag and
  // data: the next bytes begin a record.
  bool AtRecordStart() const {
    return !header_ && !streaming_ && record_.Empty() && index_.fields.empty() && lexer_.OutsideTagAndData();
  }

  // The whole records of the chunk from `pos` on; returns where the first
  // one that is not whole in it begins.
  std::size_t ReadAtOnce(std::size_t pos) {
    if (!marksFound_) {
      marks_.resize(bytescan::MarkWords(chunk_.size()));
      bytescan::ScanTags(chunk_.data(), chunk_.size(), 0, marks_.data());
      marksFound_ = true;
    }
    return recordscan::ReadWholeRecords(chunk_, pos, {marks_.data(), 0}, TStamper::kMaxHeldRecord, index_, *this);
  }

  void Write(std::string_view bytes) {
    if (!bytes.empty()) write_(bytes);
  }

  void Reset() {
    record_.Clear();
    index_.Clear();
    anyField_ = false;
    inPower_ = false;
    powerGiven_ = false;
    streaming_ = false;
    atFileStart_ = false;
  }

  // The next token of what is not read at once.
  void Take(const TAdifToken& t) {
    switch (t.kind) {
      case TKind::Field:
        anyField_ = true;
        inPower_ = IsPowerName(t.name);
        if (inPower_) index_.power = true;
        if (!streaming_) {
          const std::size_t at = record_.Size();
          index_.fields.push_back({at, at + t.bytes.size(), at + t.bytes.size(), t.name.size()});
        }
        break;
      case TKind::EndOfHeader:
        if (header_) {
          // Everything so far is the header: it stays as it is.
          header_ = false;
          outcome_.HeaderSeen = true;
          Write(record_.View());
          Write(t.bytes);
          Reset();
          return;
        }
        break;
      case TKind::EndOfRecord:
        header_ = false;
        outcome_.HeaderSeen = true;
        if (streaming_) {
          Write(t.bytes);
          if (anyField_) editor_.PassedUnread(onlyNew_ && powerGiven_);
          if (anyField_ && !(onlyNew_ && powerGiven_)) ++outcome_.LeftAlone;
          if (anyField_ && onlyNew_ && powerGiven_) ++outcome_.SkippedOld;
        } else {
          record_.Append(t.bytes, chunk_);
          EndRecord(record_.View());
        }
        Reset();
        return;
      case TKind::Data:
        if (inPower_ && !powerGiven_) powerGiven_ = !adiftext::Trim(t.bytes).empty();
        break;
      case TKind::Text:
        break;
    }
    if (streaming_) {
      Write(t.bytes);
      return;
    }
    record_.Append(t.bytes, chunk_);
    if (t.kind == TKind::Data) index_.fields.back().end = record_.Size();
    const std::size_t index = index_.fields.size() * sizeof(TRecordField);
    const std::size_t counted = index > TStamper::kFreeIndex ? index - TStamper::kFreeIndex : 0;
    if (record_.Size() + counted > TStamper::kMaxHeldRecord) {
      // Too long to hold: it goes on as it comes, and is left alone.
      Write(record_.View());
      record_.Clear();
      index_.fields.clear();
      streaming_ = true;
    }
  }

  // A record read at once.
  void Record(std::string_view record) override { EndRecord(record); }

  // The record held, `record`, through its <EOR>, with its fields in index_.
  void EndRecord(std::string_view record) {
    const TEditedRecord edited = editor_.Edit(record, index_, atFileStart_);
    if (edited.fate == TRecordFate::Stamped) ++outcome_.RecordsSet;
    if (edited.fate == TRecordFate::LeftAlone) ++outcome_.LeftAlone;
    const bool rewritten = edited.fate == TRecordFate::Stamped || edited.fate == TRecordFate::Repaired;
    if ((edited.fate == TRecordFate::Kept || edited.fate == TRecordFate::Repaired) && onlyNew_ && index_.power &&
        HoldsPower(record, index_)) {
      ++outcome_.SkippedOld;
    }
    if (rewritten && !outcome_.Changed) {
      // A field set as it already stood gives the record's own bytes again.
      const std::size_t size = edited.before.size() + edited.field.size() + edited.after.size();
      outcome_.Changed = size != record.size() ||
                         record.compare(0, edited.before.size(), edited.before) != 0 ||
                         record.compare(edited.before.size(), edited.field.size(), edited.field) != 0 ||
                         record.compare(edited.before.size() + edited.field.size(), edited.after.size(),
                                        edited.after) != 0;
    }
    Write(edited.before);
    Write(edited.field);
    Write(edited.after);
  }

  bool onlyNew_;
  TRecordEditor editor_;
  TWrite write_;
  TApplyOutcome outcome_;
  TAdifLexer lexer_;
  bool header_ = true;       // no <EOH> or <EOR> yet: what is held may be the header
  bool atFileStart_ = true;  // what is held began at the file's first byte
  std::string_view chunk_;   // the chunk being read
  TRecordBuffer record_;     // the record (or header) begun
  TRecordIndex index_;       // its fields, as far as read
  bool anyField_ = false;    // the record begun has a field
  bool inPower_ = false;     // the last field begun is a power field
  bool powerGiven_ = false;  // a power field of it holds more than blanks (as far as read)
  bool streaming_ = false;   // it grew too long to hold and goes on as it comes
  std::vector<std::uint64_t> marks_;  // where the chunk's "<" bytes are (its kTags words)
  bool marksFound_ = false;
};

TAdifRecordWriter::TAdifRecordWriter(TPowerValues values, TWrite write)
    : impl_(std::make_unique<TImpl>(std::move(values), std::move(write))) {}

TAdifRecordWriter::~TAdifRecordWriter() = default;

void TAdifRecordWriter::Add(std::string_view bytes) { impl_->Add(bytes); }

void TAdifRecordWriter::Finish() { impl_->Finish(); }

const TApplyOutcome& TAdifRecordWriter::Outcome() const { return impl_->Outcome(); }

TApplyOutcome ApplyAdifRecords(std::string_view bytes, const TPowerValues& values, std::string& out) {
  TAdifRecordWriter writer(values, [&out](std::string_view piece) { out.append(piece); });
  writer.Add(bytes);
  writer.Finish();
  return writer.Outcome();
}

}  // namespace norvane
