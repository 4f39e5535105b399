// Fuzz target over the text path of a run: bytes -> lines -> stamped lines
// -> bytes. Each check aborts on failure, so that any broken rule is a
// finding.
//
// Input: four control bytes, then the log.
//   byte 0  bit 0: OnlyNew; bits 1-3: the line reader's chunk size;
//           bits 4-7: the largest piece one read of the reader hands over
//   byte 1, 2, 3: the CW, SSB and DIGI value texts, picked from kValues
// The rules are checked against a model written here on its own, from the
// description of the record rules, and not against the stamper's code.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adifrecords_check.h"
#include "linelist.h"
#include "stamp.h"

namespace {

using norvane::TLineList;
using norvane::TPowerValues;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "stamp_fuzz: broken: %s\n", what);
    std::abort();
  }
}

// Value texts as a window or a command line could hand them over (no line
// breaks: neither lets one through), hostile ones included.
const std::string kValues[] = {"5",  "10",         "100",    "",           "+1e3", "<MODE:2>CW", "<mode:3>ssb",
                               "x<eor>", "tx_pwr", " 7 ", "<call", std::string("\0", 1), "<A:9>", "\t",
                               "1500", "\xc8\xe2"};

std::string Fold(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

struct TField {
  std::string_view name;
  std::string_view text;  // from "<" through the data
  std::size_t from = 0;
  std::size_t to = 0;
  bool overlong = false;  // claims data past the end of `s`
};

// The fields of `s`, each read by its declared length: "<NAME:LEN>" or
// "<NAME:LEN:T>" with NAME free of ":<>,{}", LEN digits, T letters, then LEN
// bytes of data. Whatever is not such a tag is passed over. A field that
// claims more data than `s` holds ends `s`. `markers`, when given, gets
// where each "<eor>" and "<eoh>" tag between the fields begins.
std::vector<TField> Fields(std::string_view s, std::vector<std::size_t>* markers = nullptr) {
  std::vector<TField> out;
  std::size_t i = 0;
  const std::string_view stops(":<>,{}", 6);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  while ((i = s.find('<', i)) != std::string_view::npos) {
    const std::size_t lt = i++;
    const std::string tag = Fold(s.substr(lt, 5));
    if (tag == "<eor>" || tag == "<eoh>") {
      if (markers) markers->push_back(lt);
      continue;
    }
    std::size_t j = lt + 1;
    while (j < s.size() && stops.find(s[j]) == std::string_view::npos) ++j;
    if (j == lt + 1 || j >= s.size() || s[j] != ':') continue;
    const std::string_view name = s.substr(lt + 1, j - lt - 1);
    const std::size_t digits = ++j;
    unsigned long long length = 0;
    while (j < s.size() && isDigit(s[j])) {
      length = length > s.size() ? length : length * 10 + static_cast<unsigned>(s[j] - '0');
      ++j;
    }
    if (j == digits || j >= s.size()) continue;
    if (s[j] == ':') {
      const std::size_t type = ++j;
      while (j < s.size() && isLetter(s[j])) ++j;
      if (j == type || j >= s.size()) continue;
    }
    if (s[j] != '>') continue;
    const std::size_t data = j + 1;
    TField f;
    f.name = name;
    f.from = lt;
    f.overlong = length > s.size() - data;
    f.to = f.overlong ? s.size() : data + static_cast<std::size_t>(length);
    f.text = s.substr(f.from, f.to - f.from);
    out.push_back(f);
    if (f.overlong) break;
    i = f.to;
  }
  return out;
}

bool IsPower(const TField& f) { return Fold(f.name) == "tx_pwr"; }

// Where the closing "<eor>" of a record line starts, or npos for a line
// that is no record line.
std::size_t RecordEnd(std::string_view line) {
  std::size_t e = line.size();
  while (e > 0 && Blank(line[e - 1])) --e;
  if (e < 5 || Fold(line.substr(e - 5, 5)) != "<eor>") return std::string_view::npos;
  // at least the closing tag must survive trimming from the front too
  std::size_t b = 0;
  while (b < e && Blank(line[b])) ++b;
  if (e - b < 5) return std::string_view::npos;
  return e - 5;
}

// Where the last record of a record line begins: behind the last "<eor>"
// tag before the closing one, or 0.
std::size_t LastRecord(std::string_view line) {
  std::vector<std::size_t> markers;
  Fields(line.substr(0, RecordEnd(line)), &markers);
  std::size_t start = 0;
  for (std::size_t at : markers) {
    if (Fold(line.substr(at, 5)) == "<eor>") start = at + 5;
  }
  return start;
}

// What a record line after the header end becomes, or nothing when it stays.
// On a line of several records only the last one is read and changed.
std::optional<std::string> Model(std::string_view line, const TPowerValues& v) {
  const std::size_t eor = RecordEnd(line);
  if (eor == std::string_view::npos) return std::nullopt;
  const std::size_t start = LastRecord(line);
  if (v.OnlyNew && Fold(line.substr(start)).find("tx_pwr") != std::string::npos) return std::nullopt;
  const std::string_view body = line.substr(0, eor);
  std::string rest;
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  for (const TField& f : Fields(body)) {
    if (!IsPower(f) || f.from < start) {
      if (f.overlong) return std::nullopt;
      kept.push_back(f.text);
      continue;
    }
    rest.append(body.substr(at, f.from - at));
    at = f.to;
    while (at < body.size() && Blank(body[at])) ++at;
  }
  rest.append(body.substr(at));
  const std::string folded = Fold(rest.substr(start));
  const std::string& value = folded.find("<mode:2>cw") != std::string::npos    ? v.CW
                             : folded.find("<mode:3>ssb") != std::string::npos ? v.SSB
                                                                               : v.DIGI;
  const std::string field = std::string(rest.find("<call", start) != std::string::npos ? "<tx_pwr:" : "<TX_PWR:") +
                            std::to_string(value.size()) + ">" + value;
  std::string out = rest + field + " " + std::string(line.substr(eor));

  // The record is stamped only when every other field stays as it was, in
  // the same order, with the new one last: otherwise it is left alone.
  const std::vector<TField> after = Fields(std::string_view(out).substr(0, rest.size() + field.size() + 1));
  if (after.size() != kept.size() + 1 || after.back().text != field) return std::nullopt;
  // Nor may the cut make a record end: the line would hold one record more.
  if (LastRecord(out) != start) return std::nullopt;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (after[k].text != kept[k]) return std::nullopt;
  }
  return out;
}

