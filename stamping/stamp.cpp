#include "stamp.h"

#include <algorithm>
#include <charconv>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace norvane {

namespace {

inline unsigned char Fold(unsigned char c) {
  return static_cast<unsigned char>(c - 'A') < 26u ? static_cast<unsigned char>(c + 32) : c;
}

// Characters of code 0 to 32 are blanks: they are stripped around a line.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// `text` folded to small letters equals `lower`.
bool EqualsFolded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (Fold(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

inline bool IsNameChar(char c) {
  return c != ':' && c != '<' && c != '>' && c != ',' && c != '{' && c != '}';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct TSpan {
  std::size_t from = 0;
  std::size_t to = 0;
};

// A field length beyond this is taken as endless: no file is that large.
constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max() / 16;

// Reads the fields of a record line from `from` up to `eor`, its closing
// tag or its end, each by its declared length, so that tag-like text inside
// a field's data is never taken for a field. Calls `field(name, span)` for
// each field, the span running from the "<" through its data; the data of a
// field that claims to run past `eor` ends there, and nothing follows it.
// Text between fields that is not a complete tag is passed over.
//
// At a closing tag (`owed` null), returns false when such an overlong field
// is not a power field. At the end of an earlier line of a record (`owed`
// given), an overlong field goes on over the line break: `owed` gets how
// many bytes of its data are still to come, and false is returned when it
// is a power field, which could not be taken out whole.
//
// `other(lt)` is called for each "<" at `lt` that starts no field: a marker
// such as "<eor>", or stray text.
struct TNoOther {
  void operator()(std::size_t) const {}
};

template <class F, class O = TNoOther>
bool ReadFields(std::string_view line, std::size_t from, std::size_t eor, F&& field,
                std::size_t* owed = nullptr, O&& other = O{}) {
  const std::size_t n = line.size();
  std::size_t i = from;
  if (owed) *owed = 0;
  while (i < eor) {
    std::size_t lt = line.find('<', i);
    if (lt == std::string_view::npos || lt >= eor) break;
    i = lt + 1;  // where to go on when this "<" starts no tag
    std::size_t j = lt + 1;
    while (j < n && IsNameChar(line[j])) ++j;
    if (j == lt + 1 || j >= n || line[j] != ':') {
      other(lt);
      continue;
    }
    const std::string_view name = line.substr(lt + 1, j - lt - 1);
    std::size_t k = ++j;
    std::size_t length = 0;
    bool huge = false;
    // A length may reach far past this line, into later lines of the
    // record.
    while (j < n && IsDigit(line[j])) {
      if (length > kEndless / 10) huge = true;
      if (!huge) length = length * 10 + static_cast<std::size_t>(line[j] - '0');
      ++j;
    }
    if (j == k || j >= n) {
      other(lt);
      continue;
    }
    if (line[j] == ':') {
      k = ++j;
      while (j < n && IsLetter(line[j])) ++j;
      if (j == k || j >= n) {
        other(lt);
        continue;
      }
    }
    if (line[j] != '>') {
      other(lt);
      continue;
    }
    const std::size_t data = j + 1;  // a tag never reaches into the closing "<eor>"
    const bool beyond = huge || length > eor - data;
    const std::size_t end = beyond ? eor : data + length;
    field(name, TSpan{lt, end});
    if (beyond) {
      const bool power = EqualsFolded(name, "tx_pwr");
      if (!owed) return power;
      *owed = huge ? std::numeric_limits<std::size_t>::max() : length - (eor - data);
      return !power;
    }
    i = end;
  }
  return true;
}

void AppendNumber(std::string& out, std::size_t value) {
  char digits[24];
  auto res = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, res.ptr);
}

// `p` folded to small letters starts with `lower`.
inline bool StartsFolded(const char* p, const char* lower, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (Fold(static_cast<unsigned char>(p[i])) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

// Which of the markers a record line holds, in any case.
struct TMarks {
  bool power = false;  // "tx_pwr"
  bool cw = false;     // "<mode:2>cw"
  bool ssb = false;    // "<mode:3>ssb"
  bool call = false;   // "<call", exactly in this case
  bool eor = false;    // "<eor>", as a tag or as text
};

// Every marker has a "<" or a "_" at a fixed place, so only those bytes are
// looked at more closely.
inline void CheckMark(const char* p, std::size_t i, std::size_t n, TMarks& m) {
  if (p[i] == '<') {
    if (n - i >= 5 && p[i + 1] == 'c' && p[i + 2] == 'a' && p[i + 3] == 'l' && p[i + 4] == 'l') m.call = true;
    if (n - i >= 5 && StartsFolded(p + i + 1, "eor>", 4)) m.eor = true;
    if (n - i >= 10 && StartsFolded(p + i + 1, "mode:", 5)) {
      if (StartsFolded(p + i + 6, "2>cw", 4)) {
        m.cw = true;
      } else if (n - i >= 11 && StartsFolded(p + i + 6, "3>ssb", 5)) {
        m.ssb = true;
      }
    }
  } else if (i >= 2 && n - i >= 4 && StartsFolded(p + i - 2, "tx_pwr", 6)) {
    m.power = true;
  }
}

TMarks FindMarks(std::string_view text) {
  TMarks m;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i us = _mm_set1_epi8('_');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, us))));
    while (mask) {
      CheckMark(p, i + static_cast<std::size_t>(__builtin_ctz(mask)), n, m);
      mask &= mask - 1;
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '<' || p[i] == '_') CheckMark(p, i, n, m);
  }
  return m;
}

