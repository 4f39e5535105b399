// The line rule (TStamper): each line classified in file order, walked once
// by the marks of its "<" and "_" bytes, and stamped or left as it is.

#include "stamp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "adiflexer.h"
#include "adiftag_p.h"
#include "adiftext_p.h"
#include "bytescan_p.h"
#include "newfield_p.h"

namespace norvane {

namespace {

using adiftext::EqualsFolded;
using adiftext::IsBlank;
using adiftext::Trim;

// Four bytes as one word, in memory order.
inline std::uint32_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
constexpr std::uint32_t Word4(const char (&s)[5]) {
  return std::bit_cast<std::uint32_t>(std::array<char, 4>{s[0], s[1], s[2], s[3]});
}
// The same with 0x20 on the bytes that are small letters: a word OR-ed with
// it compares to the small letters in any case, and to the others exactly.
constexpr std::uint32_t Case4(const char (&s)[5]) {
  std::array<char, 4> m{};
  for (int k = 0; k < 4; ++k) m[k] = s[k] >= 'a' && s[k] <= 'z' ? 0x20 : 0;
  return std::bit_cast<std::uint32_t>(m);
}
// `p` folded to small letters starts with the four bytes of `lower`.
inline bool Folded4(const char* p, const char (&lower)[5]) { return (Load4(p) | Case4(lower)) == Word4(lower); }

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The room left for the index of a line's fields once `held` bytes are held
// for it: together they stay within the held-record limit and the index's
// free part.
constexpr std::size_t IndexRoom(std::size_t held) {
  constexpr std::size_t most = TStamper::kMaxHeldRecord + TStamper::kFreeIndex;
  return held < most ? most - held : 0;
}

}  // namespace

// What one walk over a line finds, from the marks of its "<" and "_" bytes.
// Markers are substring tests on the whole line ("tx_pwr" inside a field's
// data counts); fields and the "<eor>" and "<eoh>" tags are read by the
// field walk, each field by its declared length, so that tag-like text
// inside data is data.
struct TStamper::TReading {
  struct TField {
    std::size_t from;      // its "<"
    std::size_t data;      // its data
    std::uint64_t length;  // declared; adiftag::kEndless when too large
    std::size_t nameSize;
    std::string_view Name(std::string_view line) const { return line.substr(from + 1, nameSize); }
    // Its data ends at `eor` at the latest: a field that claims more runs
    // into the closing tag.
    bool Beyond(std::size_t eor) const { return length > eor - data; }
    std::size_t End(std::size_t eor) const { return Beyond(eor) ? eor : data + static_cast<std::size_t>(length); }
  };
  std::vector<TField> fields;
  std::vector<std::size_t> eorTags;  // where each "<eor>" tag begins
  bool eohTag = false;               // an "<eoh>" tag
  // The fields and record ends did not all fit in the room given for them
  // (they count against the held-record limit with the line): those lists
  // stop short, the rest of the reading is whole.
  bool full = false;
  // The last place of each marker ("tx_pwr" by its "t"), and the first
  // "<eor>" as text; kNone for none.
  std::size_t power = kNone;
  std::size_t cw = kNone;   // "<mode:2>cw", in any case
  std::size_t ssb = kNone;  // "<mode:3>ssb", in any case
  std::size_t call = kNone; // "<call", exactly in this case
  std::size_t eorText = kNone;
  // As the tag lexer reads the line from outside any tag and data: the
  // data still owed at its end; `exact` false when a field's tag is longer
  // than the lexer takes a tag to be.
  std::uint64_t owed = 0;
  bool exact = true;

  static bool At(std::size_t place, std::size_t from) { return place != kNone && place >= from; }

  // `room`: the bytes the lists of fields and record ends may take.
  void Read(std::string_view line, TLineMarks marks, std::size_t room) { ReadAs<true>(line, marks, room); }
  // Only the markers: no field walk (fields and record ends stay empty,
  // the lexer's reading unknown).
  void ReadMarkers(std::string_view line, TLineMarks marks) { ReadAs<false>(line, marks, 0); }

