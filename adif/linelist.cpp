// The line reader, the line-break rule and the split and join of a whole
// text (linelist.h).

#include "linelist.h"

#include <algorithm>
#include <cstring>

#include "bytescan_p.h"

namespace norvane {

TLineReader::TLineReader(TFill fill, std::size_t chunk)
    : fill_(std::move(fill)),
      buf_(new char[std::max<std::size_t>(chunk, 16)]),
      capacity_(std::max<std::size_t>(chunk, 16)),
      marks_(bytescan::MarkWords(capacity_)) {}

bool TLineReader::Next(std::string_view& line) {
  for (;;) {
    if (skipLF_ && begin_ < end_) {
      if (buf_[begin_] == '\n') {
        ++begin_;
        scan_ = std::max(scan_, begin_);
        pendingBreak_ = "\r\n";
      }
      skipLF_ = false;
    }
    if (!skipLF_) {
      const char* data = buf_.get();
      const std::size_t from = std::max(scan_, begin_);
      const std::size_t k = FindBreak(from);
      if (k < end_) {
        line = std::string_view(data + begin_, k - begin_);
        lineBegin_ = begin_;
        piece_ = long_ || (maxLine_ != kUnknown && k - begin_ > maxLine_);
        continues_ = long_;
        breakBefore_ = long_ ? std::string_view() : pendingBreak_;
        long_ = false;
        skipLF_ = data[k] == '\r';
        pendingBreak_ = skipLF_ ? "\r" : "\n";
        begin_ = scan_ = k + 1;
        return true;
      }
      scan_ = end_;
      // A line over the limit goes out as far as it is read; so does the
      // rest of it, piece by piece.
      if ((long_ && begin_ < end_) || (maxLine_ != kUnknown && end_ - begin_ > maxLine_)) {
        line = std::string_view(data + begin_, end_ - begin_);
        piece_ = true;
        continues_ = long_;
        breakBefore_ = long_ ? std::string_view() : pendingBreak_;
        pendingBreak_ = {};
        long_ = true;
        begin_ = scan_ = end_;
        return true;
      }
      if (eof_) {
        if (begin_ < end_) {
          line = std::string_view(data + begin_, end_ - begin_);
          lineBegin_ = begin_;
          piece_ = continues_ = false;
          breakBefore_ = pendingBreak_;
          pendingBreak_ = {};
          begin_ = scan_ = end_;
          return true;
        }
        long_ = false;
        return false;
      }
    } else if (eof_) {
      return false;  // the stream ended on CR: nothing after it
    }
    Refill();
  }
}

std::size_t TLineReader::FindBreak(std::size_t from) {
  if (marked_ < end_) {  // the bytes read since: their marks, from the group the last ones ended in
    bytescan::Scan(buf_.get(), end_, marked_ / 64, marks_.data());
    marked_ = end_;
  }
  if (from >= end_) return end_;
  // The groups that hold bytes below end_ have their marks, none from end_ on.
  bytescan::TMarkCursor breaks({marks_.data(), 0}, bytescan::kBreaks, from, end_);
  std::size_t k;
  return breaks.Next(k) ? k : end_;
}

TLineMarks TLineReader::Marks() const {
  return {marks_.data() + bytescan::kKinds * (lineBegin_ / 64), lineBegin_ % 64};
}

bool TLineReader::Refill() {
  if (begin_ > 0) {
    std::size_t keep = end_ - begin_;
    if (keep) std::memmove(buf_.get(), buf_.get() + begin_, keep);
    marked_ = 0;  // the bytes kept have moved: their marks are found again
    scan_ -= begin_;
    end_ = keep;
    begin_ = 0;
  }
  if (end_ == capacity_) {  // a line longer than the buffer
    // Up to one byte past the limit: enough to tell a line over it.
    std::size_t grown = capacity_ * 2;
    if (maxLine_ != kUnknown) grown = std::min(grown, std::max(capacity_ + 1, maxLine_ + 1));
    std::unique_ptr<char[]> bigger(new char[grown]);
    std::memcpy(bigger.get(), buf_.get(), end_);
    buf_ = std::move(bigger);
    capacity_ = grown;
    marks_.resize(bytescan::MarkWords(capacity_));
  }
  std::size_t got = fill_(buf_.get() + end_, capacity_ - end_);
  if (got == 0) eof_ = true;
  end_ += got;
  return got != 0;
}

void TLineBreakRule::Add(std::string_view written) { lexer_.Pass(written); }

void TLineBreakRule::AddLine(std::span<const std::string_view> pieces, std::optional<std::uint64_t> owed) {
  if (owed && lexer_.PassRead(*owed)) return;
  for (const std::string_view piece : pieces) lexer_.Pass(piece);
}

std::string_view TLineBreakRule::Break(std::string_view read) {
  // Outside any tag and data a break is text, and leaves the reading where
  // it stands.
  if (lexer_.OutsideTagAndData()) return "\r\n";
  const std::string_view out = lexer_.InData() ? read : std::string_view("\r\n");
  Add(out);
  return out;
}

namespace {

// Reads every line of `reader` into `lines`, and its break into `breaks`.
void ReadAll(TLineReader& reader, TLineList& lines, TLineBreaks* breaks) {
  std::string_view line;
  while (reader.Next(line)) {
    if (breaks && !lines.empty()) breaks->emplace_back(reader.BreakBeforeText());
    lines.emplace_back(line);
  }
  if (breaks && !lines.empty()) breaks->emplace_back(reader.BreakAtEndText());
}

// Hands out each line and the break behind it, by the rule when the breaks
// as read are known.
template <class W>
void WriteLines(const TLineList& lines, const TLineBreaks* breaks, W&& write) {
  TLineBreakRule rule;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    write(lines[i]);
    if (breaks) {
      rule.Add(lines[i]);
      write(rule.Break(i < breaks->size() ? std::string_view((*breaks)[i]) : std::string_view("\r\n")));
    } else {
      write(std::string_view("\r\n"));
    }
  }
}

}  // namespace

TLineList SplitLines(std::string_view bytes, TLineBreaks* breaks) {
  if (breaks) breaks->clear();
  TLineList lines;
  TLineReader reader([&](char* buffer, std::size_t size) -> std::size_t {
    std::size_t n = std::min(size, bytes.size());
    if (n) std::memcpy(buffer, bytes.data(), n);
    bytes.remove_prefix(n);
    return n;
  }, std::max<std::size_t>(bytes.size(), 16));
  ReadAll(reader, lines, breaks);
  return lines;
}

std::string JoinLines(const TLineList& lines, const TLineBreaks* breaks) {
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  WriteLines(lines, breaks, [&](std::string_view bytes) { out += bytes; });
  return out;
}

}  // namespace norvane
