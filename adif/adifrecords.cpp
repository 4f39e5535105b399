#include "adifrecords.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "adiflexer.h"
#include "adiftag_p.h"
#include "adiftext_p.h"
#include "bytescan_p.h"
#include "newfield_p.h"

namespace norvane {

namespace {

using TKind = TAdifToken::TKind;

using adiftext::EqualsFolded;
using adiftext::Fold;
using adiftext::IsBlank;
using adiftext::IsBreak;
using adiftext::Trim;

// `text` holds `lower` (which begins with "<") in any case.
bool ContainsFolded(std::string_view text, std::string_view lower) {
  const char* p = text.data();
  const char* end = p + text.size();
  if (text.size() < 32) {
    // Most data is short: no library call for it.
    for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
      if (p[i] == lower.front() && EqualsFolded(text.substr(i, lower.size()), lower)) return true;
    }
    return false;
  }
  while (static_cast<std::size_t>(end - p) >= lower.size()) {
    p = static_cast<const char*>(std::memchr(p, lower.front(), static_cast<std::size_t>(end - p)));
    if (p == nullptr || static_cast<std::size_t>(end - p) < lower.size()) return false;
    if (EqualsFolded(std::string_view(p, lower.size()), lower)) return true;
    ++p;
  }
  return false;
}

// Blanks within a line: blanks without the line breaks.
inline bool IsLineBlank(char c) { return IsBlank(c) && !IsBreak(c); }

bool IsPowerName(std::string_view name) { return EqualsFolded(name, "tx_pwr"); }

// A field of the record held, by its place in the record's bytes.
struct TFieldAt {
  std::size_t tag = 0;   // its "<"
  std::size_t data = 0;  // its data
  std::size_t end = 0;   // the end of its data
  std::size_t nameSize = 0;
  bool eorInData = false;  // its data holds "<eor>" in any case (when the record was read at once)
};

// A field (its tag and data) or a marker, as the lexer reads a whole
// record.
struct TItem {
  TKind kind = TKind::Text;
  std::string_view tag;
  std::string_view data;
  bool power = false;
};

// A whole text read by ADIF's tags as TAdifLexer reads it fed whole (the
// same tag reading, text passed over), its fields and markers handed out
// one by one.
class TItemReader {
 public:
  explicit TItemReader(std::string_view text) : text_(text) {}

  bool Next(TItem& item) {
    const char* p = text_.data();
    const std::size_t n = text_.size();
    while (pos_ < n) {
      const std::size_t lt = text_.find('<', pos_);
      if (lt == std::string_view::npos) break;
      const adiftag::TTag tag = adiftag::ReadTag<true>(p, lt, std::min(n, lt + TAdifLexer::kMaxTag));
      pos_ = tag.at;
      switch (tag.kind) {
        case adiftag::TTag::TKind::RanOut:
          if (n < lt + TAdifLexer::kMaxTag) pos_ = n;  // a tag cut short by the end is text, to the end
          break;
        case adiftag::TTag::TKind::NoTag:
          break;
        case adiftag::TTag::TKind::Marker:
          item.kind = adiftag::EndsRecord(p, lt) ? TKind::EndOfRecord : TKind::EndOfHeader;
          item.tag = text_.substr(lt, tag.at - lt);
          item.data = {};
          item.power = false;
          return true;
        case adiftag::TTag::TKind::Field: {
          item.kind = TKind::Field;
          item.tag = text_.substr(lt, tag.at - lt);
          const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(tag.length, n - tag.at));
          item.data = text_.substr(tag.at, size);
          item.power = IsPowerName(text_.substr(lt + 1, tag.nameSize));
          pos_ = tag.at + size;
          return true;
        }
      }
    }
    pos_ = n;
    return false;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// `after` reads as `before` does but for the power fields: the same fields
// and markers in the same order, its only power field is `field` (tag and
// data), and its only <EOR> ends it.
bool ReadsAlike(std::string_view before, std::string_view after, std::string_view field) {
  TItemReader a(before);
  TItemReader b(after);
  TItem x;
  TItem y;
  int fields = 0;
  while (true) {
    bool hasX = a.Next(x);
    while (hasX && x.power) hasX = a.Next(x);
    bool hasY = b.Next(y);
    while (hasY && y.power) {
      const bool whole = y.data.empty() || y.data.data() == y.tag.data() + y.tag.size();
      if (!whole || std::string_view(y.tag.data(), y.tag.size() + y.data.size()) != field) return false;
      ++fields;
      hasY = b.Next(y);
    }
    if (hasX != hasY) return false;
    if (!hasX) break;
    if (x.kind != y.kind || x.tag != y.tag || x.data != y.data) return false;
    if (y.kind == TKind::EndOfRecord) {
      // The record's end: nothing may follow.
      return fields == 1 && y.tag.data() + y.tag.size() == after.data() + after.size() && !b.Next(y);
    }
  }
  return false;
}

}  // namespace

class TAdifRecordWriter::TImpl {
 public:
  TImpl(TPowerValues values, TWrite write) : values_(std::move(values)), write_(std::move(write)) {}

