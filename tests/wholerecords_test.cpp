#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "applyrun.h"
#include "linelist.h"
#include "stamp.h"
#include "testutil.h"

using norvane::ApplyTxPwr;
using norvane::TLineList;
using norvane::TPowerValues;

namespace {

// Distinct values, so that every result shows which one was chosen.
TPowerValues Values(bool whole, bool onlyNew = false) {
  TPowerValues v{"5", "10", "7", onlyNew};
  v.WholeRecords = whole;
  return v;
}

struct TResult {
  TLineList lines;
  norvane::TApplyOutcome outcome;
};

class TQuietOwner : public norvane::IApplyOwner {
 public:
  std::string Caption() const override { return "Norvane"; }
  void ShowMessage(const std::string&, const std::string&) override {}
  void OpenDocument(const std::string&) override {}
};

TResult Stamped(TLineList lines, const TPowerValues& values) {
  const auto outcome = ApplyTxPwr(lines, values);
  return {lines, outcome};
}

// The layout of the big online logbooks' exports: one field a line, "<eor>"
// alone on the last, a blank line between records.
const TLineList kFieldPerLine{
    "ADIF export",  "<ADIF_VER:5>3.1.4", "<EOH>",        "",
    "<CALL:4>DL1X", "<QSO_DATE:8>20240301", "<MODE:2>CW", "<eor>",
    "",             "",                  "<CALL:4>DL2X", "<MODE:3>SSB",
    "<EOR>",        "",                  "<CALL:4>DL3X", "<MODE:3>FT8",
    "<EOR>"};

TEST(WholeRecords, OneFieldPerLineTakesTheModeFromAnEarlierLine) {
  const auto r = Stamped(kFieldPerLine, Values(true));
  TLineList expected = kFieldPerLine;
  expected[7] = "<TX_PWR:1>5 <eor>";
  expected[12] = "<TX_PWR:2>10 <EOR>";
  expected[16] = "<TX_PWR:1>7 <EOR>";
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.outcome.RecordsSet, 3);
  EXPECT_EQ(r.outcome.SpreadRecords, 3);
}

TEST(WholeRecords, WithTheOptionOffOnlyTheLastLineIsReadAndSpreadRecordsAreCounted) {
  const auto r = Stamped(kFieldPerLine, Values(false));
  TLineList expected = kFieldPerLine;
  expected[7] = "<TX_PWR:1>7 <eor>";
  expected[12] = "<TX_PWR:1>7 <EOR>";
  expected[16] = "<TX_PWR:1>7 <EOR>";
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.outcome.RecordsSet, 3);
  EXPECT_EQ(r.outcome.SpreadRecords, 3);
}

TEST(WholeRecords, ModeOnAnEarlierLineInAnyCaseAndTheCallCase) {
  const TLineList in{"<eoh>", "<call:4>dl1x <mOdE:3>sSb", "<qso_date:8>20240301", "<eor>",
                     "<CALL:4>DL2X <Mode:2>cW", "<EOR>"};
  const auto r = Stamped(in, Values(true));
  EXPECT_EQ(r.lines, (TLineList{"<eoh>", "<call:4>dl1x <mOdE:3>sSb", "<qso_date:8>20240301",
                                "<tx_pwr:2>10 <eor>", "<CALL:4>DL2X <Mode:2>cW", "<TX_PWR:1>5 <EOR>"}));
}

TEST(WholeRecords, RecordBrokenAtTwoHundredCharacters) {
  std::string full = "<CALL:5>UA3AB <QSO_DATE:8>20240301 <TIME_ON:6>101500 <BAND:3>20m <MODE:3>SSB ";
  full += "<COMMENT:160>" + std::string(160, 'x') + " <RST_SENT:2>59 <RST_RCVD:2>57 <EOR>";
  ASSERT_GT(full.size(), 250u);
  // Broken inside the comment's data, as such writers do.
  const TLineList in{"<EOH>", full.substr(0, 200), full.substr(200)};
  const auto r = Stamped(in, Values(true));
  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_EQ(r.lines[1], in[1]);
  EXPECT_EQ(r.lines[2], full.substr(200, full.size() - 205) + "<TX_PWR:2>10 <EOR>");
  EXPECT_EQ(r.outcome.RecordsSet, 1);
}

