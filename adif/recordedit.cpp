// The edit of one ADIF record (TRecordEditor): the choice of the value and
// the name's case, the cut of the old power fields, and the checks that
// leave a record alone. Finding records in a stream is adifrecords.cpp's.

#include "recordedit.h"

#include <algorithm>
#include <cstring>

#include "adiflexer.h"
#include "adiftag_p.h"
#include "adiftext_p.h"
#include "newfield_p.h"

namespace norvane {

namespace {

using TKind = TAdifToken::TKind;

using adiftext::EqualsFolded;
using adiftext::IsBlank;
using adiftext::IsBreak;
using adiftext::IsPowerName;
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

// A field (its tag and data) or a marker, as the lexer reads a whole
// record.
struct TItem {
  TKind kind = TKind::Text;
  std::string_view tag;
  std::string_view data;
  std::size_t nameSize = 0;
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
          item.nameSize = tag.nameSize;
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

// A power field with a value: its data holds more than blanks. An empty
// field, or one of blanks only, gives no power, as if it were missing.
bool HoldsPower(std::string_view record, const TRecordIndex& index) {
  for (const auto& f : index.fields) {
    if (IsPowerName(record.substr(f.tag + 1, f.nameSize)) && !Trim(record.substr(f.data, f.end - f.data)).empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

TRecordEditor::TRecordEditor(const TPowerValues& values)
    : values_(values), newFields_(std::make_unique<TNewFields>(values_)) {}

TRecordEditor::~TRecordEditor() = default;

TEditedRecord TRecordEditor::Edit(std::string_view record, bool atFileStart) {
  read_.Clear();
  TItemReader reader(record);
  TItem item;
  bool ends = false;
  while (reader.Next(item)) {
    ends = item.kind == TKind::EndOfRecord;
    if (ends) {
      ends = item.tag.data() + item.tag.size() == record.data() + record.size();
      break;
    }
    if (item.kind != TKind::Field) continue;  // an <EOH> within the records is text
    const auto at = static_cast<std::size_t>(item.tag.data() - record.data());
    const std::size_t data = at + item.tag.size();
    read_.fields.push_back({at, data, data + item.data.size(), item.nameSize});
    if (item.power) read_.power = true;
  }
  if (!ends) return {TRecordFate::LeftAlone, record, {}, {}};
  return Edit(record, read_, atFileStart);
}

TEditedRecord TRecordEditor::Edit(std::string_view record, const TRecordIndex& index, bool atFileStart) {
  const auto as = [&](TRecordFate fate) { return TEditedRecord{fate, record, {}, {}}; };
  if (index.fields.empty() || (values_.OnlyNew && index.power && HoldsPower(record, index))) {
    return as(TRecordFate::Kept);
  }
  const std::size_t eor = record.size() - 5;
  const auto nameOf = [&](const TRecordField& f) { return record.substr(f.tag + 1, f.nameSize); };
  // A field that holds "<eor>" has a declared length that is almost surely
  // wrong.
  const auto holdsEor = [&](const TRecordField& f, std::string_view data) {
    return index.eorKnown ? f.eorInData : ContainsFolded(data, "<eor>");
  };
  const std::string* value = &values_.DIGI;
  bool modeSeen = false;
  bool callSeen = false;
  bool lowerCase = false;
  bool powerHoldsEor = false;
  for (const auto& f : index.fields) {
    const std::string_view data = record.substr(f.data, f.end - f.data);
    if (holdsEor(f, data)) {
      if (!IsPowerName(nameOf(f))) return as(TRecordFate::LeftAlone);
      powerHoldsEor = true;
    }
    if (f.nameSize != 4 || (modeSeen && callSeen)) continue;
    const std::string_view name = nameOf(f);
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
    for (const auto& f : index.fields) {
      const std::string_view data = record.substr(f.data, f.end - f.data);
      if (IsPowerName(nameOf(f)) && data != *value && holdsEor(f, data)) return as(TRecordFate::LeftAlone);
    }
  }
  const std::string_view field =
      newFields_->Text(value == &values_.CW ? TNewFields::TKind::CW
                       : value == &values_.SSB ? TNewFields::TKind::SSB
                                               : TNewFields::TKind::Other,
                       lowerCase);

  if (!index.power) {
    // A whole field put in where a tag begins changes no other reading.
    return {TRecordFate::Stamped, record.substr(0, eor), field, record.substr(eor)};
  }
  Cut(record, index, field, atFileStart);
  // Whatever the cut did, the other fields must read as before, and the
  // new field (without the blank behind it) must be the only power field.
  // Up to the end of the field before the first power field the bytes
  // are the same, and no tag read there looks past that end (the next
  // "<" stops it): both readings stand there alike, outside any tag and
  // data, and the check starts there.
  std::size_t same = 0;
  for (const auto& f : index.fields) {
    if (IsPowerName(nameOf(f))) break;
    same = f.end;
  }
  if (!ReadsAlike(record.substr(same), std::string_view(stamped_).substr(same), field.substr(0, field.size() - 1))) {
    return as(TRecordFate::LeftAlone);
  }
  return {TRecordFate::Stamped, stamped_, {}, {}};
}

void TRecordEditor::Cut(std::string_view record, const TRecordIndex& index, std::string_view field,
                        bool atFileStart) {
  const std::vector<TRecordField>& fields = index.fields;
  const std::size_t eor = record.size() - 5;
  const auto isPower = [&](const TRecordField& f) { return IsPowerName(record.substr(f.tag + 1, f.nameSize)); };
  stamped_.clear();
  std::size_t kept = 0;     // the record is copied up to here
  std::size_t prevEnd = 0;  // the end of the last field before the one looked at
  for (std::size_t i = 0; i < fields.size();) {
    if (!isPower(fields[i])) {
      prevEnd = fields[i].end;
      ++i;
      continue;
    }
    // A run of power fields with only blanks between them, each with the
    // blanks behind it up to the line break.
    const std::size_t from = fields[i].tag;
    std::size_t to = from;
    while (i < fields.size() && fields[i].tag == to && isPower(fields[i])) {
      to = fields[i].end;
      while (to < eor && IsLineBlank(record[to])) ++to;
      ++i;
    }
    // A line left holding only blanks goes, with its line break. The
    // blanks in front must be text, not the end of a field's data.
    std::size_t start = from;
    while (start > prevEnd && IsLineBlank(record[start - 1])) --start;
    const bool lineBegins = start == 0 ? atFileStart : IsBreak(record[start - 1]);
    std::size_t cutFrom = from;
    std::size_t cutTo = to;
    if (lineBegins && start >= kept && IsBreak(record[to])) {
      cutFrom = start;
      cutTo = to + (record[to] == '\r' && record[to + 1] == '\n' ? 2 : 1);
    }
    stamped_.append(record.substr(kept, cutFrom - kept));
    kept = cutTo;
    prevEnd = fields[i - 1].end;
  }
  stamped_.append(record.substr(kept, eor - kept));
  stamped_.append(field);
  stamped_.append(record.substr(eor));
}

}  // namespace norvane
