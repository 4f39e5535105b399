// Lines of a log: the streaming line reader (with the byte search's marks
// of each line), the line-break rule for writing lines back, and the whole
// text split into lines and joined again. No stamping rule lives here.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adiflexer.h"
#include "bytescan_p.h"

namespace norvane {

// Where the "<" and "_" bytes of a line are, as the line reader finds them
// in one pass with the line's end: the byte search's marks
// (bytescan::TMarks) of the buffer the line lies in, from its first byte.
using TLineMarks = bytescan::TMarks;

// The lines of a text file, without their line breaks. Bytes are kept as
// they are: no code-page conversion, NUL bytes included.
using TLineList = std::vector<std::string>;

// Splits a byte stream into lines. A line ends at CR LF, at a lone LF and at
// a lone CR; LF followed by CR is two breaks with an empty line between.
// A break at the very end makes no empty last line, and no bytes make no
// lines. Memory grows with the longest line (up to the limit, when one is
// set: LimitLine), not with the stream.
class TLineReader {
 public:
  // Fills the buffer with up to `size` bytes and returns how many; 0 means
  // the end of the stream. May throw to abort the read.
  using TFill = std::function<std::size_t(char* buffer, std::size_t size)>;

  explicit TLineReader(TFill fill, std::size_t chunk = std::size_t{1} << 20);

  // Sets `line` to the next line and returns true, or returns false at the
  // end. The view stays valid until the next call.
  bool Next(std::string_view& line);

  // The bytes of the line break in front of the line last given: "\r\n",
  // "\n" or "\r"; empty before the first line.
  std::string_view BreakBeforeText() const { return breakBefore_; }

  // Once Next() has returned false: the bytes of the line break behind the
  // last line, empty when the stream ends without one.
  std::string_view BreakAtEndText() const { return pendingBreak_; }

  // A line longer than `max` bytes is not held whole: Next() hands it out
  // in pieces of at most max(chunk, max + 1) bytes, each with Piece() true,
  // so that memory stays bounded at any input. Unlimited unless set.
  void LimitLine(std::size_t max) { maxLine_ = max; }
  // The text last given is a piece of a line over the limit.
  bool Piece() const { return piece_; }
  // The text last given goes on the line of the piece before it: no break
  // lies between them (BreakBeforeText() is then empty).
  bool Continues() const { return continues_; }

  // The marks of the line last given, when it is a whole line, not a
  // piece: where its "<" and "_" bytes are, found in the same pass over the
  // bytes as the line's end, so that the stamping need not look for them
  // again (TStamper::Stamp). Valid until the next call.
  TLineMarks Marks() const;

 private:
  bool Refill();
  std::size_t FindBreak(std::size_t from);

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  TFill fill_;
  std::unique_ptr<char[]> buf_;  // not zero-filled: a long line touches only the memory it needs
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first byte of the current line
  std::size_t scan_ = 0;   // where the search for a break goes on
  std::size_t end_ = 0;    // end of the bytes read so far
  bool eof_ = false;
  bool skipLF_ = false;    // the last line ended with CR: an LF right after it belongs to that break
  std::vector<std::uint64_t> marks_;  // of the bytes in the buffer (bytescan::Scan)
  std::size_t marked_ = 0;            // the bytes [0, marked_) have theirs
  std::size_t lineBegin_ = 0;         // where the line last given begins
  std::string_view breakBefore_;
  std::string_view pendingBreak_;  // the break behind the line last given, as far as known
  std::size_t maxLine_ = kUnknown;
  bool long_ = false;       // inside a line over the limit, some of it handed out
  bool piece_ = false;
  bool continues_ = false;
};

// The line break behind each line as it was read: "\r\n", "\n", "\r", or
// empty behind a last line that ends the file without one.
using TLineBreaks = std::vector<std::string>;

// Which line break goes behind a line that is written. Every break is
// CR LF, but for one that lies inside a field's declared data, read by
// ADIF's tags (TAdifLexer) over the bytes written so far: that one is
// written as it was read, so that the value keeps its bytes and its
// declared length stays true. The log, its backup and the line list all
// write their breaks through this rule.
class TLineBreakRule {
 public:
  // Bytes of the line being written; a line may come in several pieces.
  void Add(std::string_view written);
  // The whole line being written, in pieces, when how the tag lexer reads
  // it may be known already: `owed`, the data owed at its end when read
  // from outside any tag and data (TStamper::OwedAfterWritten). That is
  // taken where the bytes so far end outside any field's data; elsewhere,
  // or when nothing is known, the pieces are read.
  void AddLine(std::span<const std::string_view> pieces, std::optional<std::uint64_t> owed);
  // The bytes so far leave both rules at the same place of the reading:
  // the same line next goes the same way in both.
  bool SameState(const TLineBreakRule& other) const { return lexer_.SameState(other.lexer_); }
  // The break to write behind the line added, `read` being the break that
  // followed it when it was read (empty: none, at the end of the file). The
  // break returned counts as written.
  std::string_view Break(std::string_view read);

 private:
  TAdifLexer lexer_;
};

// Splits a whole text into lines; `breaks`, when given, receives the break
// behind each line.
TLineList SplitLines(std::string_view bytes, TLineBreaks* breaks = nullptr);

// Every line followed by CR LF, the last one included. With the breaks as
// read (SplitLines), by TLineBreakRule instead.
std::string JoinLines(const TLineList& lines, const TLineBreaks* breaks = nullptr);

}  // namespace norvane