  // Adds to a list while the room allows: the lists' memory never grows
  // past it. Only a list's growth is weighed, so that adding stays cheap.
  template <class T>
  void Keep(std::vector<T>& list, const T& item, std::size_t room) {
    if (list.size() == list.capacity()) [[unlikely]] {
      const std::size_t others = IndexBytes() - list.capacity() * sizeof(T);
      const std::size_t most = room > others ? (room - others) / sizeof(T) : 0;
      if (list.size() >= most) {
        full = true;
        return;
      }
      list.reserve(std::min(most, std::max<std::size_t>(16, list.capacity() * 2)));
    }
    list.push_back(item);
  }
  // The memory the lists take.
  std::size_t IndexBytes() const {
    return fields.capacity() * sizeof(TField) + eorTags.capacity() * sizeof(std::size_t);
  }

  template <bool kWalk>
  void ReadAs(std::string_view line, TLineMarks marks, std::size_t room) {
    // Lists grown for an earlier line give their memory back where this
    // line leaves them less room.
    if (kWalk && IndexBytes() > room) [[unlikely]] {
      std::vector<TField>().swap(fields);
      std::vector<std::size_t>().swap(eorTags);
    }
    fields.clear();
    eorTags.clear();
    full = false;
    eohTag = false;
    power = cw = ssb = call = eorText = kNone;
    owed = 0;
    exact = true;
    const char* p = line.data();
    const std::size_t n = line.size();
    std::size_t walk = 0;  // where the field walk goes on: a "<" before it lies in a field's data
    // "tx_pwr" anywhere, by its "_".
    bytescan::TMarkCursor underscores(marks, bytescan::kUnderscores, 0, n);
    for (std::size_t i; underscores.Next(i);) {
      if (i >= 2 && n - i >= 4 && Folded4(p + i - 2, "tx_p") && Folded4(p + i, "_pwr")) power = i - 2;
    }
    // The other markers and the field walk, by the "<" bytes, in order.
    bytescan::TMarkCursor tags(marks, bytescan::kTags, 0, n);
    for (std::size_t i; tags.Next(i);) {
      // Most tags are none of these: one test, on the bytes with every
      // letter folded to small, tells.
      const std::uint32_t word = n - i >= 5 ? Load4(p + i + 1) : 0;
      const std::uint32_t folded = word | 0x20202020u;
      if (folded == Word4("call") || folded == Word4("eor>") || folded == Word4("mode")) [[unlikely]] {
        if (word == Word4("call")) call = i;
        if ((word | Case4("eor>")) == Word4("eor>")) {
          if (eorText == kNone) eorText = i;
          // The record end is a tag where the walk reads one; it reads
          // as a marker, without the tag's reading.
          if (kWalk && i >= walk) {
            walk = i + 1;
            Keep(eorTags, i, room);
            continue;
          }
        }
        if ((word | Case4("mode")) == Word4("mode") && n - i >= 10 && p[i + 5] == ':') {
          if (Folded4(p + i + 6, "2>cw")) {
            cw = i;
          } else if (n - i >= 11 && p[i + 6] == '3' && Folded4(p + i + 7, ">ssb")) {
            ssb = i;
          }
        }
      }
      if (!kWalk || i < walk) continue;
      const adiftag::TTag tag = adiftag::ReadTag<false>(p, i, n);
      if (tag.kind != adiftag::TTag::TKind::Field) {
        walk = i + 1;
        if (tag.kind == adiftag::TTag::TKind::Marker) {
          if (adiftag::EndsRecord(p, i)) {
            Keep(eorTags, i, room);
          } else {
            eohTag = true;
          }
        }
        continue;
      }
      Keep(fields, TField{i, tag.at, tag.length, tag.nameSize}, room);
      if (tag.at - i > TAdifLexer::kMaxTag) exact = false;
      const std::uint64_t left = n - tag.at;
      if (tag.length >= left) {
        owed = tag.length - left;
        walk = n;
      } else {
        walk = tag.at + static_cast<std::size_t>(tag.length);
      }
    }
  }
};

namespace {

// Appends a stamped line, put together from its pieces.
void AppendPieces(const TStampedLine& pieces, std::string& out) {
  out.reserve(out.size() + pieces.size());
  out.append(pieces.before);
  out.append(pieces.field);
  out.append(pieces.after);
}

}  // namespace

TStamper::TStamper(TPowerValues values)
    : values_(std::move(values)),
      newFields_(std::make_unique<TNewFields>(values_)),
      line_(std::make_unique<TReading>()), cut_(std::make_unique<TReading>()) {}

TStamper::~TStamper() = default;
TStamper::TStamper(TStamper&&) noexcept = default;
TStamper& TStamper::operator=(TStamper&&) noexcept = default;

TStamper::TLineKind TStamper::Classify(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (!outcome_.HeaderSeen) {
    // Only a line that holds the header-end tag and nothing else counts.
    if (EqualsFolded(trimmed, "<eoh>")) {
      outcome_.HeaderSeen = true;
    } else if (Walk().eohTag) {
      ++outcome_.HeaderEndInLine;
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
  for (const TReading::TField& f : line_->fields) {
    if (f.from < from) continue;
    if (f.from >= end) break;
    std::size_t to = f.End(end);
    if (EqualsFolded(f.Name(line), "tx_pwr")) {
      while (to < end && IsBlank(line[to])) ++to;
      cuts_.push_back({f.from, to});
    } else {
      if (f.Beyond(end)) return false;
      kept_.push_back(line.substr(f.from, to - f.from));
    }
    if (f.Beyond(end)) break;  // nothing after it is read
  }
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
  marks_.resize(bytescan::MarkWords(rest.size()));
  bytescan::Scan(rest.data(), rest.size(), 0, marks_.data());
  cutRead_ = true;
  // A cut that ends where a tag begins, or at the closing tag, changes no
  // reading: a tag read before the cut stops at the "<" that begins it (no
  // field's data runs over it: it is a field), which the rest has there
  // too, and from the cut's end on the bytes are the same; what reaches
  // the closing tag stops there in the line and at the end of the rest,
  // neither of which makes a field. So the fields stay as they are, and
  // no record end appears: only the markers, which may reach over a cut,
  // are looked for in the rest.
  if (std::all_of(cuts_.begin(), cuts_.end(), [&](const TCut& c) { return c.to == end || line[c.to] == '<'; })) {
    cut_->ReadMarkers(rest, {marks_.data(), 0});
    cut_->exact = line_->exact;
    return true;
  }
  // The rest's reading shares the room with the line's own.
  cut_->Read(rest, {marks_.data(), 0}, IndexRoom(line.size() + rest.size() + line_->IndexBytes()));
  if (cut_->full) return false;
  std::size_t next = 0;
  for (const TReading::TField& f : cut_->fields) {
    if (f.from < from) continue;
    if (f.Beyond(rest.size())) return false;
    if (next >= kept_.size() || kept_[next] != rest.substr(f.from, f.End(rest.size()) - f.from)) return false;
    ++next;
  }
  const bool newEnd = std::any_of(cut_->eorTags.begin(), cut_->eorTags.end(), [&](std::size_t lt) { return lt >= from; });
  return !newEnd && next == kept_.size();
}

bool TStamper::Stamp(std::string_view line, TStampedLine& out) {
  given_ = line;
  givenMarks_ = {};
  ownMarks_ = true;
  walked_ = false;
  return StampRead(line, out);
}

bool TStamper::Stamp(std::string_view line, TLineMarks marks, TStampedLine& out) {
  given_ = line;
  givenMarks_ = marks;
  ownMarks_ = false;
  walked_ = false;
  return StampRead(line, out);
}

const TStamper::TReading& TStamper::Walk() {
  // A line is walked only when something needs its reading: a line before
  // the header end, a record line, or the tag lexer's place behind it.
  if (!walked_) {
    if (ownMarks_) {
      marks_.resize(bytescan::MarkWords(given_.size()));
      bytescan::Scan(given_.data(), given_.size(), 0, marks_.data());
      givenMarks_ = {marks_.data(), 0};
    }
    line_->Read(given_, givenMarks_, IndexRoom(given_.size()));
    walked_ = true;
  }
  return *line_;
}

std::optional<std::uint64_t> TStamper::OwedAfterRead() {
  const TReading& read = Walk();
  if (!read.exact) return std::nullopt;
  return read.owed;
}

std::optional<std::uint64_t> TStamper::OwedAfterWritten() {
  if (!stamped_) return OwedAfterRead();
  // A stamped record's fields all end before its closing tag, and the new
  // field is whole: nothing is owed behind the tag, as long as the lexer
  // reads the tags as the walk did.
  if (!line_->exact || (cutRead_ && !cut_->exact)) return std::nullopt;
  return 0;
}

bool TStamper::StampRead(std::string_view line, TStampedLine& out) {
  stamped_ = false;
  cutRead_ = false;
  if (Classify(line) != TLineKind::End) return false;
  std::size_t b = 0;
  std::size_t e = line.size();
  while (b < e && IsBlank(line[b])) ++b;
  while (e > b && IsBlank(line[e - 1])) --e;
  const std::size_t eor = e - 5;  // the closing tag's place in the line itself
  const TReading& read = Walk();
  // A line whose fields do not fit in the held-record limit beside it goes
  // as a line over the limit does.
  if (read.full) return LeaveAlone();

  // On a line that holds several records, the last one is the record: the
  // earlier ones keep every byte, and neither their fields nor their modes
  // count for it. (No marker reaches over the closing tag: each holds a
  // "<" only at its start.)
  std::size_t from = 0;
  if (read.eorText < eor) {
    for (std::size_t lt : read.eorTags) {
      if (lt < eor) from = lt + 5;
    }
    if (from > 0) ++outcome_.MultiRecordLines;
  }
  const bool power = TReading::At(read.power, from);
  if (values_.OnlyNew && power) {
    ++outcome_.SkippedOld;
    ++outcome_.Groups.of[static_cast<std::size_t>(TRecordGroup::Kept)];
    return false;
  }

  // Every power field goes, each as one whole field with the blanks behind
  // it. A record with another field that claims to run past its closing tag
  // is left alone: the new field would land inside that field's data.
  cuts_.clear();
  bool clean = true;
  if (power) {
    clean = CutPowerFields(line, from, eor);
  } else {
    // Only the last field begun before the closing tag can run into it.
    for (auto f = read.fields.rbegin(); f != read.fields.rend(); ++f) {
      if (f->from >= eor) continue;
      if (f->from >= from && f->Beyond(eor)) clean = EqualsFolded(f->Name(line), "tx_pwr");
      break;
    }
  }
  if (!clean) return LeaveAlone();

  // The value and the case of the name follow the record as it stands once
  // the old fields are out, so that a second run finds what this one found.
  // (The cuts lie behind `from`.)
  const TReading& now = cuts_.empty() ? read : *cut_;
  const bool cw = TReading::At(now.cw, from);
  const bool ssb = TReading::At(now.ssb, from);
  const bool call = TReading::At(now.call, from);
  out.field = newFields_->Text(cw ? TNewFields::TKind::CW : ssb ? TNewFields::TKind::SSB : TNewFields::TKind::Other, call);
  const TRecordGroup group = cw ? TRecordGroup::CW : ssb ? TRecordGroup::Phone : TRecordGroup::Other;
  ++outcome_.Groups.of[static_cast<std::size_t>(group)];

  out.before = cuts_.empty() ? line.substr(0, eor) : std::string_view(rest_);
  out.after = line.substr(eor);
  ++outcome_.RecordsSet;
  stamped_ = true;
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