// The "<eor>" and "<eoh>" tags of a line, as the field walk meets them: the
// same text inside a field's data is data.
template <class F>
void ForEachMarker(std::string_view line, std::size_t end, std::string_view lower, F&& found) {
  ReadFields(line, 0, end, [](std::string_view, TSpan) {}, nullptr, [&](std::size_t lt) {
    if (end - lt >= lower.size() && EqualsFolded(line.substr(lt, lower.size()), lower)) found(lt);
  });
}

// Where the last record of a record line begins: just behind the last
// "<eor>" tag before the closing one at `eor`, or 0 when the line holds one
// record.
std::size_t LastRecordStart(std::string_view line, std::size_t eor) {
  std::size_t start = 0;
  ForEachMarker(line, eor, "<eor>", [&](std::size_t lt) { start = lt + 5; });
  return start;
}

// Appends a stamped line, put together from its pieces.
void AppendPieces(const TStampedLine& pieces, std::string& out) {
  out.reserve(out.size() + pieces.size());
  out.append(pieces.before);
  out.append(pieces.field);
  out.append(pieces.after);
}

std::string_view Trim(std::string_view line) {
  std::size_t b = 0;
  std::size_t e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  return line.substr(b, e - b);
}

}  // namespace

TLineKind TStamper::Classify(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (!outcome_.HeaderSeen) {
    // Only a line that holds the header-end tag and nothing else counts.
    if (EqualsFolded(trimmed, "<eoh>")) {
      outcome_.HeaderSeen = true;
    } else {
      bool inLine = false;
      ForEachMarker(trimmed, trimmed.size(), "<eoh>", [&](std::size_t) { inLine = true; });
      if (inLine) ++outcome_.HeaderEndInLine;
    }
    return TLineKind::Outside;
  }
  if (trimmed.size() >= 5 && EqualsFolded(trimmed.substr(trimmed.size() - 5), "<eor>")) {
    if (open_) ++outcome_.SpreadRecords;
    open_ = false;
    return TLineKind::End;
  }
  if (trimmed.empty() && !open_) return TLineKind::Outside;
  open_ = true;
  return TLineKind::Inner;
}

bool TStamper::CutPowerFields(std::string_view line, std::size_t from, std::size_t end,
                              std::size_t* owed, std::vector<TCut>& cuts,
                              std::vector<std::string_view>& kept, std::string& out) {
  // Every power field goes, each as one whole field with the blanks behind
  // it. A line with another field that claims to run past its closing tag
  // is left alone: a new field there would land inside that field's data.
  cuts.clear();
  kept.clear();
  const bool clean = ReadFields(
      line, from, end,
      [&](std::string_view name, TSpan span) {
        if (EqualsFolded(name, "tx_pwr")) {
          while (span.to < end && IsBlank(line[span.to])) ++span.to;
          cuts.push_back({span.from, span.to});
        } else {
          kept.push_back(line.substr(span.from, span.to - span.from));
        }
      },
      owed);
  if (!clean) return false;
  if (cuts.empty()) return true;
  out.assign(line.substr(0, cuts.front().from));
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    const std::size_t to = c + 1 < cuts.size() ? cuts[c + 1].from : end;
    out.append(line.substr(cuts[c].to, to - cuts[c].to));
  }
  // Text on either side of a cut may join into a new tag; then the other
  // fields would not stay as they are, and the line is left alone. So is
  // one where a cut makes a record end: the line would split into records
  // at the next run. (`from` lies behind the line's last record end.)
  std::size_t next = 0;
  std::size_t owedAfter = 0;
  bool newEnd = false;
  const bool same = ReadFields(
      out, from, out.size(),
      [&](std::string_view, TSpan span) {
        const std::string_view text = std::string_view(out).substr(span.from, span.to - span.from);
        if (next < kept.size() && kept[next] == text) {
          ++next;
        } else {
          next = kept.size() + 1;
        }
      },
      owed ? &owedAfter : nullptr,
      [&](std::size_t lt) {
        if (out.size() - lt >= 5 && EqualsFolded(std::string_view(out).substr(lt, 5), "<eor>")) newEnd = true;
      });
  return same && !newEnd && next == kept.size() && (!owed || owedAfter == *owed);
}