TEST(WholeRecords, EorLineWithFieldsAndAPowerFieldOnAnEarlierLineIsReplaced) {
  const TLineList in{"Log", "<EOH>", "<CALL:4>DL1X <TX_PWR:3>100 <MODE:2>CW", "<TX_PWR:2>50",
                     "<RST_SENT:3>599 <eor>"};
  const auto r = Stamped(in, Values(true));
  EXPECT_EQ(r.lines, (TLineList{"Log", "<EOH>", "<CALL:4>DL1X <MODE:2>CW", "",
                                "<RST_SENT:3>599 <TX_PWR:1>5 <eor>"}));
  EXPECT_EQ(r.outcome.RecordsSet, 1);

  const auto skipped = Stamped(in, Values(true, true));
  EXPECT_EQ(skipped.lines, in);
  EXPECT_EQ(skipped.outcome.RecordsSet, 0);
}

TEST(WholeRecords, ACutThatWouldEndTheRecordOnAnEarlierLineLeavesTheRecordAlone) {
  // Taking the field out would join "<" and "EOR>" into a record end.
  const TLineList in{"<EOH>", "<CALL:4>DL1X <<TX_PWR:1>5EOR>", "<MODE:2>CW <EOR>"};
  const auto r = Stamped(in, Values(true));
  EXPECT_EQ(r.lines, in);
  EXPECT_EQ(r.outcome.RecordsSet, 0);
  EXPECT_EQ(r.outcome.LeftAlone, 1);
}

// Fields are read by their declared lengths across the lines of a record:
// the data of a field may run over a line break (a multi-line value, or a
// record broken inside a field). The break counts one byte or two, so
// where such data ends is known only within one byte.
struct TAcrossCase {
  const char* name;
  TLineList in;
  TLineList out;  // empty: the record is left alone
};

void PrintTo(const TAcrossCase& c, std::ostream* os) { *os << c.name; }

class AcrossLines : public testing::TestWithParam<TAcrossCase> {};

TEST_P(AcrossLines, FieldsAreReadByTheirLengthsOverLineBreaks) {
  const TAcrossCase& c = GetParam();
  const auto r = Stamped(c.in, Values(true));
  if (c.out.empty()) {
    EXPECT_EQ(r.lines, c.in);
    EXPECT_EQ(r.outcome.RecordsSet, 0);
    EXPECT_EQ(r.outcome.LeftAlone, 1);
  } else {
    EXPECT_EQ(r.lines, c.out);
    EXPECT_EQ(r.outcome.RecordsSet, 1);
    EXPECT_EQ(r.outcome.LeftAlone, 0);
    // A second run finds what the first one wrote.
    auto again = Stamped(r.lines, Values(true));
    EXPECT_EQ(again.lines, r.lines);
  }
}

const std::string kHead = "<CALL:5>UA3AB <MODE:2>CW <COMMENT:160>";
const std::string kTail = " <RST_SENT:3>599 <EOR>";

