// The byte search under the line rule's one pass: the SSE2 search and the
// portable one must agree on every input, and the marks the line reader
// finds with each line's end must be the line's own.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytescan_p.h"
#include "linelist.h"

namespace {

// Holds both results of a search, so that one comparison covers the end position and all mark
// words, stray bits included.
struct TScanResult {
  std::size_t end = 0;
  std::vector<std::uint64_t> marks;
  bool operator==(const TScanResult&) const = default;
};

using TScan = std::size_t (*)(const char*, std::size_t, std::size_t, std::size_t, std::uint64_t*, bool);

TScanResult ScanWith(TScan scan, const std::string& bytes, std::size_t from, std::size_t base, bool toBreak) {
  TScanResult r;
  // Marks count from base, while from and the returned end count from the start of bytes. base
  // must not exceed the size, or the unsigned difference wraps. The words start at zero, as the
  // search is only expected to set bits.
  r.marks.assign(norvane::bytescan::MarkWords(bytes.size() - base), 0);
  r.end = scan(bytes.data(), from, bytes.size(), base, r.marks.data(), toBreak);
  return r;
}

// What the search must find, written out byte by byte.
TScanResult Expected(const std::string& bytes, std::size_t from, std::size_t base, bool toBreak) {
  TScanResult r;
  r.marks.assign(norvane::bytescan::MarkWords(bytes.size() - base), 0);
  r.end = bytes.size();
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (toBreak && (bytes[i] == '\r' || bytes[i] == '\n')) {
      r.end = i;
      break;
    }
    if (bytes[i] == '<' || bytes[i] == '_') {
      const int kind = bytes[i] == '<' ? norvane::bytescan::kTags : norvane::bytescan::kUnderscores;
      // Each 64 bytes from base have a pair of words, one for '<' and one for '_'. In
      // BaseBehindFrom, base is 40 and from is 47: byte 47 sets bit 7 in the first pair, byte 104
      // bit 0 in the second, and bits 0 to 6 of the first stay clear.
      r.marks[2 * ((i - base) / 64) + kind] |= std::uint64_t{1} << ((i - base) % 64);
    }
  }
  return r;
}

struct TScanCase {
  const char* name;
  std::string bytes;
  std::size_t from = 0;
  std::size_t base = 0;
};

// The lengths sit on the edges of 16-byte SSE2 blocks and 64-bit mark words. In
// MarkOnTheLastBitOfAWord the marks at 63, 127 and 128 fall on bit 63, bit 63 and bit 0 of three
// successive pairs. HighBytesAndNuls gives its length, 8, because the literal would otherwise end
// at the NUL.
const std::vector<TScanCase> kScanCases = {
    {"Empty", ""},
    {"NoMarks", std::string(100, 'a')},
    {"BreakInFirstBlock", "<A:1>x\r\n<B:1>y"},
    {"BreakAtBlockEnd", std::string(15, '<') + "\n" + std::string(20, '_')},
    {"BreakAtBlockStart", std::string(16, '_') + "\r" + std::string(20, '<')},
    {"MarksAfterTheBreakAreNotSet", std::string(10, 'a') + "\n<<<<__" + std::string(30, '<')},
    {"MarksAcrossAWordEnd", std::string(60, 'a') + std::string(10, '<') + std::string(60, '_')},
    {"MarkOnTheLastBitOfAWord", std::string(63, 'a') + "<" + std::string(63, 'a') + "_<"},
    {"HighBytesAndNuls", std::string("\xff\x80<\0_\x3c\x5f\x0d", 8) + std::string(40, '\xbc')},
    {"FromInsideABlock", "<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n", 5},
    {"BaseBehindFrom", std::string(40, 'x') + std::string(80, '<') + "\r\n", 47, 40},
    {"BaseNotOnABlock", std::string(3, '_') + std::string(70, '<') + "_", 3, 3},
};

// GoogleTest finds this overload and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const TScanCase& c, std::ostream* os) { *os << c.name; }

