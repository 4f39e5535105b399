// The ADIF-records reader, checked against a model written here on its own,
// from the description of the rules, and not against the reader's code: a
// whole-buffer reading by index, where the reader streams.
//
// Checked: the output and the counts equal the model's; the output without
// the new fields and the input without the old power fields (and the lines
// of blanks they leave) are the same bytes; a second run, with or without
// OnlyNew, changes nothing (OnlyNew counts again only a written value of
// blanks, which is no power); bytes fed in uneven chunks give the same as one
// whole buffer; the lexer's pieces make up the input, read alike in chunks
// and whole, and tell line breaks inside data as the model does.

#include "adifrecords_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "adiflexer.h"
#include "adifrecords.h"

namespace {

using norvane::TApplyOutcome;
using norvane::TPowerValues;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "adifrecords_check: broken: %s\n", what);
    std::abort();
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsLineBlank(char c) { return static_cast<unsigned char>(c) <= 32 && !IsBreak(c); }

// --- the model's reading ---

enum class TTok { Field, Eoh, Eor };

struct TTag {
  TTok kind = TTok::Field;
  std::size_t from = 0;      // its "<"
  std::size_t data = 0;      // after its ">"
  std::size_t to = 0;        // the end of its data (of the tag, for a marker)
  std::string name;          // folded
  std::string nameAsIs;
  bool cutShort = false;     // its data runs past the end of the text
};

constexpr std::size_t kMaxTag = 4096;

// Every tag of `s`, read from its start: fields by their declared length,
// the markers, and whatever else is text.
std::vector<TTag> Tags(std::string_view s) {
  std::vector<TTag> tags;
  const std::string_view stops(":<>,{}\r\n", 8);
  std::size_t i = 0;
  while (true) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) break;
    i = lt + 1;
    const std::size_t colon = s.find_first_of(stops, lt + 1);
    if (colon == std::string_view::npos || colon == lt + 1) continue;
    const std::string_view name = s.substr(lt + 1, colon - lt - 1);
    if (s[colon] == '>') {
      const std::string folded = Lower(name);
      if ((folded == "eoh" || folded == "eor") && colon + 1 - lt <= kMaxTag) {
        tags.push_back({folded == "eoh" ? TTok::Eoh : TTok::Eor, lt, colon + 1, colon + 1, folded,
                        std::string(name), false});
        i = colon + 1;
      }
      continue;
    }
    if (s[colon] != ':') continue;
    std::size_t j = colon + 1;
    const std::size_t digits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j == digits || j >= s.size()) continue;
    // Lengths too large for the text all read alike: past its end.
    std::uint64_t length = 0;
    for (std::size_t d = digits; d < j; ++d) {
      length = std::min<std::uint64_t>(length * 10 + static_cast<std::uint64_t>(s[d] - '0'), 1u << 30);
    }
    if (s[j] == ':') {
      const std::size_t type = ++j;
      while (j < s.size() && ((s[j] >= 'a' && s[j] <= 'z') || (s[j] >= 'A' && s[j] <= 'Z'))) ++j;
      if (j == type || j >= s.size()) continue;
    }
    if (s[j] != '>' || j + 1 - lt > kMaxTag) continue;
    TTag t{TTok::Field, lt, j + 1, 0, Lower(name), std::string(name), false};
    t.cutShort = length > s.size() - t.data;
    t.to = t.cutShort ? s.size() : t.data + length;
    tags.push_back(t);
    i = t.to;
  }
  return tags;
}

// --- the model's rules ---

struct TModel {
  std::string out;
  TApplyOutcome outcome;
};

std::string NewField(const std::vector<TTag>& fields, std::string_view record, const TPowerValues& v) {
  const std::string* value = &v.DIGI;
  for (const auto& f : fields) {
    if (f.name != "mode") continue;
    std::string_view data = record.substr(f.data, f.to - f.data);
    while (!data.empty() && static_cast<unsigned char>(data.front()) <= 32) data.remove_prefix(1);
    while (!data.empty() && static_cast<unsigned char>(data.back()) <= 32) data.remove_suffix(1);
    const std::string mode = Lower(data);
    if (mode == "cw") value = &v.CW;
    if (mode == "ssb" || mode == "usb" || mode == "lsb") value = &v.SSB;
    break;
  }
  bool lower = false;
  for (const auto& f : fields) {
    if (f.name == "call") {
      lower = f.nameAsIs == "call";
      break;
    }
  }
  return std::string(lower ? "<tx_pwr:" : "<TX_PWR:") + std::to_string(value->size()) + ">" + *value + " ";
}

