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
// tag, each by its declared length, so that tag-like text inside a field's
// data is never taken for a field. Calls `field(name, span)` for each field,
// the span running from the "<" through its data; the data of a field that
// claims to run past `eor` ends there, and nothing follows it. Returns false
// when such an overlong field is not a power field. Text between fields
// that is not a complete tag is passed over; `other(lt)` is called for each
// "<" at `lt` that starts no field: a marker such as "<eor>", or stray text.
struct TNoOther {
  void operator()(std::size_t) const {}
};

template <class F, class O = TNoOther>
bool ReadFields(std::string_view line, std::size_t from, std::size_t eor, F&& field, O&& other = O{}) {
  const std::size_t n = line.size();
  std::size_t i = from;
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
    if (beyond) return EqualsFolded(name, "tx_pwr");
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
  ReadFields(line, 0, end, [](std::string_view, TSpan) {}, [&](std::size_t lt) {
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

TStamper::TLineKind TStamper::Classify(std::string_view line) {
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

bool TStamper::CutPowerFields(std::string_view line, std::size_t from, std::size_t end) {
  // Every power field goes, each as one whole field with the blanks behind
  // it. A line with another field that claims to run past its closing tag
  // is left alone: a new field there would land inside that field's data.
  cuts_.clear();
  kept_.clear();
  const bool clean = ReadFields(line, from, end, [&](std::string_view name, TSpan span) {
    if (EqualsFolded(name, "tx_pwr")) {
      while (span.to < end && IsBlank(line[span.to])) ++span.to;
      cuts_.push_back({span.from, span.to});
    } else {
      kept_.push_back(line.substr(span.from, span.to - span.from));
    }
  });
  if (!clean) return false;
  if (cuts_.empty()) return true;
  rest_.assign(line.substr(0, cuts_.front().from));
  for (std::size_t c = 0; c < cuts_.size(); ++c) {
    const std::size_t to = c + 1 < cuts_.size() ? cuts_[c + 1].from : end;
    rest_.append(line.substr(cuts_[c].to, to - cuts_[c].to));
  }
  // Text on either side of a cut may join into a new tag; then the other
  // fields would not stay as they are, and the line is left alone. So is
  // one where a cut makes a record end: the line would split into records
  // at the next run. (`from` lies behind the line's last record end.)
  const std::string_view rest = rest_;
  std::size_t next = 0;
  bool newEnd = false;
  const bool same = ReadFields(
      rest, from, rest.size(),
      [&](std::string_view, TSpan span) {
        const std::string_view text = rest.substr(span.from, span.to - span.from);
        if (next < kept_.size() && kept_[next] == text) {
          ++next;
        } else {
          next = kept_.size() + 1;
        }
      },
      [&](std::size_t lt) {
        if (rest.size() - lt >= 5 && EqualsFolded(rest.substr(lt, 5), "<eor>")) newEnd = true;
      });
  return same && !newEnd && next == kept_.size();
}

bool TStamper::Stamp(std::string_view line, TStampedLine& out) {
  if (Classify(line) != TLineKind::End) return false;
  std::size_t b = 0;
  std::size_t e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  const std::size_t eor = e - 5;  // the closing tag's place in the line itself

  // On a line that holds several records, the last one is the record: the
  // earlier ones keep every byte, and neither their fields nor their modes
  // count for it.
  std::size_t from = 0;
  TMarks marks = FindMarks(line.substr(b, eor - b));
  if (marks.eor) {
    from = LastRecordStart(line, eor);
    if (from > 0) {
      ++outcome_.MultiRecordLines;
      marks = FindMarks(line.substr(from, eor - from));
    }
  }
  if (values_.OnlyNew && marks.power) return false;

  // Every power field goes, each as one whole field with the blanks behind
  // it. A record with another field that claims to run past its closing tag
  // is left alone: the new field would land inside that field's data.
  cuts_.clear();
  const bool clean = marks.power ? CutPowerFields(line, from, eor)
                                 : ReadFields(line, from, eor, [](std::string_view, TSpan) {});
  if (!clean) return LeaveAlone();

  // The value and the case of the name follow the record as it stands once
  // the old fields are out, so that a second run finds what this one found.
  const TMarks rest = cuts_.empty() ? marks : FindMarks(std::string_view(rest_).substr(from));  // the cuts lie behind `from`
  const std::string* value = rest.cw ? &values_.CW : rest.ssb ? &values_.SSB : &values_.DIGI;

  field_.clear();
  field_ += '<';
  field_ += rest.call ? "tx_pwr" : "TX_PWR";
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

void TStamper::LongPiece(std::string_view piece) {
  // Kept: what Classify() looks at, the line trimmed, as its length and
  // its last five bytes.
  std::size_t e = piece.size();
  while (e > 0 && IsBlank(piece[e - 1])) --e;
  if (e == 0) {
    longBlanks_ += piece.size();
    return;
  }
  std::size_t b = 0;
  if (longSize_ == 0) {
    while (IsBlank(piece[b])) ++b;
  } else {
    longSize_ += longBlanks_;
    longTail_.append(std::min<std::size_t>(longBlanks_, 5), ' ');
  }
  longSize_ += e - b;
  longBlanks_ = piece.size() - e;
  longTail_.append(piece.substr(b, e - b).substr(e - b > 5 ? e - b - 5 : 0));
  if (longTail_.size() > 5) longTail_.erase(0, longTail_.size() - 5);
}

void TStamper::LongEnd() {
  const bool blank = longSize_ == 0;
  const bool eoh = longSize_ == 5 && EqualsFolded(longTail_, "<eoh>");
  const bool eor = longSize_ >= 5 && EqualsFolded(longTail_, "<eor>");
  longTail_.clear();
  longSize_ = longBlanks_ = 0;
  if (!outcome_.HeaderSeen) {
    outcome_.HeaderSeen = eoh;  // "<eoh>" among blanks; other header-end tags in it are not looked for
    return;
  }
  if (eor) {
    if (open_) ++outcome_.SpreadRecords;
    open_ = false;
    ++outcome_.LeftAlone;
    return;
  }
  if (blank && !open_) return;
  open_ = true;
}

bool TStamper::Stamp(std::string_view line, std::string& out) {
  TStampedLine pieces;
  if (!Stamp(line, pieces)) return false;
  AppendPieces(pieces, out);
  return true;
}

TApplyOutcome ApplyTxPwr(TLineList& lines, const TPowerValues& values) {
  TStamper stamper(values);
  std::string stamped;
  for (auto& line : lines) {
    stamped.clear();
    if (stamper.Stamp(line, stamped)) line.swap(stamped);
  }
  return stamper.Outcome();
}

}  // namespace norvane