bool TStamper::Stamp(std::string_view line, TStampedLine& out) {
  if (Classify(line) != TLineKind::End) return false;
  return StampLine(line, out, {}, {}, 0);
}

bool TStamper::StampLine(std::string_view line, TStampedLine& out, std::string_view earlier,
                         std::string_view earlierCut, std::size_t from) {
  std::size_t b = 0;
  std::size_t e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  const std::string_view trimmed = line.substr(b, e - b);
  const bool whole = !earlier.empty() || !earlierCut.empty();

  const std::size_t eor = e - 5;  // the closing tag's place in the line itself

  TMarks marks;
  if (whole) {
    joined_.assign(earlier);
    joined_.append(trimmed);
    marks = FindMarks(joined_);
  } else {
    marks = FindMarks(line.substr(b, eor - b));
    // On a line that holds several records, the last one is the record:
    // the earlier ones keep every byte, and neither their fields nor their
    // modes count for it.
    if (marks.eor) {
      const std::size_t start = LastRecordStart(line, eor);
      if (start > 0) {
        ++outcome_.MultiRecordLines;
        from = start;
        marks = FindMarks(line.substr(start, eor - start));
      }
    }
  }
  if (values_.OnlyNew && marks.power) return false;

  // Every power field goes, each as one whole field with the blanks behind
  // it. A record with another field that claims to run past its closing tag
  // is left alone: the new field would land inside that field's data.
  cuts_.clear();
  const bool clean = marks.power ? CutPowerFields(line, from, eor, nullptr, cuts_, kept_, rest_)
                                 : ReadFields(line, from, eor, [](std::string_view, TSpan) {});
  if (!clean) return LeaveAlone();

  // The value and the case of the name follow the line as it stands once
  // the old fields are out, so that a second run finds what this one found.
  TMarks rest = marks;
  if (whole) {
    // The record's texts once the old fields are out, for the same reason.
    std::string_view last = cuts_.empty() ? line.substr(0, eor) : std::string_view(rest_);
    joined_.assign(earlierCut);
    joined_.append(Trim(last));
    rest = FindMarks(joined_);
  } else if (!cuts_.empty()) {
    rest = FindMarks(std::string_view(rest_).substr(from));  // the cuts lie behind `from`
  }

  const std::string* value = rest.cw ? &values_.CW : rest.ssb ? &values_.SSB : &values_.DIGI;
  const bool lowerCase = rest.call;

  field_.clear();
  field_ += '<';
  field_ += lowerCase ? "tx_pwr" : "TX_PWR";
  field_ += ':';
  AppendNumber(field_, value->size());
  field_ += '>';
  field_ += *value;
  field_ += ' ';

  out.before = cuts_.empty() ? line.substr(0, eor) : std::string_view(rest_);
  out.field = field_;
  out.after = line.substr(eor);
  ++outcome_.RecordsSet;
  return true;
}

bool TStamper::Stamp(std::string_view line, std::string& out) {
  TStampedLine pieces;
  if (!Stamp(line, pieces)) return false;
  AppendPieces(pieces, out);
  return true;
}

namespace {

// Where reading goes on in `line` when the data of a field begun on an
// earlier line ends somewhere in [lo, hi] of it: at hi, or at `limit` when
// the data may run on past it. False when a "<" stands where it may be data
// or the start of a tag.
bool ResumeAfterData(std::string_view line, std::size_t limit, std::size_t lo, std::size_t hi,
                     std::size_t& from) {
  from = std::min(hi, limit);
  return lo >= from || line.substr(lo, from - lo).find('<') == std::string_view::npos;
}

}  // namespace