// `record` without its power fields: each goes with the blanks behind it,
// and a line then holding only blanks (all of them text) goes with its
// break. The first line counts as a line only when the record begins the
// file.
std::string WithoutPower(std::string_view record, const std::vector<TTag>& tags, bool beginsFile) {
  const std::size_t n = record.size();
  std::vector<char> gone(n, 0);
  std::vector<char> text(n, 1);
  for (const auto& t : tags) {
    std::fill(text.begin() + t.from, text.begin() + t.to, 0);
    if (t.kind != TTok::Field || t.name != "tx_pwr") continue;
    std::size_t to = t.to;
    while (to < n && IsLineBlank(record[to])) ++to;
    std::fill(gone.begin() + t.from, gone.begin() + to, 1);
  }
  // The lines of what is left, each checked whole.
  std::size_t i = 0;
  bool first = true;
  while (i < n) {
    std::size_t e = i;
    bool cut = false;
    bool blank = true;
    while (e < n && !(IsBreak(record[e]) && !gone[e])) {
      if (gone[e]) {
        cut = true;
      } else if (!IsLineBlank(record[e]) || !text[e]) {
        blank = false;
      }
      ++e;
    }
    if (e >= n) break;  // the record's last line holds its end tag
    const std::size_t brk = record[e] == '\r' && e + 1 < n && record[e + 1] == '\n' ? 2 : 1;
    if (cut && blank && (!first || beginsFile)) {
      std::fill(gone.begin() + i, gone.begin() + e + brk, 1);
    }
    first = false;
    i = e + brk;
  }
  std::string out;
  for (std::size_t k = 0; k < n; ++k) {
    if (!gone[k]) out += record[k];
  }
  return out;
}

// The fields and markers of a record as they read: each field's tag and
// data, the power fields apart.
void Structure(std::string_view record, std::vector<std::string>& kept, std::vector<std::string>& power,
               bool& endsAtEor) {
  const auto tags = Tags(record);
  int eors = 0;
  for (const auto& t : tags) {
    const std::string bytes(record.substr(t.from, t.to - t.from));
    (t.kind == TTok::Field && t.name == "tx_pwr" ? power : kept).push_back(bytes);
    if (t.kind == TTok::Eor) ++eors;
  }
  endsAtEor = eors == 1 && !tags.empty() && tags.back().kind == TTok::Eor && tags.back().to == record.size();
}