INSTANTIATE_TEST_SUITE_P(
    WholeRecords, AcrossLines,
    testing::Values(
        // Broken inside a long comment, the old power field behind the break.
        TAcrossCase{"PowerFieldAfterABreakInsideData",
                    {"<EOH>", kHead + std::string(61, 'x'), std::string(99, 'x') + " <TX_PWR:3>100" + kTail},
                    {"<EOH>", kHead + std::string(61, 'x'),
                     std::string(99, 'x') + " <RST_SENT:3>599 <TX_PWR:1>5 <EOR>"}},
        TAcrossCase{"PowerFieldBeforeABreakInsideData",
                    {"<EOH>", "<TX_PWR:3>100 " + kHead + std::string(61, 'x'), std::string(99, 'x') + kTail},
                    {"<EOH>", kHead + std::string(61, 'x'),
                     std::string(99, 'x') + " <RST_SENT:3>599 <TX_PWR:1>5 <EOR>"}},
        // The blank at a value's end is part of its data.
        TAcrossCase{"ValueEndingInABlank",
                    {"<EOH>", "<CALL:4>DL1X", "<TX_PWR:3>100", "<COMMENT:8>TNX QSO ", "<MODE:2>CW", "<EOR>"},
                    {"<EOH>", "<CALL:4>DL1X", "", "<COMMENT:8>TNX QSO ", "<MODE:2>CW", "<TX_PWR:1>5 <EOR>"}},
        // A multi-line value: 8 bytes, CR LF, 6 bytes.
        TAcrossCase{"MultiLineValue",
                    {"<EOH>", "<CALL:4>DL1X <NOTES:16>line one", "line 2 <MODE:3>SSB <TX_PWR:1>5", "<EOR>"},
                    {"<EOH>", "<CALL:4>DL1X <NOTES:16>line one", "line 2 <MODE:3>SSB ", "<TX_PWR:2>10 <EOR>"}},
        // A long value whose first line is short: its length reaches far
        // past that line.
        TAcrossCase{"LongValueWithAShortFirstLine",
                    {"<EOH>", "<CALL:5>K1ABC <MODE:2>CW", "<TX_PWR:3>100 <NOTES:180>Hi Bob",
                     std::string(172, 'x'), "<EOR>"},
                    {"<EOH>", "<CALL:5>K1ABC <MODE:2>CW", "<NOTES:180>Hi Bob", std::string(172, 'x'),
                     "<TX_PWR:1>5 <EOR>"}},
        // Blanks that end a value from the line before are its data: they
        // stay when the power field behind them goes.
        TAcrossCase{"BlanksEndingAValueStayWhenThePowerFieldGoes",
                    {"<EOH>", "<CALL:4>DL1X <NOTES:13>first line", "  <TX_PWR:3>100", "<MODE:2>CW <EOR>"},
                    {"<EOH>", "<CALL:4>DL1X <NOTES:13>first line", "  ", "<MODE:2>CW <TX_PWR:1>5 <EOR>"}},
        // With one byte of data left, the blank is data after LF and not
        // after CR LF: the line stays or empties by the break's width.
        TAcrossCase{"BlanksThatEndAValueOrNotByTheBreakWidth",
                    {"<EOH>", "<CALL:4>DL1X <NOTES:12>first line", " <TX_PWR:3>100", "<MODE:2>CW <EOR>"}, {}},
        // A power field's look-alike inside a multi-line value is data.
        TAcrossCase{"PowerFieldLookAlikeInsideAMultiLineValue",
                    {"<EOH>", "<NOTES:21>note", "<TX_PWR:1>9 end <MODE:2>CW <EOR>"},
                    {"<EOH>", "<NOTES:21>note", "<TX_PWR:1>9 end <MODE:2>CW <TX_PWR:1>5 <EOR>"}},
        // The data ends right before or right at the "<": tag or data?
        TAcrossCase{"TagWhereTheBreakWidthDecides", {"<EOH>", "<NOTES:12>line one", "li<TX_PWR:1>9 <EOR>"}, {}},
        // The data reaches the closing tag: by its length, that is data too.
        TAcrossCase{"DataRunningIntoTheClosingTag", {"<EOH>", "<NOTES:30>abc", "def <MODE:2>CW <EOR>"}, {}},
        TAcrossCase{"DataOverManyLinesPastTheClosingTag", {"<EOH>", "<NOTES:99>abc", "", "def", "<EOR>"}, {}},
        // A power field broken over a line break cannot be taken out whole.
        TAcrossCase{"PowerFieldBrokenOverABreak", {"<EOH>", "<CALL:4>DL1X <TX_PWR:3>1", "00 <MODE:2>CW <EOR>"}, {}}),
    [](const testing::TestParamInfo<TAcrossCase>& info) { return std::string(info.param.name); });

