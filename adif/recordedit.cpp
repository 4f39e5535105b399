// The edit of one ADIF record (TRecordEditor): the choice of the value and
// the name's case, the cut of the old power fields, and the checks that
// leave a record alone. Finding records in a stream is adifrecords.cpp's.

#include "recordedit.h"

#include <algorithm>
#include <cstring>

#include "adiflexer.h"
#include "adiftag_p.h"
#include "adiftext_p.h"
#include "conditions.h"
#include "newfield_p.h"
#include "powerrepair.h"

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

// A field that holds "<eor>" has a declared length that is almost surely
// wrong.
bool HoldsEor(std::string_view record, const TRecordIndex& index, const TRecordField& f) {
  return index.eorKnown ? f.eorInData : ContainsFolded(record.substr(f.data, f.end - f.data), "<eor>");
}

TRecordGroup GroupOf(TModeGroup group) {
  switch (group) {
    case TModeGroup::CW: return TRecordGroup::CW;
    case TModeGroup::Phone: return TRecordGroup::Phone;
    case TModeGroup::Other: break;
  }
  return TRecordGroup::Other;
}

// The names the edit looks for, each compared in one step
// (adiftext::EqualsFoldedAt); STATION_CALLSIGN in two halves.
constexpr adiftext::TFoldedText kBand = adiftext::Folded("band");
constexpr adiftext::TFoldedText kFreq = adiftext::Folded("freq");
constexpr adiftext::TFoldedText kMode = adiftext::Folded("mode");
constexpr adiftext::TFoldedText kCall = adiftext::Folded("call");
constexpr adiftext::TFoldedText kTxPwr = adiftext::Folded("tx_pwr");
constexpr adiftext::TFoldedText kQsoDate = adiftext::Folded("qso_date");
constexpr adiftext::TFoldedText kOperator = adiftext::Folded("operator");
constexpr adiftext::TFoldedText kStation = adiftext::Folded("station_");
constexpr adiftext::TFoldedText kCallsign = adiftext::Folded("callsign");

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

}  // namespace

bool HoldsPower(std::string_view record, const TRecordIndex& index) {
  for (const auto& f : index.fields) {
    if (IsPowerName(record.substr(f.tag + 1, f.nameSize)) && !Trim(record.substr(f.data, f.end - f.data)).empty()) {
      return true;
    }
  }
  return false;
}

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
  if (index.fields.empty()) return {TRecordFate::Kept, record, {}, {}};
  ++number_;
  if (values_.Rules.Any()) return EditByRules(record, index, atFileStart);
  const TEditedRecord edited = EditPlain(record, index, atFileStart);
  if (edited.fate == TRecordFate::Stamped) Count(GroupOf(group_), record, index);
  if (edited.fate == TRecordFate::Kept) Count(TRecordGroup::Kept, record, index);
  return edited;
}

void TRecordEditor::PassedUnread(bool keptOld) {
  ++number_;
  if (keptOld) ++counts_.of[static_cast<std::size_t>(TRecordGroup::Kept)];
}

