// The line model: splitting at every break style, reading in pieces of any
// size, bounded pieces of long lines, and joining lines back with their breaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "linelist.h"

using norvane::JoinLines;
using norvane::SplitLines;
using norvane::TLineList;
using norvane::TLineReader;

namespace {

struct TSplitCase {
  std::string bytes;
  TLineList lines;
};

void PrintTo(const TSplitCase& c, std::ostream* os) { *os << testing::PrintToString(c.bytes); }

class SplitTable : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitTable, SplitsAtEveryBreakStyle) { EXPECT_EQ(SplitLines(GetParam().bytes), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    LineModel, SplitTable,
    testing::Values(TSplitCase{"", {}}, TSplitCase{"a", {"a"}}, TSplitCase{"a\r\n", {"a"}},
                    TSplitCase{"a\n", {"a"}}, TSplitCase{"a\r", {"a"}}, TSplitCase{"\n", {""}},
                    TSplitCase{"\r\n", {""}}, TSplitCase{"\n\n", {"", ""}},
                    TSplitCase{"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    TSplitCase{"a\n\rb", {"a", "", "b"}},  // LF CR: two breaks
                    TSplitCase{"a\n\r", {"a", ""}}, TSplitCase{"a\r\r\nb", {"a", "", "b"}},
                    TSplitCase{"a\r\n\r\nb", {"a", "", "b"}},
                    TSplitCase{std::string("a\0b\nc\0", 6), {std::string("a\0b", 3), std::string("c\0", 2)}}));

// Splitting must not depend on where the reads happen to end: a CR at the
// end of one read and its LF at the start of the next are still one break.
TEST(LineModel, ReadBoundariesDoNotMatter) {
  std::mt19937 rng(20261215);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '<'};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 80, ' ');
    for (auto& c : bytes) c = alphabet[rng() % sizeof alphabet];
    const TLineList whole = SplitLines(bytes);

    std::string_view rest = bytes;
    const std::size_t step = 1 + rng() % 5;
    TLineReader reader(
        [&](char* buffer, std::size_t size) {
          std::size_t n = std::min({size, step, rest.size()});
          if (n) std::memcpy(buffer, rest.data(), n);
          rest.remove_prefix(n);
          return n;
        },
        16);  // lines longer than the buffer make it grow
    TLineList pieces;
    std::string_view line;
    std::size_t at = 0;  // where the line last given began
    while (reader.Next(line)) {
      // The break in front of each line is told with its bytes.
      const std::size_t width = reader.BreakBeforeText().size();
      if (pieces.empty()) {
        ASSERT_EQ(width, 0u) << "round " << round;
      } else {
        at += pieces.back().size();
        const std::string brk = bytes.substr(at, width);
        ASSERT_TRUE(brk == "\n" || brk == "\r" || brk == "\r\n") << "round " << round;
        ASSERT_EQ(reader.BreakBeforeText(), brk) << "round " << round;
        at += width;
      }
      ASSERT_EQ(bytes.substr(at, line.size()), line) << "round " << round;
      pieces.emplace_back(line);
    }
    ASSERT_EQ(pieces, whole) << "round " << round;

    // Joined again, every line comes back, each closed by CR LF.
    const std::string joined = JoinLines(whole);
    ASSERT_EQ(SplitLines(joined), whole);
    ASSERT_TRUE(whole.empty() || joined.ends_with("\r\n"));
  }
}

// With a limit, a line over it comes in pieces that are never more than
// the buffer holds, and the pieces put together are the line.
TEST(LineModel, LinesOverTheLimitComeInBoundedPieces) {
  std::mt19937 rng(20261216);
  const char alphabet[] = {'a', 'b', 'c', 'd', '\r', '\n'};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(rng() % 200, ' ');
    for (auto& c : bytes) c = alphabet[rng() % sizeof alphabet];
    const TLineList whole = SplitLines(bytes);

    std::string_view rest = bytes;
    const std::size_t step = 1 + rng() % 7;
    const std::size_t limit = rng() % 40;
    TLineReader reader(
        [&](char* buffer, std::size_t size) {
          std::size_t n = std::min({size, step, rest.size()});
          if (n) std::memcpy(buffer, rest.data(), n);
          rest.remove_prefix(n);
          return n;
        },
        16);
    reader.LimitLine(limit);
    TLineList lines;
    std::vector<bool> inPieces;
    std::string_view line;
    while (reader.Next(line)) {
      ASSERT_LE(line.size(), std::max<std::size_t>(16, limit + 1)) << "round " << round;
      if (reader.Continues()) {
        ASSERT_FALSE(lines.empty()) << "round " << round;
        ASSERT_TRUE(reader.Piece() && inPieces.back()) << "round " << round;
        ASSERT_EQ(reader.BreakBeforeText(), "") << "round " << round;
        lines.back() += line;
      } else {
        lines.emplace_back(line);
        inPieces.push_back(reader.Piece());
      }
    }
    ASSERT_EQ(lines, whole) << "round " << round;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(inPieces[i], lines[i].size() > limit) << "round " << round << " line " << i;
    }
  }
}

TEST(LineModel, BreaksAsReadComeBackAsTheyWere) {
  const std::string bytes("one\ntwo\r\n\0three", 15);
  EXPECT_EQ(SplitLines(bytes), (TLineList{"one", "two", std::string("\0three", 6)}));
  EXPECT_EQ(JoinLines(SplitLines(bytes)), std::string("one\r\ntwo\r\n\0three\r\n", 18));

  // With the breaks as read, a break inside a field's data stays as it was.
  norvane::TLineBreaks breaks;
  const TLineList lines = SplitLines("<A:3>a\rb\n<B:1>c\rd", &breaks);
  EXPECT_EQ(lines, (TLineList{"<A:3>a", "b", "<B:1>c", "d"}));
  EXPECT_EQ(breaks, (norvane::TLineBreaks{"\r", "\n", "\r", ""}));
  EXPECT_EQ(JoinLines(lines, &breaks), "<A:3>a\rb\r\n<B:1>c\r\nd\r\n");

  EXPECT_EQ(JoinLines({}), "");
  EXPECT_EQ(SplitLines(""), TLineList{});
}

}  // namespace