class ByteScan : public testing::TestWithParam<TScanCase> {};

TEST_P(ByteScan, BothSearchesFindWhatIsThere) {
  const TScanCase& c = GetParam();
  // With false the search runs over the breaks to the end of the bytes, so marks behind a break
  // count as well.
  for (const bool toBreak : {true, false}) {
    const TScanResult want = Expected(c.bytes, c.from, c.base, toBreak);
    EXPECT_EQ(ScanWith(norvane::bytescan::Scan, c.bytes, c.from, c.base, toBreak), want) << "to break " << toBreak;
    EXPECT_EQ(ScanWith(norvane::bytescan::ScanPortable, c.bytes, c.from, c.base, toBreak), want)
        << "to break " << toBreak;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ByteScan, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<TScanCase>& info) { return std::string(info.param.name); });

TEST(ByteScanRandom, BothSearchesAgreeAtEveryOffset) {
  std::mt19937 rng(20261215);
  const char alphabet[] = {'a', '<', '_', '\r', '\n', '\0', '\xbc', '>'};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(rng() % 300, ' ');
    // Mostly plain bytes, so that many blocks hold no mark or break at all.
    for (auto& c : bytes) c = rng() % 4 == 0 ? alphabet[rng() % sizeof alphabet] : 'x';
    const std::size_t base = bytes.empty() ? 0 : rng() % bytes.size();
    // from lies between base and the size, both included: with 10 bytes and base 4 it is 4 to 10,
    // and 10 is a search over nothing.
    const std::size_t from = base + (bytes.size() > base ? rng() % (bytes.size() - base + 1) : 0);
    const bool toBreak = rng() % 2 == 0;
    const TScanResult want = Expected(bytes, from, base, toBreak);
    ASSERT_EQ(ScanWith(norvane::bytescan::Scan, bytes, from, base, toBreak), want) << "round " << round;
    ASSERT_EQ(ScanWith(norvane::bytescan::ScanPortable, bytes, from, base, toBreak), want) << "round " << round;
  }
}

// The marks handed out with each line are those of the line itself, however
// the reads fall and however long the line grows past the buffer.
TEST(LineReaderMarks, AreTheMarksOfEachLine) {
  std::mt19937 rng(1216);
  const char alphabet[] = {'a', '<', '_', '\r', '\n', 'b', 'c', 'd'};
  for (int round = 0; round < 1000; ++round) {
    std::string bytes(rng() % 400, ' ');
    for (auto& c : bytes) c = alphabet[rng() % sizeof alphabet];
    std::string_view rest = bytes;
    const std::size_t step = 1 + rng() % 90;
    norvane::TLineReader reader(
        [&](char* buffer, std::size_t size) {
          // Each read hands out at most step bytes, so reads end in the middle of lines and
          // between a CR and its LF. Once rest is empty the result is 0.
          const std::size_t n = std::min({size, step, rest.size()});
          if (n) std::memcpy(buffer, rest.data(), n);
          rest.remove_prefix(n);
          return n;
        },
        16 + rng() % 100);
    reader.FindMarks();
    std::string_view line;
    while (reader.Next(line)) {
      const std::string own(line);
      // Base 0 on the line's own copy: the bits must count from the line's first byte, wherever it
      // lay in the buffer.
      const TScanResult want = Expected(own, 0, 0, false);
      const auto marks = reader.Marks();
      // Runs to the longer of the two lists and takes a missing word as zero, so the lengths may
      // differ but a stray or lost mark still fails.
      for (std::size_t w = 0; w < want.marks.size() || w < marks.size(); ++w) {
        const std::uint64_t got = w < marks.size() ? marks[w] : 0;
        const std::uint64_t expected = w < want.marks.size() ? want.marks[w] : 0;
        ASSERT_EQ(got, expected) << "round " << round << " word " << w << " of line " << testing::PrintToString(own);
      }
    }
  }
}

}  // namespace
