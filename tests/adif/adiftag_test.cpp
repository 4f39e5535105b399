// One reading of a tag serves the line walk, the ADIF-records reader and the
// tag lexer. Its short paths, 16 bytes at a time for the common tag and
// five bytes for a marker, must read every tag exactly as the byte-by-byte
// reading does, at any limit.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adiftag_p.h"

namespace {

using norvane::adiftag::ReadLongTag;
using norvane::adiftag::ReadTag;
using norvane::adiftag::TTag;

std::string Describe(const TTag& t) {
  return "kind " + std::to_string(static_cast<int>(t.kind)) + " at " + std::to_string(t.at) + " name " +
         std::to_string(t.nameSize) + " type " + std::to_string(t.typeSize) + " length " + std::to_string(t.length);
}

// Both readings, with and without line breaks as name stops, at every limit.
void ExpectAlike(const std::string& bytes) {
  for (std::size_t limit = 1; limit <= bytes.size(); ++limit) {
    SCOPED_TRACE("bytes \"" + bytes + "\" limit " + std::to_string(limit));
    EXPECT_EQ(Describe(ReadTag<true>(bytes.data(), 0, limit)), Describe(ReadLongTag<true>(bytes.data(), 0, limit)));
    EXPECT_EQ(Describe(ReadTag<false>(bytes.data(), 0, limit)), Describe(ReadLongTag<false>(bytes.data(), 0, limit)));
  }
}

TEST(TagReading, TheShortPathsReadEachKindOfTagAsTheLongOne) {
  const std::string tail = " data <EOR> and more text behind it";
  const std::vector<std::string> tags = {
      "<CALL:5>", "<C:1>", "<QSO_DATE:8>", "<STATION_CALLS:5>", "<STATION_CALLSI:5>",  // names of 14 and 15
      "<STATION_CALLSIGN:5>", "<NAME:0>", "<NAME:007>", "<N:12345678901234>",        // digits up to the 16th byte
      "<N:123456789012345>", "<N:99999999999999999999999>", "<FREQ:9:N>", "<A:1:>", "<A:>", "<:1>", "<A1>",
      "<EOR>", "<eoh>", "<eOr>", "<EOX>", "<EO>", "<EORR>", "<EOR", "<E:R>", "<E\rR>",  // markers and near ones
      "<A,B:1>", "<A{:1>", "<A}:1>", "<A<B:1>", "<A\r:1>", "<A\n:1>", "<A:1\r>",
      "<A:1 >", "<A:-1>", "<A:1x>", "<\xc3\xa9T\xc3\xa9:2>", "<A:1", "<"};
  for (const std::string& tag : tags) ExpectAlike(tag + tail);
}

TEST(TagReading, TheShortPathsReadRandomTagsAsTheLongOne) {
  std::mt19937 random(20261215);
  const std::string nameBytes = "AbZz_09 -\xc3\xa9";
  const std::string anyBytes = "<>:,{}\r\n0123456789Ab_ ";
  const auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
  for (int round = 0; round < 4000; ++round) {
    std::string bytes = "<";
    for (std::size_t k = random() % 20; k > 0; --k) bytes += random() % 30 == 0 ? pick(anyBytes) : pick(nameBytes);
    if (random() % 10 != 0) bytes += ':';
    for (std::size_t k = random() % 18; k > 0; --k) bytes += random() % 20 == 0 ? pick(anyBytes) : char('0' + random() % 10);
    if (random() % 8 == 0) bytes += ":S";
    if (random() % 10 != 0) bytes += '>';
    for (std::size_t k = random() % 24; k > 0; --k) bytes += pick(anyBytes);
    ExpectAlike(bytes);
  }
}

}  // namespace