TEditedRecord TRecordEditor::EditByRules(std::string_view record, const TRecordIndex& index, bool atFileStart) {
  const TRecordRules& rules = values_.Rules;
  // One walk for the fields the rules read (a field of blanks only is
  // taken as missing) and for what the stamping reads.
  TConditionFields fields;
  TStampScan scan;
  bool eorInData = false;  // a field other than a power field holds "<eor>"
  bool modeSeen = false;
  bool callSeen = false;
  bool powerGiven = false;  // a power field holds more than blanks
  bool repairable = false;
  bool unreadable = false;
  const bool mayHoldEor = index.MayHoldEor();
  const char* const bytes = record.data();
  for (const auto& f : index.fields) {
    std::string_view* slot = nullptr;
    // A name is followed by ":", its length, ">", and the record by <EOR>:
    // 8 bytes from a name's first one lie within the record. Names are
    // told apart by their size before they are compared.
    const char* const name = bytes + f.tag + 1;
    const auto is = [name](const adiftext::TFoldedText& t) { return adiftext::EqualsFoldedAt(name, t); };
    bool power = false;
    switch (f.nameSize) {
      case 4:
        if (is(kBand)) {
          slot = &fields.band;
        } else if (is(kFreq)) {
          slot = &fields.freq;
        } else if (is(kMode)) {
          if (!modeSeen) scan.group = GroupOfMode({bytes + f.data, f.end - f.data}, rules.PhoneModes);
          modeSeen = true;
        } else if (is(kCall)) {
          if (!callSeen) scan.lowerCase = std::string_view(name, 4) == "call";
          callSeen = true;
        }
        break;
      case 6:
        power = is(kTxPwr);
        // An empty power field, or one of blanks only, is no power field.
        if (power && !Trim({bytes + f.data, f.end - f.data}).empty()) {
          powerGiven = true;
          if (!rules.Repair) break;
          const TWrittenPower::TKind kind = ReadWrittenPower({bytes + f.data, f.end - f.data}).kind;
          repairable = repairable || kind == TWrittenPower::TKind::Repaired;
          unreadable = unreadable || kind == TWrittenPower::TKind::NoPower;
        }
        break;
      case 8:
        if (is(kQsoDate)) {
          slot = &fields.date;
        } else if (is(kOperator)) {
          slot = &fields.op;
        }
        break;
      case 16:
        if (is(kStation) && adiftext::EqualsFoldedAt(name + 8, kCallsign)) slot = &fields.station;
        break;
      default:
        break;
    }
    if (mayHoldEor && HoldsEor(record, index, f)) {
      eorInData = eorInData || !power;
      scan.powerHoldsEor = scan.powerHoldsEor || power;
    }
    if (slot && slot->empty()) *slot = Trim({bytes + f.data, f.end - f.data});
  }
  if (rules.AnyCondition()) {
    const TOutsideWhy why = CheckConditions(rules, fields);
    if (why != TOutsideWhy::None) {
      Count(TRecordGroup::Outside, record, index, why);
      return {TRecordFate::Outside, record, {}, {}};
    }
  }
  if (unreadable) Count(TRecordGroup::Unreadable, record, index);
  if (rules.Stamp && !(values_.OnlyNew && powerGiven)) {
    if (eorInData) return {TRecordFate::LeftAlone, record, {}, {}};
    const TEditedRecord edited = StampScanned(record, index, atFileStart, scan);
    if (edited.fate == TRecordFate::Stamped) Count(GroupOf(group_), record, index);
    return edited;
  }
  if (repairable) {
    // Every field but the repaired ones is written as it stands, and a
    // repaired one is whole with its new length: only a record whose
    // declared lengths are wrong could read otherwise.
    if (eorInData || scan.powerHoldsEor) return {TRecordFate::LeftAlone, record, {}, {}};
    Repair(record, index);
    Count(TRecordGroup::Kept, record, index);
    Count(TRecordGroup::Repaired, record, index);
    return {TRecordFate::Repaired, stamped_, {}, {}};
  }
  Count(TRecordGroup::Kept, record, index);
  return {TRecordFate::Kept, record, {}, {}};
}

void TRecordEditor::Repair(std::string_view record, const TRecordIndex& index) {
  stamped_.clear();
  std::size_t kept = 0;
  for (const auto& f : index.fields) {
    if (f.nameSize != 6 || !IsPowerName(record.substr(f.tag + 1, f.nameSize))) continue;
    const TWrittenPower power = ReadWrittenPower(record.substr(f.data, f.end - f.data));
    if (power.kind != TWrittenPower::TKind::Repaired) continue;
    // "<" name ":" length, then the type, if any, and ">" as they stand.
    std::size_t rest = f.tag + 1 + f.nameSize + 1;
    while (rest < f.data && record[rest] >= '0' && record[rest] <= '9') ++rest;
    stamped_.append(record.substr(kept, f.tag + 1 + f.nameSize + 1 - kept));
    stamped_.append(std::to_string(power.number.size()));
    stamped_.append(record.substr(rest, f.data - rest));
    stamped_.append(power.number);
    kept = f.end;
  }
  stamped_.append(record.substr(kept));
}

