// The byte search under both ways of reading: the SSE2 search and the
// portable one, of every kind and of "<" alone, must agree on every input,
// and the marks the line reader hands out with each line must be the
// line's own.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bytescan_p.h"
#include "linelist.h"

namespace {

using norvane::bytescan::kKinds;

constexpr std::uint64_t kUntouched = 0x5a5a5a5a5a5a5a5aULL;

// The marks a search writes into an array that holds kUntouched
// everywhere before.
using TScan = void (*)(const char*, std::size_t, std::size_t, std::uint64_t*);

std::vector<std::uint64_t> ScanWith(TScan scan, const std::string& bytes, std::size_t group) {
  std::vector<std::uint64_t> marks(norvane::bytescan::MarkWords(bytes.size()), kUntouched);
  scan(bytes.data(), bytes.size(), group, marks.data());
  return marks;
}

// What the search must write, worked out byte by byte: the groups from
// `group` on that hold bytes, and nothing else.
std::vector<std::uint64_t> Expected(const std::string& bytes, std::size_t group) {
  std::vector<std::uint64_t> marks(norvane::bytescan::MarkWords(bytes.size()), kUntouched);
  for (std::size_t g = group; 64 * g < bytes.size(); ++g) {
    for (std::size_t kind = 0; kind < kKinds; ++kind) marks[kKinds * g + kind] = 0;
  }
  for (std::size_t i = 64 * group; i < bytes.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    std::uint64_t* words = &marks[kKinds * (i / 64)];
    if (bytes[i] == '\r' || bytes[i] == '\n') words[norvane::bytescan::kBreaks] |= bit;
    if (bytes[i] == '<') words[norvane::bytescan::kTags] |= bit;
    if (bytes[i] == '_') words[norvane::bytescan::kUnderscores] |= bit;
  }
  return marks;
}

// The same for a search of the "<" bytes alone: the words of the other
// kinds stay as they were.
std::vector<std::uint64_t> ExpectedTags(const std::string& bytes, std::size_t group) {
  std::vector<std::uint64_t> marks = Expected(bytes, group);
  for (std::size_t w = 0; w < marks.size(); ++w) {
    if (w % kKinds != norvane::bytescan::kTags) marks[w] = kUntouched;
  }
  return marks;
}

struct TScanCase {
  const char* name;
  std::string bytes;
  std::size_t group = 0;
};

const std::vector<TScanCase> kScanCases = {
    {"Empty", ""},
    {"NoMarks", std::string(100, 'a')},
    {"EveryKind", "<A:1>x\r\n<B_C:1>y\r"},
    {"ExactlyOneGroup", std::string(31, '<') + "\n" + std::string(32, '_')},
    {"ExactlyTwoGroups", std::string(64, 'a') + std::string(63, '<') + "\r"},
    {"MarksAcrossAGroupEnd", std::string(60, 'a') + std::string(10, '<') + std::string(60, '_')},
    {"MarkOnTheLastBitOfAGroup", std::string(63, 'a') + "<" + std::string(63, 'a') + "_<"},
    {"HighBytesAndNuls", std::string("\xff\x80<\0_\x3c\x5f\x0d", 8) + std::string(40, '\xbc')},
    {"FromTheSecondGroup", std::string(64, '<') + std::string(70, '_') + "\n", 1},
    {"FromBehindTheEnd", std::string(64, '<'), 1},
};

void PrintTo(const TScanCase& c, std::ostream* os) { *os << c.name; }

class ByteScan : public testing::TestWithParam<TScanCase> {};

TEST_P(ByteScan, BothSearchesFindWhatIsThere) {
  const TScanCase& c = GetParam();
  const std::vector<std::uint64_t> want = Expected(c.bytes, c.group);
  EXPECT_EQ(ScanWith(norvane::bytescan::Scan, c.bytes, c.group), want);
  EXPECT_EQ(ScanWith(norvane::bytescan::ScanPortable, c.bytes, c.group), want);
  const std::vector<std::uint64_t> tags = ExpectedTags(c.bytes, c.group);
  EXPECT_EQ(ScanWith(norvane::bytescan::ScanTags, c.bytes, c.group), tags);
  EXPECT_EQ(ScanWith(norvane::bytescan::ScanTagsPortable, c.bytes, c.group), tags);
}

INSTANTIATE_TEST_SUITE_P(Table, ByteScan, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<TScanCase>& info) { return std::string(info.param.name); });

TEST(ByteScanRandom, BothSearchesAgreeFromEveryGroup) {
  std::mt19937 rng(20261215);
  const char alphabet[] = {'a', '<', '_', '\r', '\n', '\0', '\xbc', '>'};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(rng() % 300, ' ');
    // Mostly plain bytes, so that many groups hold no mark at all.
    for (auto& c : bytes) c = rng() % 4 == 0 ? alphabet[rng() % sizeof alphabet] : 'x';
    const std::size_t group = rng() % (bytes.size() / 64 + 2);
    const std::vector<std::uint64_t> want = Expected(bytes, group);
    ASSERT_EQ(ScanWith(norvane::bytescan::Scan, bytes, group), want) << "round " << round;
    ASSERT_EQ(ScanWith(norvane::bytescan::ScanPortable, bytes, group), want) << "round " << round;
    const std::vector<std::uint64_t> tags = ExpectedTags(bytes, group);
    ASSERT_EQ(ScanWith(norvane::bytescan::ScanTags, bytes, group), tags) << "round " << round;
    ASSERT_EQ(ScanWith(norvane::bytescan::ScanTagsPortable, bytes, group), tags) << "round " << round;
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
          const std::size_t n = std::min({size, step, rest.size()});
          if (n) std::memcpy(buffer, rest.data(), n);
          rest.remove_prefix(n);
          return n;
        },
        16 + rng() % 100);
    std::string_view line;
    while (reader.Next(line)) {
      const norvane::TLineMarks marks = reader.Marks();
      ASSERT_LT(marks.offset, 64u);
      for (std::size_t k = 0; k < line.size(); ++k) {
        const std::size_t bit = marks.offset + k;
        const std::uint64_t* words = marks.words + kKinds * (bit / 64);
        const auto set = [&](int kind) { return (words[kind] >> (bit % 64) & 1) != 0; };
        ASSERT_EQ(set(norvane::bytescan::kTags), line[k] == '<')
            << "round " << round << " byte " << k << " of line " << testing::PrintToString(std::string(line));
        ASSERT_EQ(set(norvane::bytescan::kUnderscores), line[k] == '_')
            << "round " << round << " byte " << k << " of line " << testing::PrintToString(std::string(line));
        ASSERT_FALSE(set(norvane::bytescan::kBreaks)) << "round " << round << " byte " << k;
      }
    }
  }
}

}  // namespace