bool IsHeaderEnd(std::string_view line) {
  std::size_t b = 0;
  std::size_t e = line.size();
  while (b < e && Blank(line[b])) ++b;
  while (e > b && Blank(line[e - 1])) --e;
  return Fold(line.substr(b, e - b)) == "<eoh>";
}

// Hands `rest` to a line reader at most `piece` bytes a read, consuming it.
norvane::TLineReader::TFill PiecesOf(std::string_view& rest, std::size_t piece) {
  return [&rest, piece](char* buffer, std::size_t room) {
    const std::size_t n = std::min({room, rest.size(), piece});
    std::memcpy(buffer, rest.data(), n);
    rest.remove_prefix(n);
    return n;
  };
}

// Written back with the breaks as read, by the rule, the stamped lines read
// back as they are, and the breaks as written are CR LF or as read. Read by
// ADIF's tags (the model's reading), every field other than TX_PWR keeps its
// name and data, breaks included, in the same order, whenever every line the
// stamping changed begins and ends outside a field's data in the input: a
// line that begins or ends inside a value is stamped by the line rule as if
// it did not, and that rule's reading is not the question here.
void CheckFieldsKeepTheirData(std::string_view bytes, const TLineList& stamped) {
  norvane::TLineBreaks breaks;
  const TLineList lines = norvane::SplitLines(bytes, &breaks);
  Check(breaks.size() == lines.size(), "not one break for each line");
  const std::string out = norvane::JoinLines(stamped, &breaks);
  norvane::TLineBreaks outBreaks;
  Check(norvane::SplitLines(out, &outBreaks) == stamped, "stamped lines with their breaks read back differently");
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    Check(outBreaks[i] == "\r\n" || outBreaks[i] == breaks[i], "a break is neither CR LF nor as read");
  }

  const auto before = ModelFields(bytes);
  const auto inData = [&](std::size_t at) {
    return std::any_of(before.begin(), before.end(), [&](const TModelField& f) { return f.data <= at && at < f.to; });
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t end = at + lines[i].size();
    if (stamped[i] != lines[i] && (inData(at) || inData(end))) return;
    at = end + breaks[i].size();
  }
  const auto others = [](std::string_view text, const std::vector<TModelField>& fields) {
    std::vector<std::pair<std::string, std::string_view>> kept;
    for (const auto& f : fields) {
      if (Fold(f.name) != "tx_pwr") kept.emplace_back(f.name, text.substr(f.data, f.to - f.data));
    }
    return kept;
  };
  Check(others(out, ModelFields(out)) == others(bytes, before),
        "read by ADIF's tags, a field other than TX_PWR lost or changed its data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  TPowerValues values;
  values.OnlyNew = (data[0] & 1) != 0;
  values.CW = kValues[data[1] % std::size(kValues)];
  values.SSB = kValues[data[2] % std::size(kValues)];
  values.DIGI = kValues[data[3] % std::size(kValues)];
  const std::size_t chunk = std::size_t{16} << ((data[0] >> 1) & 7);
  const std::size_t piece = 1 + (data[0] >> 4) * 7u;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  CheckAdifRecords(bytes, values, data[0]);

  // --- the line model ---
  const TLineList lines = norvane::SplitLines(bytes);
  std::string kept;
  for (char c : bytes) {
    if (c != '\r' && c != '\n') kept += c;
  }
  std::string joined;
  for (const auto& l : lines) {
    Check(l.find_first_of("\r\n") == std::string::npos, "a line holds a line break");
    joined += l;
  }
  Check(joined == kept, "a byte other than a line break was lost, added or moved");
  Check(norvane::SplitLines(norvane::JoinLines(lines)) == lines, "written lines read back differently");

  // The streaming reader, fed in uneven pieces, gives the same lines.
  std::string_view left = bytes;
  norvane::TLineReader reader(PiecesOf(left, piece), chunk);
  TLineList streamed;
  std::string_view line;
  while (reader.Next(line)) {
    if (!streamed.empty()) {
      const std::string_view brk = reader.BreakBeforeText();
      Check(brk == "\r\n" || brk == "\n" || brk == "\r", "a break is neither CR LF, LF nor CR");
    }
    streamed.emplace_back(line);
  }
  Check(streamed == lines, "the streaming reader and SplitLines disagree");

  // --- stamping ---
  TLineList stamped = lines;
  const auto outcome = norvane::ApplyTxPwr(stamped, values);
  Check(stamped.size() == lines.size(), "stamping changed the number of lines");
  bool header = false;
  std::int64_t count = 0;
  std::int64_t ends = 0;     // record lines after the header end
  std::int64_t skipped = 0;  // of them, those OnlyNew skips
  std::int64_t multi = 0;    // of them, those holding several records
  std::int64_t inLine = 0;   // header-end tags sharing their line, up to the header end
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!header) {
      Check(stamped[i] == lines[i], "a line up to the header end changed");
      header = IsHeaderEnd(lines[i]);
      std::vector<std::size_t> markers;
      Fields(lines[i], &markers);
      const bool eoh = std::any_of(markers.begin(), markers.end(), [&](std::size_t at) {
        return Fold(std::string_view(lines[i]).substr(at, 5)) == "<eoh>";
      });
      if (!header && eoh) ++inLine;
      continue;
    }
    if (RecordEnd(lines[i]) != std::string_view::npos) {
      ++ends;
      const std::size_t start = LastRecord(lines[i]);
      if (start > 0) ++multi;
      if (values.OnlyNew && Fold(std::string_view(lines[i]).substr(start)).find("tx_pwr") != std::string::npos) {
        ++skipped;
      }
    }
    const auto expected = Model(lines[i], values);
    if (expected) {
      Check(stamped[i] == *expected, "a record line was stamped differently from the rules");
      ++count;
    } else {
      Check(stamped[i] == lines[i], "a line that must stay as it is was changed");
    }
  }
  Check(outcome.HeaderSeen == header, "HeaderSeen is wrong");
  Check(outcome.MultiRecordLines == multi, "MultiRecordLines is not the number of lines of several records");
  Check(outcome.HeaderEndInLine == inLine, "HeaderEndInLine is not the number of header ends sharing a line");
  Check(outcome.RecordsSet == count, "RecordsSet is not the number of stamped lines");
  // Every record is stamped, skipped by OnlyNew or counted as left alone.
  Check(outcome.LeftAlone == ends - skipped - count, "LeftAlone is not the number of records left alone");

  // The pieces and the whole line agree.
  norvane::TStamper whole(values);
  norvane::TStamper pieces(values);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string out;
    norvane::TStampedLine p;
    const bool a = whole.Stamp(lines[i], out);
    const bool b = pieces.Stamp(lines[i], p);
    Check(a == b, "the pieces and the string stamping disagree on a line");
    if (a) {
      Check(out == std::string(p.before) + std::string(p.field) + std::string(p.after),
            "the pieces do not make up the stamped line");
      Check(p.size() == out.size(), "the pieces' size is wrong");
    }
  }
  Check(whole.Outcome().RecordsSet == pieces.Outcome().RecordsSet, "the pieces count differently");

  // --- back to bytes, and stamping again ---
  Check(norvane::SplitLines(norvane::JoinLines(stamped)) == stamped, "stamped lines read back differently");
  CheckFieldsKeepTheirData(bytes, stamped);
  TLineList again = stamped;
  const auto second = norvane::ApplyTxPwr(again, values);
  // With OnlyNew, a second run skips what the first one stamped.
  Check(second.RecordsSet == (values.OnlyNew ? 0 : outcome.RecordsSet), "a second run counts differently");
  Check(again == stamped, "a second run with the same values changed the log");
  TPowerValues onlyNew = values;
  onlyNew.OnlyNew = true;
  again = stamped;
  Check(norvane::ApplyTxPwr(again, onlyNew).RecordsSet == 0, "a run with OnlyNew after a run counts records");
  Check(again == stamped, "a run with OnlyNew after a run changed the log");
  return 0;
}
