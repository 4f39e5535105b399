#include "adifrecords.h"

#include <charconv>
#include <utility>
#include <vector>

#include "adiflexer.h"

namespace norvane {

namespace {

using TKind = TAdifToken::TKind;

inline char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Fold(text[i]) != lower[i]) return false;
  }
  return true;
}

bool ContainsFolded(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
    if (text[i] == '<' && EqualsFolded(text.substr(i, lower.size()), lower)) return true;
  }
  return false;
}

inline bool IsBreak(char c) { return c == '\r' || c == '\n'; }
// Blanks around a value: every byte of code 0 to 32.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
// Blanks within a line: the same without the line breaks.
inline bool IsLineBlank(char c) { return IsBlank(c) && !IsBreak(c); }

std::string_view Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool IsPowerName(std::string_view name) { return EqualsFolded(name, "tx_pwr"); }

// A field of the record held, by its place in the record's bytes.
struct TFieldAt {
  std::size_t tag = 0;   // its "<"
  std::size_t data = 0;  // its data
  std::size_t end = 0;   // the end of its data
  std::size_t nameSize = 0;
};

// The structure of a record as the lexer reads it: every field but the
// power fields (tag and data) and every marker, in order; and the power
// fields, apart.
struct TReading {
  std::vector<std::string> kept;
  std::vector<std::string> power;
  bool endsAtEor = false;  // the last piece is the record's only <EOR>
};

TReading Read(std::string_view record) {
  TReading r;
  TAdifLexer lexer;
  lexer.Feed(record);
  lexer.Finish();
  TAdifToken t;
  std::string* field = nullptr;
  int eors = 0;
  while (lexer.Next(t)) {
    r.endsAtEor = false;
    switch (t.kind) {
      case TKind::Text:
        field = nullptr;
        break;
      case TKind::Field:
        field = &(IsPowerName(t.name) ? r.power : r.kept).emplace_back(t.bytes);
        break;
      case TKind::Data:
        if (field) field->append(t.bytes);
        break;
      case TKind::EndOfHeader:
      case TKind::EndOfRecord:
        field = nullptr;
        r.kept.emplace_back(t.bytes);
        if (t.kind == TKind::EndOfRecord) {
          ++eors;
          r.endsAtEor = eors == 1;
        }
        break;
    }
  }
  if (lexer.InData()) r.endsAtEor = false;
  return r;
}

}  // namespace

class TAdifRecordWriter::TImpl {
 public:
  TImpl(TPowerValues values, TWrite write) : values_(std::move(values)), write_(std::move(write)) {}

  void Add(std::string_view bytes) {
    lexer_.Feed(bytes);
    Drain();
  }

  void Finish() {
    lexer_.Finish();
    Drain();
    // The bytes after the last record end: a trailer, or a record cut short.
    if (!header_ && anyField_) outcome_.CutShort = 1;
    Write(held_);
    Reset();
  }

  const TApplyOutcome& Outcome() const { return outcome_; }

 private:
  void Drain() {
    TAdifToken t;
    while (lexer_.Next(t)) Take(t);
  }

  void Write(std::string_view bytes) {
    if (!bytes.empty()) write_(bytes);
  }

  void Reset() {
    held_.clear();
    fields_.clear();
    anyField_ = false;
    power_ = false;
    streaming_ = false;
    atFileStart_ = false;
  }

