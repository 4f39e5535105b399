// The tag lexer (adiflexer.h): tokens out of chunks, with the tag reading
// of adiftag_p.h and the state a tag or a field's data carries over chunks.

#include "adiflexer.h"

#include <algorithm>
#include <cstring>

#include "adiftag_p.h"

namespace norvane {

namespace {

using adiftag::Fold;
using adiftag::IsDigit;
using adiftag::IsLetter;
inline bool StopsName(char c) { return adiftag::kStopsWithBreaks.stops[static_cast<unsigned char>(c)]; }

// Fills a token in place, field by field: no whole token is copied.
inline void Set(TAdifToken& t, TAdifToken::TKind kind, std::string_view bytes, std::uint64_t owed = 0) {
  t.kind = kind;
  t.bytes = bytes;
  t.name = {};
  t.type = {};
  t.owed = owed;
}

}  // namespace

void TAdifLexer::Feed(std::string_view bytes) {
  chunk_ = bytes;
  pos_ = 0;
}

void TAdifLexer::Finish() { finished_ = true; }

void TAdifLexer::Begin() {
  phase_ = TPhase::Name;
  tagSize_ = 1;  // the "<"
  nameSize_ = 0;
  digits_ = 0;
  typeSize_ = 0;
  length_ = 0;
}

// Reads the next byte of a tag begun. Fail leaves the byte unread: it is
// the first byte that cannot belong to the tag, and reading goes on there.
TAdifLexer::TStep TAdifLexer::Step(char c) {
  if (tagSize_ >= kMaxTag) return TStep::Fail;
  TStep step = TStep::More;
  switch (phase_) {
    case TPhase::Name:
      if (c == ':') {
        if (nameSize_ == 0) return TStep::Fail;
        phase_ = TPhase::Length;
      } else if (c == '>') {
        if (nameSize_ != 3 || name3_[0] != 'e' || name3_[1] != 'o' ||
            (name3_[2] != 'h' && name3_[2] != 'r')) {
          return TStep::Fail;
        }
        step = TStep::Marker;
      } else if (StopsName(c)) {
        return TStep::Fail;
      } else {
        if (nameSize_ < 3) name3_[nameSize_] = Fold(c);
        ++nameSize_;
      }
      break;
    case TPhase::Length:
      if (IsDigit(c)) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        length_ = length_ > (kEndless - d) / 10 ? kEndless : length_ * 10 + d;
        ++digits_;
      } else if ((c == ':' || c == '>') && digits_ > 0) {
        if (c == ':') {
          phase_ = TPhase::Type;
        } else {
          step = TStep::Field;
        }
      } else {
        return TStep::Fail;
      }
      break;
    case TPhase::Type:
      if (IsLetter(c)) {
        ++typeSize_;
      } else if (c == '>' && typeSize_ > 0) {
        step = TStep::Field;
      } else {
        return TStep::Fail;
      }
      break;
  }
  ++tagSize_;
  return step;
}

bool TAdifLexer::Emit(TAdifToken& token, std::string_view bytes, TStep step) {
  if (step == TStep::Marker) {
    Set(token, name3_[2] == 'h' ? TAdifToken::TKind::EndOfHeader : TAdifToken::TKind::EndOfRecord, bytes);
    return true;
  }
  Set(token, TAdifToken::TKind::Field, bytes, length_);
  token.name = bytes.substr(1, nameSize_);
  if (typeSize_ > 0) token.type = bytes.substr(bytes.size() - 1 - typeSize_, typeSize_);
  owed_ = length_;
  return true;
}

// The tag at `start` read at once, when the chunk holds all of it: Field
// or Marker with `at` after its ">", or Fail with `at` where reading goes
// on; More when the chunk ends first. The same reading as Step's.
TAdifLexer::TStep TAdifLexer::ScanTag(std::size_t start, std::size_t& at) {
  const std::size_t size = chunk_.size();
  const char* p = chunk_.data();
  const adiftag::TTag tag =
      adiftag::ReadTag<true>(p, start, std::min(size, start + kMaxTag));
  at = tag.at;
  switch (tag.kind) {
    case adiftag::TTag::TKind::RanOut:
      return size < start + kMaxTag ? TStep::More : TStep::Fail;
    case adiftag::TTag::TKind::NoTag:
      return TStep::Fail;
    case adiftag::TTag::TKind::Marker:
      nameSize_ = 3;
      name3_[2] = Fold(p[start + 3]);
      return TStep::Marker;
    case adiftag::TTag::TKind::Field:
      break;
  }
  nameSize_ = tag.nameSize;
  typeSize_ = tag.typeSize;
  length_ = tag.length;
  return TStep::Field;
}