bool TStamper::StampRecord(std::vector<std::string>& lines, const std::vector<std::uint8_t>* breaks,
                           std::vector<bool>* inData) {
  if (lines.empty()) return false;
  if (lines.size() == 1) {
    stamped_.clear();
    TStampedLine pieces;
    if (!StampLine(lines.front(), pieces, {}, {}, 0)) return false;
    AppendPieces(pieces, stamped_);
    lines.front().swap(stamped_);
    return true;
  }
  const std::size_t last = lines.size() - 1;
  // The earlier texts begin with a line break, which no marker holds, so
  // that StampLine gets them non-empty and reads the record whole.
  earlier_.assign(1, '\n');
  for (std::size_t i = 0; i < last; ++i) earlier_.append(Trim(lines[i]));
  // The markers of the whole record, the same test as on a single line.
  joined_.assign(earlier_);
  joined_.append(Trim(lines[last]));
  const bool power = FindMarks(joined_).power;
  if (values_.OnlyNew && power) return false;
  std::size_t held = 0;
  for (std::size_t i = 0; i < last; ++i) held += lines[i].size();
  if (TooLongToHold(held)) return LeaveAlone();

  // The fields are read line by line, each by its declared length. A field
  // whose data runs over a line break goes on on the next line. Unless the
  // break's width is known, it was one byte (LF or CR) or two (CR LF), so
  // where the data ends there is known within [lo, hi] only; a "<" in that
  // stretch might be data or a tag, and the record is left alone.
  //
  // The earlier lines lose their power fields, each line by the whole-field
  // rule of a record line, read up to the line's end. A power field that
  // runs over its line's end, or a line whose other fields would not stay
  // as they are once the cut is made, leaves the whole record alone.
  std::size_t lo = 0;
  std::size_t hi = 0;
  cutLines_.resize(last);
  if (inData) inData->assign(last, false);
  earlierCut_.assign(1, '\n');
  for (std::size_t i = 0; i < last; ++i) {
    const std::string_view line = lines[i];
    const std::size_t size = line.size();
    std::string& cut = cutLines_[i];
    cut.assign(line);
    std::size_t from = 0;
    if (!ResumeAfterData(line, size, lo, hi, from)) return LeaveAlone();
    std::size_t owedLo = 0;
    std::size_t owedHi = 0;
    if (hi > size) {
      // The whole line may be data: nothing on it is read.
      owedLo = lo > size ? lo - size : 0;
      owedHi = hi - size;
    } else {
      std::size_t owed = 0;
      if (power) {
        if (!CutPowerFields(line, from, size, &owed, cuts_, kept_, cut)) return LeaveAlone();
        if (!cuts_.empty()) {
          // Nor may a cut make the line end in "<eor>": the record would
          // end there at the next run.
          const std::string_view left = Trim(cut);
          if (left.size() >= 5 && EqualsFolded(left.substr(left.size() - 5), "<eor>")) return LeaveAlone();
          // A line that loses its only content becomes empty and stays.
          // Blanks that end a value from the line before are its data,
          // though, and stay; whether they are may depend on the break's
          // width.
          if (left.empty()) {
            if (hi == 0) {
              cut.clear();
            } else if (lo == 0) {
              return LeaveAlone();
            }
          }
        }
      } else if (!ReadFields(line, from, size, [](std::string_view, TSpan) {}, &owed)) {
        return LeaveAlone();
      }
      owedLo = owedHi = owed;
    }
    if (inData) (*inData)[i] = owedHi > 0;
    const std::size_t narrow = breaks ? (*breaks)[i] : 1;
    const std::size_t wide = breaks ? (*breaks)[i] : 2;
    lo = owedLo >= wide ? owedLo - wide : 0;
    hi = owedHi >= narrow ? owedHi - narrow : 0;
    earlierCut_.append(Trim(cut));
  }

  // The last line is read from where the carried data ends; data that may
  // reach its closing tag leaves the record alone, as on a single line.
  const std::string_view end = lines[last];
  std::size_t eor = end.size();
  while (eor > 0 && IsBlank(end[eor - 1])) --eor;
  eor -= 5;
  std::size_t from = 0;
  if (hi > eor || !ResumeAfterData(end, eor, lo, hi, from)) return LeaveAlone();

  TStampedLine pieces;
  if (!StampLine(lines[last], pieces, earlier_, earlierCut_, from)) return false;
  stamped_.clear();
  AppendPieces(pieces, stamped_);
  lines[last].swap(stamped_);
  for (std::size_t i = 0; i < last; ++i) lines[i].swap(cutLines_[i]);
  return true;
}