// Stamps (or, with `strip`, only strips of their power fields) the records
// of `s`.
TModel Model(std::string_view s, const TPowerValues& v, bool strip = false) {
  TModel m;
  const auto tags = Tags(s);
  std::size_t begin = 0;  // the first tag after the header
  std::size_t at = 0;     // the first byte after it
  bool headerEnd = false;
  for (const auto& t : tags) {
    if (t.kind == TTok::Field) continue;
    if (t.kind == TTok::Eoh) {
      headerEnd = true;
      at = t.to;
      begin = static_cast<std::size_t>(&t - tags.data()) + 1;
    }
    break;
  }
  bool anyEor = false;
  for (const auto& t : tags) anyEor = anyEor || t.kind == TTok::Eor;
  m.outcome.HeaderSeen = headerEnd || anyEor;
  m.out.assign(s.substr(0, at));
  std::vector<TTag> fields;
  std::vector<TTag> inRecord;
  for (std::size_t k = begin; k < tags.size(); ++k) {
    const TTag& t = tags[k];
    TTag rel = t;
    rel.from -= at;
    rel.data -= at;
    rel.to -= at;
    if (t.kind == TTok::Field) fields.push_back(rel);
    if (t.kind != TTok::Eor) {
      inRecord.push_back(rel);
      continue;
    }
    const std::string_view record = s.substr(at, t.to - at);
    const bool beginsFile = at == 0;
    at = t.to;
    const auto fieldsHere = std::move(fields);
    auto tagsHere = std::move(inRecord);
    tagsHere.push_back(rel);
    fields.clear();
    inRecord.clear();
    const std::string field = fieldsHere.empty() ? std::string() : NewField(fieldsHere, record, v);
    const std::string value = field.empty() ? std::string() : field.substr(field.find('>') + 1, field.size() - field.find('>') - 2);
    bool power = false;  // a power field with a value: more than blanks
    bool eorInData = false;
    for (const auto& f : fieldsHere) {
      if (f.name == "tx_pwr") {
        for (const char c : record.substr(f.data, f.to - f.data)) power = power || static_cast<unsigned char>(c) > 32;
      }
      const std::string_view data = record.substr(f.data, f.to - f.data);
      // But for a power field that holds the very value written.
      if (f.name == "tx_pwr" && data == value) continue;
      eorInData = eorInData || Lower(data).find("<eor>") != std::string::npos;
    }
    if (strip) {
      m.out += WithoutPower(record, tagsHere, beginsFile);
      continue;
    }
    if (fieldsHere.empty() || (v.OnlyNew && power)) {
      if (!fieldsHere.empty()) ++m.outcome.SkippedOld;
      m.out += record;
      continue;
    }
    if (eorInData) {
      m.out += record;
      ++m.outcome.LeftAlone;
      continue;
    }
    // The cut leaves the end tag as it is: the new field goes in front of it.
    const std::string_view eor = record.substr(rel.from);
    std::string stamped = WithoutPower(record, tagsHere, beginsFile);
    stamped.resize(stamped.size() - eor.size());
    stamped += field;
    stamped += eor;
    std::vector<std::string> keptBefore, powerBefore, keptAfter, powerAfter;
    bool endsBefore = false;
    bool endsAfter = false;
    Structure(record, keptBefore, powerBefore, endsBefore);
    Structure(stamped, keptAfter, powerAfter, endsAfter);
    if (endsAfter && keptAfter == keptBefore && powerAfter.size() == 1 && powerAfter.front() + " " == field) {
      m.out += stamped;
      ++m.outcome.RecordsSet;
    } else {
      m.out += record;
      ++m.outcome.LeftAlone;
    }
  }
  m.out += s.substr(at);
  if (m.outcome.HeaderSeen && !fields.empty()) m.outcome.CutShort = 1;
  return m;
}

// --- the reader under test ---

struct TRun {
  std::string out;
  TApplyOutcome outcome;
};

TRun Run(std::string_view s, const TPowerValues& v) {
  TRun r;
  r.outcome = norvane::ApplyAdifRecords(s, v, r.out);
  return r;
}

TRun RunInPieces(std::string_view s, const TPowerValues& v, std::uint8_t pieces) {
  TRun r;
  norvane::TAdifRecordWriter writer(v, [&r](std::string_view piece) { r.out.append(piece); });
  std::size_t at = 0;
  unsigned k = pieces;
  while (at < s.size()) {
    k = k * 33 + 7;
    std::size_t n = std::min<std::size_t>(s.size() - at, (k >> 3) % (2u + (pieces & 31u)));
    if (n == 0) {
      writer.Add({});  // an empty piece changes nothing
      n = 1;
    }
    writer.Add(s.substr(at, n));
    at += n;
  }
  writer.Finish();
  r.outcome = writer.Outcome();
  return r;
}

bool Same(const TApplyOutcome& a, const TApplyOutcome& b) {
  return a.RecordsSet == b.RecordsSet && a.HeaderSeen == b.HeaderSeen && a.LeftAlone == b.LeftAlone &&
         a.CutShort == b.CutShort && a.SkippedOld == b.SkippedOld;
}

// The lexer's pieces, with runs of text and of one field's data joined, and
// where each line break was: text or data.
struct TLexed {
  std::vector<std::pair<int, std::string>> pieces;
  std::string all;
  bool inData = false;
};

TLexed Lex(std::string_view s, std::size_t chunk) {
  TLexed l;
  norvane::TAdifLexer lexer;
  norvane::TAdifToken t;
  auto take = [&] {
    while (lexer.Next(t)) {
      const int kind = static_cast<int>(t.kind);
      const bool joins = !l.pieces.empty() && l.pieces.back().first == kind &&
                         (t.kind == norvane::TAdifToken::TKind::Text || t.kind == norvane::TAdifToken::TKind::Data);
      if (joins) {
        l.pieces.back().second.append(t.bytes);
      } else {
        l.pieces.emplace_back(kind, std::string(t.bytes));
      }
      l.all.append(t.bytes);
    }
  };
  for (std::size_t at = 0; at < s.size(); at += chunk) {
    lexer.Feed(s.substr(at, chunk));
    take();
  }
  lexer.Finish();
  take();
  l.inData = lexer.InData();
  return l;
}