void TRecordEditor::Count(TRecordGroup group, std::string_view record, const TRecordIndex& index, TOutsideWhy why) {
  const auto g = static_cast<std::size_t>(group);
  ++counts_.of[g];
  if (namedIn_[g] >= TRuleCounts::kNamedPerGroup) return;
  ++namedIn_[g];
  TNamedRecord named{.group = group, .number = number_, .why = why};
  bool callSeen = false;
  bool dateSeen = false;
  for (const auto& f : index.fields) {
    const std::string_view name = record.substr(f.tag + 1, f.nameSize);
    const std::string_view data = Trim(record.substr(f.data, f.end - f.data));
    if (!callSeen && EqualsFolded(name, "call")) {
      callSeen = true;
      named.call = data.substr(0, 32);
    } else if (!dateSeen && EqualsFolded(name, "qso_date")) {
      dateSeen = true;
      named.date = data.substr(0, 32);
    }
  }
  counts_.named.push_back(std::move(named));
}

TEditedRecord TRecordEditor::EditPlain(std::string_view record, const TRecordIndex& index, bool atFileStart) {
  if (values_.OnlyNew && index.power && HoldsPower(record, index)) return {TRecordFate::Kept, record, {}, {}};
  TStampScan scan;
  bool modeSeen = false;
  bool callSeen = false;
  // Where the reader found no "<eor>" in any field's data, the walk ends
  // with the first MODE and CALL.
  const bool mayHoldEor = index.MayHoldEor();
  for (const auto& f : index.fields) {
    if (mayHoldEor && HoldsEor(record, index, f)) {
      if (!IsPowerName(record.substr(f.tag + 1, f.nameSize))) return {TRecordFate::LeftAlone, record, {}, {}};
      scan.powerHoldsEor = true;
    }
    if (modeSeen && callSeen) {
      if (!mayHoldEor) break;
      continue;
    }
    if (f.nameSize != 4) continue;
    // 8 bytes from a name's first one lie within the record (EditByRules).
    const char* const name = record.data() + f.tag + 1;
    if (!modeSeen && adiftext::EqualsFoldedAt(name, kMode)) {
      modeSeen = true;
      scan.group = GroupOfMode(record.substr(f.data, f.end - f.data), values_.Rules.PhoneModes);
    } else if (!callSeen && adiftext::EqualsFoldedAt(name, kCall)) {
      callSeen = true;
      scan.lowerCase = std::string_view(name, 4) == "call";
    }
  }
  return StampScanned(record, index, atFileStart, scan);
}

TEditedRecord TRecordEditor::StampScanned(std::string_view record, const TRecordIndex& index, bool atFileStart,
                                          const TStampScan& scan) {
  const auto as = [&](TRecordFate fate) { return TEditedRecord{fate, record, {}, {}}; };
  const std::size_t eor = record.size() - 5;
  const auto nameOf = [&](const TRecordField& f) { return record.substr(f.tag + 1, f.nameSize); };
  const std::string* value = scan.group == TModeGroup::CW      ? &values_.CW
                             : scan.group == TModeGroup::Phone ? &values_.SSB
                                                               : &values_.DIGI;
  const bool lowerCase = scan.lowerCase;
  const bool powerHoldsEor = scan.powerHoldsEor;
  // A power field holding exactly the value this run writes is the
  // exception: a value text may hold "<eor>" too, and a second run must
  // find its own field as it left it.
  if (powerHoldsEor) {
    for (const auto& f : index.fields) {
      const std::string_view data = record.substr(f.data, f.end - f.data);
      if (IsPowerName(nameOf(f)) && data != *value && HoldsEor(record, index, f)) return as(TRecordFate::LeftAlone);
    }
  }
  group_ = scan.group;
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