  void Add(std::string_view bytes) {
    chunk_ = bytes;
    std::size_t pos = 0;
    marksFound_ = false;
    while (pos < bytes.size()) {
      // Whole records within the chunk are read at once; the rest (the
      // header, a record begun in the chunk before or going on into the
      // next one, a record too long to hold) token by token, until a
      // record's end lets the reading at once go on.
      if (AtRecordStart()) {
        pos = ReadRecords(pos);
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
    Keep();
    chunk_ = {};
  }

  void Finish() {
    lexer_.Finish();
    Drain();
    // The bytes after the last record end: a trailer, or a record cut short.
    if (!header_ && anyField_) outcome_.CutShort = 1;
    Write(Record());
    Reset();
  }

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  // Nothing of a record is held, and the lexer stands outside any tag and
  // data: the next bytes begin a record.
  bool AtRecordStart() const {
    return !header_ && !streaming_ && held_.empty() && spanFrom_ == spanTo_ && fields_.empty() &&
           lexer_.OutsideTagAndData();
  }

  // Reads the whole records of the chunk from `pos` at once, each byte
  // once: one search of the chunk for its "<" bytes, then the tags by their
  // declared lengths, the "<" inside a field's data looked at only for
  // "<eor>". Reads as the lexer does; stops at the first record that does
  // not end within the chunk, or is too long to hold, and returns where it
  // begins (the bytes there go token by token).
  std::size_t ReadRecords(std::size_t pos) {
    const char* p = chunk_.data();
    const std::size_t n = chunk_.size();
    if (!marksFound_) {
      marks_.resize(bytescan::MarkWords(n));
      bytescan::Scan(p, n, 0, marks_.data());
      marksFound_ = true;
    }
    const std::size_t groups = (n + 63) / 64;
    std::size_t word = pos / 64;
    std::uint64_t bits = marks_[bytescan::kKinds * word + bytescan::kTags] & (~std::uint64_t{0} << (pos % 64));
    std::size_t start = pos;  // of the record being read
    std::size_t walk = pos;   // tags begin here or later; a "<" before it lies in the data of the last field
    // The record begun goes token by token, from its start.
    const auto leave = [&] {
      fields_.clear();
      power_ = false;
      return start;
    };
    for (;;) {
      while (bits == 0) {
        if (++word >= groups) return leave();
        bits = marks_[bytescan::kKinds * word + bytescan::kTags];
      }
      const std::size_t lt = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
      if (lt >= n) return leave();
      if (lt - start > TStamper::kMaxHeldRecord) return leave();
      if (lt < walk) {
        if (walk - lt >= 5 && EqualsFolded(std::string_view(p + lt, 5), "<eor>")) fields_.back().eorInData = true;
        continue;
      }
      const std::size_t limit = std::min(n, lt + TAdifLexer::kMaxTag);
      const adiftag::TTag tag = adiftag::ReadTag<true>(p, lt, limit);
      switch (tag.kind) {
        case adiftag::TTag::TKind::RanOut:
          if (n < lt + TAdifLexer::kMaxTag) return leave();  // it may end in the next chunk
          break;
        case adiftag::TTag::TKind::NoTag:
          break;
        case adiftag::TTag::TKind::Marker:
          if (adiftag::EndsRecord(p, lt)) {
            anyField_ = !fields_.empty();
            eorKnown_ = true;
            EndRecord(std::string_view(p + start, tag.at - start), lt - start);
            fields_.clear();
            anyField_ = power_ = eorKnown_ = false;
            start = walk = tag.at;
          }
          break;  // an <EOH> within the records is text
        case adiftag::TTag::TKind::Field: {
          if (tag.length > n - tag.at) return leave();  // its data goes on in the next chunk
          const std::size_t nameSize = tag.nameSize;
          fields_.push_back({lt - start, tag.at - start, tag.at - start + static_cast<std::size_t>(tag.length), nameSize});
          if (IsPowerName(std::string_view(p + lt + 1, nameSize))) power_ = true;
          walk = tag.at + static_cast<std::size_t>(tag.length);
          break;
        }
      }
    }
  }

  void Drain() {
    TAdifToken t;
    while (lexer_.Next(t)) Take(t);
  }

  void Write(std::string_view bytes) {
    if (!bytes.empty()) write_(bytes);
  }

  // The record begun is held_ followed by the bytes [spanFrom_, spanTo_) of
  // the chunk being read: most records are read out of the chunk, without
  // a copy.
  std::size_t Size() const { return held_.size() + static_cast<std::size_t>(spanTo_ - spanFrom_); }

  void Keep() {
    if (spanTo_ != spanFrom_) held_.append(spanFrom_, static_cast<std::size_t>(spanTo_ - spanFrom_));
    spanFrom_ = spanTo_ = nullptr;
  }

  void Append(std::string_view bytes) {
    if (spanTo_ != nullptr && bytes.data() == spanTo_) {
      spanTo_ += bytes.size();
      return;
    }
    Keep();
    const char* chunk = chunk_.data();
    if (chunk != nullptr && bytes.data() >= chunk && bytes.data() < chunk + chunk_.size()) {
      spanFrom_ = bytes.data();
      spanTo_ = spanFrom_ + bytes.size();
    } else {
      held_.append(bytes);  // a tag read over two chunks
    }
  }

  std::string_view Record() {
    if (held_.empty()) return {spanFrom_, static_cast<std::size_t>(spanTo_ - spanFrom_)};
    Keep();
    return held_;
  }

  void Reset() {
    held_.clear();
    spanFrom_ = spanTo_ = nullptr;
    fields_.clear();
    anyField_ = false;
    power_ = false;
    streaming_ = false;
    atFileStart_ = false;
    eorKnown_ = false;
  }

  void Take(const TAdifToken& t) {
    switch (t.kind) {
      case TKind::Field:
        anyField_ = true;
        if (IsPowerName(t.name)) power_ = true;
        if (!streaming_) {
          const std::size_t at = Size();
          fields_.push_back({at, at + t.bytes.size(), at + t.bytes.size(), t.name.size()});
        }
        break;
      case TKind::EndOfHeader:
        if (header_) {
          // Everything so far is the header: it stays as it is.
          header_ = false;
          outcome_.HeaderSeen = true;
          Write(Record());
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
          if (anyField_ && !(values_.OnlyNew && power_)) ++outcome_.LeftAlone;
        } else {
          const std::size_t eor = Size();
          Append(t.bytes);
          EndRecord(Record(), eor);
        }
        Reset();
        return;
      case TKind::Text:
      case TKind::Data:
        break;
    }
    if (streaming_) {
      Write(t.bytes);
      return;
    }
    Append(t.bytes);
    if (t.kind == TKind::Data) fields_.back().end = Size();
    if (Size() > TStamper::kMaxHeldRecord) {
      // Too long to hold: it goes on as it comes, and is left alone.
      Write(Record());
      held_.clear();
      spanFrom_ = spanTo_ = nullptr;
      fields_.clear();
      streaming_ = true;
    }
  }

  // The record held, `record`, ends with its <EOR> at `eor`.
  void EndRecord(std::string_view record, std::size_t eor) {
    if (fields_.empty() || (values_.OnlyNew && power_)) {
      Write(record);
      return;
    }
    const std::string* value = &values_.DIGI;
    bool modeSeen = false;
    bool callSeen = false;
    bool lowerCase = false;
    bool powerHoldsEor = false;
    for (const auto& f : fields_) {
      const std::string_view data = record.substr(f.data, f.end - f.data);
      // A field that holds "<eor>" has a declared length that is almost
      // surely wrong.
      if (eorKnown_ ? f.eorInData : ContainsFolded(data, "<eor>")) {
        if (!IsPowerName(record.substr(f.tag + 1, f.nameSize))) {
          LeaveAlone(record);
          return;
        }
        powerHoldsEor = true;
      }
      if (f.nameSize != 4 || (modeSeen && callSeen)) continue;
      const std::string_view name = record.substr(f.tag + 1, f.nameSize);
      if (!modeSeen && EqualsFolded(name, "mode")) {
        modeSeen = true;
        const std::string_view mode = Trim(data);
        if (EqualsFolded(mode, "cw")) {
          value = &values_.CW;
        } else if (EqualsFolded(mode, "ssb") || EqualsFolded(mode, "usb") || EqualsFolded(mode, "lsb")) {
          value = &values_.SSB;
        }
      } else if (!callSeen && EqualsFolded(name, "call")) {
        callSeen = true;
        lowerCase = name == "call";
      }
    }
    // A power field holding exactly the value this run writes is the
    // exception: a value text may hold "<eor>" too, and a second run must
    // find its own field as it left it.
    if (powerHoldsEor) {
      for (const auto& f : fields_) {
        const std::string_view data = record.substr(f.data, f.end - f.data);
        if (IsPowerName(record.substr(f.tag + 1, f.nameSize)) && data != *value &&
            (eorKnown_ ? f.eorInData : ContainsFolded(data, "<eor>"))) {
          LeaveAlone(record);
          return;
        }
      }
    }
    const std::string_view field =
        newFields_.Text(value == &values_.CW ? TNewFields::TKind::CW
                        : value == &values_.SSB ? TNewFields::TKind::SSB
                                                : TNewFields::TKind::Other,
                        lowerCase);

    if (!power_) {
      // A whole field put in where a tag begins changes no other reading.
      Write(record.substr(0, eor));
      Write(field);
      Write(record.substr(eor));
      ++outcome_.RecordsSet;
      return;
    }
    Cut(record, eor, field);
    // Whatever the cut did, the other fields must read as before, and the
    // new field (without the blank behind it) must be the only power field.
    // Up to the end of the field before the first power field the bytes
    // are the same, and no tag read there looks past that end (the next
    // "<" stops it): both readings stand there alike, outside any tag and
    // data, and the check starts there.
    std::size_t same = 0;
    for (const auto& f : fields_) {
      if (IsPowerName(record.substr(f.tag + 1, f.nameSize))) break;
      same = f.end;
    }
    if (!ReadsAlike(record.substr(same), std::string_view(stamped_).substr(same),
                    field.substr(0, field.size() - 1))) {
      LeaveAlone(record);
      return;
    }
    Write(stamped_);
    ++outcome_.RecordsSet;
  }

  void LeaveAlone(std::string_view record) {
    ++outcome_.LeftAlone;
    Write(record);
  }

  // Puts into stamped_ the record without its power fields and with the new
  // field before its <EOR> at `eor`.
  void Cut(std::string_view record, std::size_t eor, std::string_view field) {
    stamped_.clear();
    std::size_t kept = 0;  // the record is copied up to here
    std::size_t prevEnd = 0;  // the end of the last field before the one looked at
    for (std::size_t i = 0; i < fields_.size();) {
      if (!IsPowerName(record.substr(fields_[i].tag + 1, fields_[i].nameSize))) {
        prevEnd = fields_[i].end;
        ++i;
        continue;
      }
      // A run of power fields with only blanks between them, each with the
      // blanks behind it up to the line break.
      const std::size_t from = fields_[i].tag;
      std::size_t to = from;
      while (i < fields_.size() && fields_[i].tag == to &&
             IsPowerName(record.substr(fields_[i].tag + 1, fields_[i].nameSize))) {
        to = fields_[i].end;
        while (to < eor && IsLineBlank(record[to])) ++to;
        ++i;
      }
      // A line left holding only blanks goes, with its line break. The
      // blanks in front must be text, not the end of a field's data.
      std::size_t start = from;
      while (start > prevEnd && IsLineBlank(record[start - 1])) --start;
      const bool lineBegins = start == 0 ? atFileStart_ : IsBreak(record[start - 1]);
      std::size_t cutFrom = from;
      std::size_t cutTo = to;
      if (lineBegins && start >= kept && IsBreak(record[to])) {
        cutFrom = start;
        cutTo = to + (record[to] == '\r' && record[to + 1] == '\n' ? 2 : 1);
      }
      stamped_.append(record.substr(kept, cutFrom - kept));
      kept = cutTo;
      prevEnd = fields_[i - 1].end;
    }
    stamped_.append(record.substr(kept, eor - kept));
    stamped_.append(field);
    stamped_.append(record.substr(eor));
  }

  TPowerValues values_;
  TWrite write_;
  TApplyOutcome outcome_;
  TAdifLexer lexer_;
  bool header_ = true;       // no <EOH> or <EOR> yet: what is held may be the header
  bool atFileStart_ = true;  // what is held began at the file's first byte
  std::string held_;         // the record (or header) begun, as read, but for the span
  std::string_view chunk_;   // the chunk being read
  const char* spanFrom_ = nullptr;
  const char* spanTo_ = nullptr;
  std::vector<TFieldAt> fields_;
  bool anyField_ = false;   // the record begun has a field
  bool power_ = false;      // and a power field
  bool streaming_ = false;  // it grew too long to hold and goes on as it comes
  bool eorKnown_ = false;   // the fields' eorInData are known
  std::vector<std::uint64_t> marks_;  // where the chunk's "<" (and "_") bytes are
  bool marksFound_ = false;
  TNewFields newFields_{values_};
  std::string stamped_;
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