  void Take(const TAdifToken& t) {
    switch (t.kind) {
      case TKind::Field:
        anyField_ = true;
        if (IsPowerName(t.name)) power_ = true;
        if (!streaming_) {
          const std::size_t at = held_.size();
          fields_.push_back({at, at + t.bytes.size(), at + t.bytes.size(), t.name.size()});
        }
        break;
      case TKind::EndOfHeader:
        if (header_) {
          // Everything so far is the header: it stays as it is.
          header_ = false;
          outcome_.HeaderSeen = true;
          Write(held_);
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
          const std::size_t eor = held_.size();
          held_.append(t.bytes);
          EndRecord(eor);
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
    held_.append(t.bytes);
    if (t.kind == TKind::Data) fields_.back().end = held_.size();
    if (held_.size() > TStamper::kMaxHeldRecord) {
      // Too long to hold: it goes on as it comes, and is left alone.
      Write(held_);
      held_.clear();
      fields_.clear();
      streaming_ = true;
    }
  }

  // The record held ends with its <EOR> at `eor`.
  void EndRecord(std::size_t eor) {
    if (fields_.empty() || (values_.OnlyNew && power_)) {
      Write(held_);
      return;
    }
    const std::string_view record = held_;
    const std::string* value = &values_.DIGI;
    bool modeSeen = false;
    bool callSeen = false;
    bool lowerCase = false;
    for (const auto& f : fields_) {
      const std::string_view name = record.substr(f.tag + 1, f.nameSize);
      const std::string_view data = record.substr(f.data, f.end - f.data);
      if (!modeSeen && EqualsFolded(name, "mode")) {
        modeSeen = true;
        const std::string_view mode = Trim(data);
        if (EqualsFolded(mode, "cw")) {
          value = &values_.CW;
        } else if (EqualsFolded(mode, "ssb") || EqualsFolded(mode, "usb") || EqualsFolded(mode, "lsb")) {
          value = &values_.SSB;
        }
      }
      if (!callSeen && EqualsFolded(name, "call")) {
        callSeen = true;
        lowerCase = name == "call";
      }
    }
    for (const auto& f : fields_) {
      // A field that holds "<eor>" has a declared length that is almost
      // surely wrong. A power field holding exactly the value this run
      // writes is the exception: a value text may hold "<eor>" too, and a
      // second run must find its own field as it left it.
      const std::string_view data = record.substr(f.data, f.end - f.data);
      if (ContainsFolded(data, "<eor>") &&
          !(data == *value && IsPowerName(record.substr(f.tag + 1, f.nameSize)))) {
        LeaveAlone();
        return;
      }
    }
    field_.assign("<");
    field_ += lowerCase ? "tx_pwr" : "TX_PWR";
    field_ += ':';
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, value->size());
    field_.append(digits, res.ptr);
    field_ += '>';
    field_ += *value;
    field_ += ' ';

    if (!power_) {
      // A whole field put in where a tag begins changes no other reading.
      Write(record.substr(0, eor));
      Write(field_);
      Write(record.substr(eor));
      ++outcome_.RecordsSet;
      return;
    }
    Cut(record, eor);
    // Whatever the cut did, the other fields must read as before, and the
    // new field (without the blank behind it) must be the only power field.
    const TReading before = Read(record);
    const TReading after = Read(stamped_);
    if (!after.endsAtEor || after.kept != before.kept || after.power.size() != 1 ||
        after.power.front() != std::string_view(field_).substr(0, field_.size() - 1)) {
      LeaveAlone();
      return;
    }
    Write(stamped_);
    ++outcome_.RecordsSet;
  }

  void LeaveAlone() {
    ++outcome_.LeftAlone;
    Write(held_);
  }

  // Puts into stamped_ the record without its power fields and with the new
  // field before its <EOR> at `eor`.
  void Cut(std::string_view record, std::size_t eor) {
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
    stamped_.append(field_);
    stamped_.append(record.substr(eor));
  }

  TPowerValues values_;
  TWrite write_;
  TApplyOutcome outcome_;
  TAdifLexer lexer_;
  bool header_ = true;       // no <EOH> or <EOR> yet: what is held may be the header
  bool atFileStart_ = true;  // what is held began at the file's first byte
  std::string held_;         // the record (or header) begun, as read
  std::vector<TFieldAt> fields_;
  bool anyField_ = false;   // the record begun has a field
  bool power_ = false;      // and a power field
  bool streaming_ = false;  // it grew too long to hold and goes on as it comes
  std::string field_;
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