void TAdifLexer::Pass(std::string_view bytes) {
  Feed(bytes);
  const std::size_t size = chunk_.size();
  const char* p = chunk_.data();
  TAdifToken token;
  while (pos_ < size) {
    if (owed_ > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(owed_, size - pos_));
      owed_ -= n;
      pos_ += n;
      continue;
    }
    if (inTag_) {  // a tag begun in an earlier chunk: as Next() reads it
      if (!Next(token)) return;
      continue;
    }
    const void* lt = std::memchr(p + pos_, '<', size - pos_);
    if (lt == nullptr) {
      pos_ = size;
      return;
    }
    pos_ = static_cast<std::size_t>(static_cast<const char*>(lt) - p);
    std::size_t at = 0;
    switch (ScanTag(pos_, at)) {
      case TStep::Field:
        owed_ = length_;
        pos_ = at;
        break;
      case TStep::Marker:
      case TStep::Fail:
        pos_ = at;
        break;
      case TStep::More:
        if (!Next(token)) return;  // holds the tag begun, for the next chunk
        break;
    }
  }
}

bool TAdifLexer::Next(TAdifToken& token) {
  const std::size_t size = chunk_.size();
  if (owed_ > 0) {
    if (pos_ >= size) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(owed_, size - pos_));
    owed_ -= n;
    Set(token, TAdifToken::TKind::Data, chunk_.substr(pos_, n), owed_);
    pos_ += n;
    return true;
  }
  if (inTag_) {
    // A tag begun in an earlier chunk: its bytes so far are held.
    while (pos_ < size) {
      const TStep step = Step(chunk_[pos_]);
      if (step != TStep::Fail) held_ += chunk_[pos_++];
      if (step == TStep::More) continue;
      inTag_ = false;
      out_.swap(held_);
      held_.clear();
      if (step == TStep::Fail) {
        Set(token, TAdifToken::TKind::Text, out_);
        return true;
      }
      return Emit(token, out_, step);
    }
    if (!finished_) return false;
    inTag_ = false;
    out_.swap(held_);
    held_.clear();
    Set(token, TAdifToken::TKind::Text, out_);
    return true;
  }
  if (pos_ >= size) return false;
  if (chunk_[pos_] != '<') {
    // Text between fields is mostly a blank or a line break: a short look
    // first, a library search for a long run.
    std::size_t lt = pos_ + 1;
    const std::size_t near = std::min(size, pos_ + 16);
    while (lt < near && chunk_[lt] != '<') ++lt;
    if (lt == near && near < size) {
      lt = chunk_.find('<', near);
      if (lt == std::string_view::npos) lt = size;
    }
    Set(token, TAdifToken::TKind::Text, chunk_.substr(pos_, lt - pos_));
    pos_ = lt;
    return true;
  }
  const std::size_t start = pos_;
  std::size_t at = 0;
  switch (ScanTag(start, at)) {
    case TStep::Fail:
      Set(token, TAdifToken::TKind::Text, chunk_.substr(start, at - start));
      pos_ = at;
      return true;
    case TStep::Field:
      pos_ = at;
      return Emit(token, chunk_.substr(start, at - start), TStep::Field);
    case TStep::Marker:
      pos_ = at;
      return Emit(token, chunk_.substr(start, at - start), TStep::Marker);
    case TStep::More:
      break;
  }
  // The tag may go on in the next chunk: read it byte by byte.
  Begin();
  for (std::size_t i = start + 1; i < size; ++i) {
    const TStep step = Step(chunk_[i]);
    if (step == TStep::More) continue;
    if (step == TStep::Fail) {
      Set(token, TAdifToken::TKind::Text, chunk_.substr(start, i - start));
      pos_ = i;
      return true;
    }
    pos_ = i + 1;
    return Emit(token, chunk_.substr(start, pos_ - start), step);
  }
  pos_ = size;
  if (finished_) {
    Set(token, TAdifToken::TKind::Text, chunk_.substr(start));
    return true;
  }
  // The chunk ends inside the tag: the rest comes with the next one.
  held_.assign(chunk_.substr(start));
  inTag_ = true;
  return false;
}

}  // namespace norvane
