// ADIF's tag lexer: bytes in any chunks read into tokens (text, field tags,
// data, the markers), as ADIF defines its tags. No rule of stamping lives
// here; both ways of reading a log use it to tell data from text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace norvane {

// One piece of an ADIF text, as TAdifLexer hands it out. The pieces, put
// together in order, are the bytes fed in, every one exactly once.
struct TAdifToken {
  enum class TKind {
    Text,         // bytes outside any tag or data; a run may come in several pieces
    Field,        // a field's tag, "<NAME:LEN>" or "<NAME:LEN:TYPE>"; its data follows
    Data,         // a piece of a field's data (a field's data may come in several)
    EndOfHeader,  // "<EOH>", in any case
    EndOfRecord,  // "<EOR>", in any case
  };
  TKind kind = TKind::Text;
  std::string_view bytes;  // the piece as it stands in the text
  // Field only: NAME as written, and TYPE, empty when the tag has none.
  std::string_view name;
  std::string_view type;
  // Field and Data: how many bytes of the field's data are still to come
  // after this piece (for a Field, its declared length).
  std::uint64_t owed = 0;
};

// Reads a text by ADIF's tags, incrementally: the bytes may come in chunks
// of any size, and the pieces are the same (but for where text and data
// are split) as for one whole buffer.
//
// A tag is "<", a NAME of at least one byte none of which is one of
// ":<>,{}" or a line break (CR, LF), ":", the decimal LEN, optionally ":"
// and a TYPE of ASCII letters, and ">". The LEN bytes after it are the
// field's data, whatever they hold (line breaks, tags). "<EOH>" and "<EOR>"
// in any case are the markers. Any other "<" is text, and reading goes on
// right after it. A tag longer than kMaxTag bytes is no tag either, so that
// memory stays bounded. A LEN too large for 64 bits reads as the largest
// value: a field whose data never ends.
//
// Since no tag holds a line break, a line break is either text or data: fed
// a text up to a line break, InData() tells which the break will be.
//
// Use: Feed(chunk), then Next() until it returns false; then the next
// chunk. After the last chunk, Finish(), then Next() until false once more.
// The views of a token stay valid until the next call to the lexer, and
// while the chunk they came from does.
class TAdifLexer {
 public:
  static constexpr std::size_t kMaxTag = 4096;
  static constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

  // The next bytes; Next() must have returned false on the previous ones.
  void Feed(std::string_view bytes);
  // No more bytes: a tag begun and not ended is text.
  void Finish();
  // The next piece; false when the bytes fed are used up.
  bool Next(TAdifToken& token);

  // Feeds the bytes and reads them as Next() would, handing no piece out:
  // only where the reading stands moves on (InData(), a tag begun).
  void Pass(std::string_view bytes);

  // Takes a text read elsewhere by the same rules, from outside any tag and
  // data, that ended with `owed` bytes of a field's data still to come, as
  // if Pass() had read it. Only where the bytes so far end outside any tag
  // and data; elsewhere it does nothing and returns false.
  bool PassRead(std::uint64_t owed) {
    if (!OutsideTagAndData()) return false;
    owed_ = owed;
    return true;
  }

  // The bytes so far end outside any tag and any field's data.
  bool OutsideTagAndData() const { return !inTag_ && owed_ == 0; }

  // Both readings stand outside any tag with the same data still owed:
  // whatever comes next, they read it alike.
  bool SameState(const TAdifLexer& other) const {
    return !inTag_ && !other.inTag_ && owed_ == other.owed_;
  }

  // How many bytes of the bytes last fed have been read.
  std::size_t Position() const { return pos_; }

  // The bytes read so far end inside a field's data (declared and not yet
  // all read); at the end of the text, a field cut short.
  bool InData() const { return owed_ > 0; }

 private:
  enum class TPhase { Name, Length, Type };
  enum class TStep { More, Field, Marker, Fail };
  void Begin();
  TStep Step(char c);
  TStep ScanTag(std::size_t start, std::size_t& at);
  bool Emit(TAdifToken& token, std::string_view bytes, TStep step);

  std::string_view chunk_;
  std::size_t pos_ = 0;
  bool finished_ = false;
  std::uint64_t owed_ = 0;

  // The tag being read: where it stands, and, when it began in an earlier
  // chunk, its bytes so far.
  bool inTag_ = false;
  std::string held_;
  std::string out_;  // the held bytes of the piece handed out last
  TPhase phase_ = TPhase::Name;
  std::size_t tagSize_ = 0;
  std::size_t nameSize_ = 0;
  std::size_t digits_ = 0;
  std::size_t typeSize_ = 0;
  std::uint64_t length_ = 0;
  char name3_[3] = {};  // the name's first three bytes, folded
};

}  // namespace norvane