void TStamper::BreaksInData(const std::vector<std::string>& lines,
                            const std::vector<std::uint8_t>& widths, std::vector<bool>& inData) {
  inData.assign(lines.empty() ? 0 : lines.size() - 1, false);
  std::size_t owed = 0;  // data of a field still to come where the line begins
  for (std::size_t i = 0; i < inData.size(); ++i) {
    const std::string_view line = lines[i];
    std::size_t after = 0;  // still to come where the line ends
    if (owed >= line.size()) {
      after = owed - line.size();
    } else {
      // Reads on past a power field that runs over the break, too: the
      // break is data all the same.
      ReadFields(line, owed, line.size(), [](std::string_view, TSpan) {}, &after);
    }
    inData[i] = after > 0;
    owed = after > widths[i] ? after - widths[i] : 0;
  }
}

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The break's bytes as a view that outlives the caller's.
std::string_view KeptBreak(std::string_view b) {
  if (b == "\n") return "\n";
  if (b == "\r") return "\r";
  return kCrLf;
}

}  // namespace

void TRecordWriter::Emit(std::string_view breakBefore, std::string_view line) {
  if (any_) write_(breakBefore);
  write_(line);
  any_ = true;
}

void TRecordWriter::Clear() {
  record_.clear();
  breaks_.clear();
  held_ = 0;
}

void TRecordWriter::NotePower(std::string_view line) {
  // "tx_pwr" anywhere in the record's trimmed texts put together, as the
  // record test reads it: the last five bytes before this line's text may
  // begin it.
  tail_.append(Trim(line));
  if (FindMarks(tail_).power) power_ = true;
  if (tail_.size() > 5) tail_.erase(0, tail_.size() - 5);
}

void TRecordWriter::Add(std::string_view line, std::string_view breakBefore) {
  const TLineKind kind = stamper_.Classify(line);
  if (tooLong_) {
    Emit(KeptBreak(breakBefore), line);
    NotePower(line);
    if (kind == TLineKind::End) {
      stamper_.EndTooLongRecord(power_);
      tooLong_ = false;
    }
    return;
  }
  if (kind == TLineKind::Outside) {
    Emit(kCrLf, line);
    return;
  }
  // The break in front of a record's first line lies outside it.
  breaks_.push_back(record_.empty() ? kCrLf : KeptBreak(breakBefore));
  record_.emplace_back(line);
  if (kind == TLineKind::End) {
    StampHeld();
    return;
  }
  held_ += line.size();
  if (TStamper::TooLongToHold(held_)) {
    tooLong_ = true;
    power_ = false;
    tail_.clear();
    for (std::size_t i = 0; i < record_.size(); ++i) {
      Emit(breaks_[i], record_[i]);
      NotePower(record_[i]);
    }
    Clear();
  }
}

void TRecordWriter::StampHeld() {
  widths_.clear();
  for (std::size_t i = 1; i < breaks_.size(); ++i) widths_.push_back(static_cast<std::uint8_t>(breaks_[i].size()));
  // A record left as it is has its breaks found by reading it once more.
  if (!stamper_.StampRecord(record_, &widths_, &inData_)) TStamper::BreaksInData(record_, widths_, inData_);
  for (std::size_t i = 0; i < record_.size(); ++i) {
    Emit(i == 0 || !inData_[i - 1] ? kCrLf : breaks_[i], record_[i]);
  }
  Clear();
}

void TRecordWriter::Finish() {
  // A record never ended is no record: its lines are written as lines.
  for (const auto& line : record_) Emit(kCrLf, line);
  Clear();
  if (any_) write_(kCrLf);
}

TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values) {
  TStamper stamper(values);
  std::string stamped;
  if (!values.WholeRecords) {
    for (auto& line : lines) {
      stamped.clear();
      if (stamper.Stamp(line, stamped)) line.swap(stamped);
    }
    return stamper.Outcome();
  }
  std::vector<std::string*> pending;
  std::vector<std::string> record;
  for (auto& line : lines) {
    const TLineKind kind = stamper.Classify(line);
    if (kind == TLineKind::Outside) continue;
    pending.push_back(&line);
    if (kind != TLineKind::End) continue;
    record.clear();
    for (auto* p : pending) record.push_back(*p);
    if (stamper.StampRecord(record)) {
      for (std::size_t i = 0; i < pending.size(); ++i) pending[i]->swap(record[i]);
    }
    pending.clear();
  }
  return stamper.Outcome();
}

}  // namespace norvane