void CheckLexer(std::string_view s, std::uint8_t pieces) {
  const TLexed whole = Lex(s, std::max<std::size_t>(s.size(), 1));
  Check(whole.all == s, "the lexer's pieces do not make up the input");
  const TLexed chunked = Lex(s, 1 + pieces % 13);
  Check(chunked.all == s, "the lexer's pieces fed in chunks do not make up the input");
  Check(chunked.pieces == whole.pieces, "the lexer reads chunks differently from the whole");
  Check(chunked.inData == whole.inData, "the lexer ends in data differently in chunks");

  // Against the model: the same fields and markers.
  const auto tags = Tags(s);
  std::size_t k = 0;
  for (const auto& p : whole.pieces) {
    using TKind = norvane::TAdifToken::TKind;
    const auto kind = static_cast<TKind>(p.first);
    if (kind == TKind::Text || kind == TKind::Data) continue;
    Check(k < tags.size(), "the lexer reads a tag the model does not");
    const TTag& t = tags[k++];
    const TKind expected = t.kind == TTok::Field ? TKind::Field : t.kind == TTok::Eoh ? TKind::EndOfHeader
                                                                                    : TKind::EndOfRecord;
    Check(kind == expected && p.second == s.substr(t.from, t.data - t.from), "the lexer reads a tag differently");
  }
  Check(k == tags.size(), "the model reads a tag the lexer does not");
  Check(whole.inData == (!tags.empty() && tags.back().cutShort), "the lexer's end in data differs from the model");

  // Fed a line at a time, the lexer tells whether each break is data.
  std::vector<char> inData(s.size(), 0);
  for (const auto& t : tags) std::fill(inData.begin() + t.data, inData.begin() + t.to, 1);
  norvane::TAdifLexer lexer;
  norvane::TAdifToken t;
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!IsBreak(s[i])) continue;
    lexer.Feed(s.substr(from, i - from));
    while (lexer.Next(t)) {
    }
    Check(lexer.InData() == (inData[i] != 0), "the lexer tells a line break in data wrongly");
    from = i;
  }
}

}  // namespace

std::vector<TModelField> ModelFields(std::string_view s) {
  std::vector<TModelField> fields;
  for (const TTag& t : Tags(s)) {
    if (t.kind == TTok::Field) fields.push_back({t.nameAsIs, t.data, t.to});
  }
  return fields;
}

void CheckAdifRecords(std::string_view bytes, const TPowerValues& values, std::uint8_t pieces) {
  CheckLexer(bytes, pieces);

  const TRun first = Run(bytes, values);
  const TModel model = Model(bytes, values);
  Check(first.out == model.out, "the output differs from the model");
  Check(Same(first.outcome, model.outcome), "the counts differ from the model");

  // Only power fields (and the lines of blanks they leave) changed.
  Check(Model(first.out, values, true).out == Model(bytes, values, true).out,
        "a byte other than a power field changed");

  const TRun chunked = RunInPieces(bytes, values, pieces);
  Check(chunked.out == first.out, "bytes fed in chunks give another output");
  Check(Same(chunked.outcome, first.outcome), "bytes fed in chunks give other counts");

  // A value of blanks only writes a power field that is no power: OnlyNew
  // stamps it again, to the same bytes.
  bool blankValue = false;
  for (const std::string* value : {&values.CW, &values.SSB, &values.DIGI}) {
    bool blank = true;
    for (const char c : *value) blank = blank && static_cast<unsigned char>(c) <= 32;
    blankValue = blankValue || blank;
  }
  const TRun second = Run(first.out, values);
  Check(second.out == first.out, "a second run changed the log");
  Check(second.outcome.LeftAlone == first.outcome.LeftAlone, "a second run leaves other records alone");
  const std::int64_t again = !values.OnlyNew ? first.outcome.RecordsSet
                             : blankValue     ? Model(first.out, values).outcome.RecordsSet
                                              : 0;
  Check(second.outcome.RecordsSet == again, "a second run counts differently");
  TPowerValues onlyNew = values;
  onlyNew.OnlyNew = true;
  const TRun third = Run(first.out, onlyNew);
  Check(third.out == first.out, "a run with OnlyNew after a run changed the log");
  Check(third.outcome.RecordsSet == (blankValue ? Model(first.out, onlyNew).outcome.RecordsSet : 0),
        "a run with OnlyNew after a run counts records");
}