TEST(WholeRecords, AStreamedRunKnowsEachBreakWidthAndKeepsTheBreaksInsideValues) {
  // Read as a line list, the "<" after "li" may be data (LF) or a tag (CR
  // LF). The streamed run reads the file itself and knows which. A break
  // inside a value is written back as it was read, so that the value keeps
  // its bytes and a second run reads what the first one read.
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  struct TFile {
    std::string text;
    std::string stamped;
  };
  const std::vector<TFile> files{
      // CR LF: the data is "line one" CR LF "li"; the power field is a field.
      {"<EOH>\r\n<NOTES:12>line one\r\nli<TX_PWR:1>9 <MODE:2>CW <EOR>\r\n",
       "<EOH>\r\n<NOTES:12>line one\r\nli<MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"},
      // LF: the data is "line one" LF "li<"; what follows is no field.
      {"<EOH>\n<NOTES:12>line one\nli<TX_PWR:1>9 <MODE:2>CW <EOR>\n",
       "<EOH>\r\n<NOTES:12>line one\nli<TX_PWR:1>9 <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"},
      // CR alone, and no break at the end.
      {"<EOH>\r<NOTES:12>line one\rli<TX_PWR:1>9 <MODE:2>CW <EOR>",
       "<EOH>\r\n<NOTES:12>line one\rli<TX_PWR:1>9 <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"},
      // A blank after the break is data after LF, and goes with the power
      // field behind it after CR LF.
      {"<EOH>\n<CALL:4>DL1X <NOTES:12>first line\n <TX_PWR:3>100\n<MODE:2>CW <EOR>\n",
       "<EOH>\r\n<CALL:4>DL1X <NOTES:12>first line\n \r\n<MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"},
      {"<EOH>\r\n<CALL:4>DL1X <NOTES:12>first line\r\n <TX_PWR:3>100\r\n<MODE:2>CW <EOR>\r\n",
       "<EOH>\r\n<CALL:4>DL1X <NOTES:12>first line\r\n\r\n<MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"},
      // One field a line, LF, a value over two lines: only its break stays LF.
      {"<EOH>\n<CALL:4>DL1X\n<NOTES:16>line one\nline 2<TX_PWR:3>100<MODE:2>CW\n<EOR>\n",
       "<EOH>\r\n<CALL:4>DL1X\r\n<NOTES:16>line one\nline 2<TX_PWR:3>100<MODE:2>CW\r\n<TX_PWR:1>5 <EOR>\r\n"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(testing::PrintToString(f.text));
    testutil::WriteFile(log, f.text);
    TLineList list = norvane::SplitLines(f.text);
    const auto asLines = ApplyTxPwr(list, Values(true));
    if (f.text.find("li<") != std::string::npos) {
      EXPECT_EQ(asLines.RecordsSet, 0);  // ambiguous as lines
      EXPECT_EQ(asLines.LeftAlone, 1);
    }

    for (int run = 1; run <= 2; ++run) {
      TQuietOwner owner;
      const auto outcome =
          norvane::RunApply(log, Values(true), norvane::TRunOptions{false, false, true}, owner);
      EXPECT_EQ(outcome.RecordsSet, 1) << "run " << run;
      EXPECT_EQ(outcome.LeftAlone, 0) << "run " << run;
      EXPECT_EQ(testutil::ReadFile(log), f.stamped) << "run " << run;
    }
  }
}

TEST(WholeRecords, ARecordTooLongToHoldIsLeftAloneAndTheRestIsStamped) {
  const std::string bulk(norvane::TStamper::kMaxHeldRecord / 2 + 1, 'x');
  // The last record is too long too, and carries a power field: OnlyNew
  // skips it, which is not leaving it alone. Its "tx_pwr" stands over a
  // line break, in the record's texts put together.
  const TLineList in{"<EOH>", "<CALL:4>DL1X", bulk, bulk, "<MODE:2>CW <EOR>", "<CALL:4>DL2X <EOR>",
                     "<CALL:4>DL3X", bulk, "<EOR>", "<CALL:4>DL4X <COMMENT:6>TX_P", "WR 5", bulk, bulk, "<EOR>"};
  TLineList expected = in;
  expected[5] = "<CALL:4>DL2X <TX_PWR:1>7 <EOR>";
  expected[8] = "<TX_PWR:1>7 <EOR>";  // half the limit is held
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  for (const bool onlyNew : {false, true}) {
    SCOPED_TRACE(onlyNew ? "OnlyNew" : "all");
    TLineList lines = in;
    const auto listed = ApplyTxPwr(lines, Values(true, onlyNew));
    EXPECT_EQ(listed.RecordsSet, 2);
    EXPECT_EQ(listed.LeftAlone, onlyNew ? 1 : 2);
    EXPECT_TRUE(lines == expected);

    // The streamed run writes the held lines out once there are too many.
    testutil::WriteFile(log, norvane::JoinLines(in));
    TQuietOwner owner;
    const auto streamed =
        norvane::RunApply(log, Values(true, onlyNew), norvane::TRunOptions{false, false, true}, owner);
    EXPECT_EQ(streamed.RecordsSet, 2);
    EXPECT_EQ(streamed.LeftAlone, onlyNew ? 1 : 2);
    EXPECT_TRUE(testutil::ReadFile(log) == norvane::JoinLines(expected));
  }
}

TEST(WholeRecords, HeaderlessFileAndLinesOfNoRecordStayAsTheyAre) {
  const TLineList headerless{"<CALL:4>DL1X", "<MODE:2>CW", "<EOR>"};
  const auto r = Stamped(headerless, Values(true));
  EXPECT_EQ(r.lines, headerless);
  EXPECT_EQ(r.outcome.RecordsSet, 0);
  EXPECT_FALSE(r.outcome.HeaderSeen);

  const TLineList trailing{"<EOH>", "<CALL:4>DL1X", "<EOR>", "<CALL:4>DL2X <TX_PWR:1>5", "<MODE:2>CW"};
  const auto t = Stamped(trailing, Values(true));
  EXPECT_EQ(t.lines, (TLineList{"<EOH>", "<CALL:4>DL1X", "<TX_PWR:1>7 <EOR>", "<CALL:4>DL2X <TX_PWR:1>5",
                                "<MODE:2>CW"}));
}

// Files with one record a line come out the same, byte for byte, with the
// option on and off.
void ExpectSameEitherWay(const TLineList& in, bool onlyNew) {
  const auto off = Stamped(in, Values(false, onlyNew));
  const auto on = Stamped(in, Values(true, onlyNew));
  EXPECT_EQ(on.lines, off.lines);
  EXPECT_EQ(on.outcome.RecordsSet, off.outcome.RecordsSet);
  EXPECT_EQ(on.outcome.HeaderSeen, off.outcome.HeaderSeen);
  EXPECT_EQ(on.outcome.LeftAlone, off.outcome.LeftAlone);
  EXPECT_EQ(off.outcome.SpreadRecords, 0);
}

TEST(WholeRecords, OneRecordALineFixturesComeOutTheSame) {
  const std::vector<TLineList> fixtures{
      {"Log", " \t<EOH> \t", "<CALL:3>ABC <MODE:2>CW <EOR>", "", "<call:3>abc <mode:3>ssb <tx_pwr:3>100 <eor>"},
      {"<CALL:3>ABC<EOR>", "<EOH>", "<CALL:3>ABD<EOR>", "", "<CALL:3>ABE<EOR>"},
      {"<eoh>", "<Mode:2>cW<EOR>", "<mODE:3>sSb<eor>", "<MODE:4>RTTY<TX_PWR:1>1 <TX_PWR:2>22<EOR>  "},
      {"<eoh>", "<CALL:3>A<TX_PWR:1>9<EOR>", "<COMMENT:12>a<tx_pwr:1>1<EOR>", "<COMMENT:40>long<EOR>"},
      {"<eoh>", "<TX_PWR:1>5<CALL:3>ABC <EOR>", "", "   ", "<EOR>"},
  };
  for (const auto& f : fixtures) {
    ExpectSameEitherWay(f, false);
    ExpectSameEitherWay(f, true);
  }
}

TEST(WholeRecords, RandomOneRecordALineFilesComeOutTheSame) {
  const std::vector<std::string> pieces{
      "<CALL:4>DL1X ", "<call:3>abc", "<MODE:2>CW ", "<mode:3>ssb", "<MODE:3>FT8 ", "<TX_PWR:3>100 ",
      "<tx_pwr:1>5", "<TX_PWR:9>1", "<COMMENT:5>a<b:1", "<", ">", ":", " ", "\t", "x", "tx_pwr", "<EOH>"};
  std::mt19937 rng(12345);
  for (int file = 0; file < 2000; ++file) {
    TLineList lines;
    const int count = static_cast<int>(rng() % 8);
    for (int i = 0; i < count; ++i) {
      std::string line;
      const int n = static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
      switch (rng() % 4) {
        case 0: break;  // may be blank, a header end or a part: filtered below
        case 1: line = "<eoh>"; break;
        default: line += (rng() % 2) ? "<EOR>" : "<eor> "; break;
      }
      lines.push_back(line);
    }
    // Only files whose every non-blank line after the header end ends a record.
    norvane::TStamper probe(Values(false));
    bool single = true;
    for (const auto& line : lines) {
      if (probe.Classify(line) == norvane::TLineKind::Inner) single = false;
    }
    if (!single) continue;
    SCOPED_TRACE(testing::PrintToString(lines));
    ExpectSameEitherWay(lines, file % 2 == 1);
    if (HasFailure()) return;
  }
}

TEST(WholeRecords, CommandLineOptionStreamsWholeRecordsAndTheRunWithoutItTellsOfThem) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string text = "Log\n<EOH>\n<CALL:4>DL1X\n<MODE:2>CW\n<TX_PWR:3>100\n<EOR>\n\n<CALL:4>DL2X <MODE:3>SSB <EOR>\n<CALL:4>DL3X\n";
  testutil::WriteFile(log, text);
  auto r = testutil::RunProgram({NORVANE_CLI, "--dry-run", log});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.err.find("1 record(s) spread over several lines"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--whole-records"), std::string::npos) << r.err;

  r = testutil::RunProgram({NORVANE_CLI, "--whole-records", "--no-backup", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Всего обработано 2 записей.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testutil::ReadFile(log),
            "Log\r\n<EOH>\r\n<CALL:4>DL1X\r\n<MODE:2>CW\r\n\r\n<TX_PWR:1>5 <EOR>\r\n\r\n"
            "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n<CALL:4>DL3X\r\n");
}

// The streaming run, which holds a record's lines until its end, writes what
// the line list makes of the same lines.
TEST(WholeRecords, StreamingRunMatchesTheLineList) {
  const std::vector<TLineList> fixtures{
      kFieldPerLine,
      {"<EOH>", "<CALL:4>DL1X <TX_PWR:3>100", "<MODE:2>CW", "<EOR>", "", "<CALL:4>DL2X", "<EOR>", "  ",
       "<CALL:4>DL3X", "<MODE:3>SSB"},
      {"<CALL:4>DL1X", "<EOR>", "<EOH>", "", "<TX_PWR:1>1", "<mode:3>ssb <eor>", "trailing", "", "lines"},
  };
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  for (const bool onlyNew : {false, true}) {
    for (const auto& f : fixtures) {
      SCOPED_TRACE(testing::PrintToString(f));
      testutil::WriteFile(log, norvane::JoinLines(f));
      TLineList expected = f;
      const auto listed = ApplyTxPwr(expected, Values(true, onlyNew));
      TQuietOwner owner;
      const auto streamed =
          norvane::RunApply(log, Values(true, onlyNew), norvane::TRunOptions{false, false, true}, owner);
      EXPECT_EQ(streamed.RecordsSet, listed.RecordsSet);
      EXPECT_EQ(streamed.SpreadRecords, listed.SpreadRecords);
      EXPECT_EQ(streamed.LeftAlone, listed.LeftAlone);
      if (listed.HeaderSeen) {
        EXPECT_EQ(testutil::ReadFile(log), norvane::JoinLines(expected));
      }
    }
  }
}

}  // namespace
