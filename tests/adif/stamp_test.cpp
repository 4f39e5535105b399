// The line rule (ApplyTxPwr, TStamper): records by their lines, the old
// power fields, the counts of what a run met.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stamp.h"

using norvane::ApplyTxPwr;
using norvane::TLineList;
using norvane::TPowerValues;

namespace {

// Distinct values, so that every result shows which one was chosen.
const TPowerValues kValues{"5", "10", "7", false};
const TPowerValues kOnlyNew{"5", "10", "7", true};

struct TCase {
  const char* name;
  TLineList in;
  TLineList out = {};  // empty: the lines come back unchanged
  int count = 0;
  bool header = false;
  TPowerValues values = kValues;
  int leftAlone = 0;  // records not stamped because a new field could damage them
  int multiRecordLines = 0;
  int headerEndInLine = 0;
  int spreadRecords = 0;
};

class StampTable : public testing::TestWithParam<TCase> {};

TEST_P(StampTable, StampsAsExpected) {
  const TCase& c = GetParam();
  TLineList lines = c.in;
  const auto outcome = ApplyTxPwr(lines, c.values);
  EXPECT_EQ(lines, c.out.empty() ? c.in : c.out);
  EXPECT_EQ(outcome.RecordsSet, c.count);
  EXPECT_EQ(outcome.HeaderSeen, c.header);
  EXPECT_EQ(outcome.LeftAlone, c.leftAlone);
  EXPECT_EQ(outcome.MultiRecordLines, c.multiRecordLines);
  EXPECT_EQ(outcome.HeaderEndInLine, c.headerEndInLine);
  EXPECT_EQ(outcome.SpreadRecords, c.spreadRecords);
}

const std::string kNul("<CALL:3>A\0C<EOR>", 16);
const std::string kNulStamped("<CALL:3>A\0C<TX_PWR:1>7 <EOR>", 28);
const std::string kTrailingNul("<CALL:3>ABC<EOR>\0", 17);
const std::string kTrailingNulStamped("<CALL:3>ABC<TX_PWR:1>7 <EOR>\0", 29);

const TCase kCases[] = {
    // header end
    {.name = "HeaderSharingItsLineIsNotSeen",
     .in = {"<ADIF_VER:5>3.1.0 <EOH>", "<CALL:3>ABC<EOR>"},
     .header = false,
     .headerEndInLine = 1},
    {.name = "DigitalModeHeaderLineIsNotSeen",
     .in = {"WSJT-X ADIF Export<eoh>", "<call:4>DL1X <mode:3>FT8 <eor>", "<call:4>DL2X <mode:3>FT8 <eor>"},
     .header = false,
     .headerEndInLine = 1},
    // A header-end tag inside a field's data is data; one after the header
    // end means nothing.
    {.name = "HeaderEndTextInDataIsNotCounted",
     .in = {"<PROGRAMID:5><EOH>", "<EOH>", "<CALL:3>ABC<eoh><EOR>"},
     .out = {"<PROGRAMID:5><EOH>", "<EOH>", "<CALL:3>ABC<eoh><TX_PWR:1>7 <EOR>"},
     .count = 1,
     .header = true},
    {"NoHeaderAtAll", {"<CALL:3>ABC<EOR>", "<CALL:3>ABD<EOR>"}, {}, 0, false},
    {"HeaderEndInCapitalsWithBlanksAndTabs",
     {"Log", " \t<EOH> \t", "<CALL:3>ABC <MODE:2>CW <EOR>"},
     {"Log", " \t<EOH> \t", "<CALL:3>ABC <MODE:2>CW <TX_PWR:1>5 <EOR>"}, 1, true},
    {"HeaderWithoutRecords", {"Log", "<eoh>", ""}, {}, 0, true},
    // A second "<EOH>" line is a line of the record that follows it.
    {.name = "RecordsBeforeTheHeaderEndAreUntouched",
     .in = {"<CALL:3>ABC<EOR>", "<EOH>", "<CALL:3>ABD<EOR>", "<EOH>", "<CALL:3>ABE<EOR>"},
     .out = {"<CALL:3>ABC<EOR>", "<EOH>", "<CALL:3>ABD<TX_PWR:1>7 <EOR>", "<EOH>", "<CALL:3>ABE<TX_PWR:1>7 <EOR>"},
     .count = 2,
     .header = true,
     .spreadRecords = 1},
    // modes
    {"ModeMarkersInAnyCase",
     {"<eoh>", "<Mode:2>cW<EOR>", "<mODE:3>sSb<eor>", "<MODE:2>FM<EOR>", "<MODE:3>FT8<EOR>", "<MODE:4>RTTY<EOR>",
      "<CALL:3>ABC<EOR>"},
     {"<eoh>", "<Mode:2>cW<TX_PWR:1>5 <EOR>", "<mODE:3>sSb<TX_PWR:2>10 <eor>", "<MODE:2>FM<TX_PWR:1>7 <EOR>",
      "<MODE:3>FT8<TX_PWR:1>7 <EOR>", "<MODE:4>RTTY<TX_PWR:1>7 <EOR>", "<CALL:3>ABC<TX_PWR:1>7 <EOR>"},
     6, true},
    {"ModeWithTypeIndicatorIsNotRecognised",
     {"<EOH>", "<MODE:2:S>CW<EOR>"}, {"<EOH>", "<MODE:2:S>CW<TX_PWR:1>7 <EOR>"}, 1, true},
    {"CwMarkerWinsOverSsbAnywhereInTheRecord",
     {"<EOH>", "<MODE:3>SSB <MODE:2>CW<EOR>"}, {"<EOH>", "<MODE:3>SSB <MODE:2>CW<TX_PWR:1>5 <EOR>"}, 1, true},
    {.name = "RecordSpreadOverLinesOnlyItsLastLineCounts",
     .in = {"<EOH>", "<CALL:3>ABC <MODE:2>CW", "<TX_PWR:3>100", "<EOR>", "", "<CALL:3>ABD <EOR>"},
     .out = {"<EOH>", "<CALL:3>ABC <MODE:2>CW", "<TX_PWR:3>100", "<TX_PWR:1>7 <EOR>", "",
             "<CALL:3>ABD <TX_PWR:1>7 <EOR>"},
     .count = 2,
     .header = true,
     .values = kOnlyNew,
     .spreadRecords = 1},
    // One field a line, "<eor>" alone on the last, a blank line between
    // records: only the "<eor>" line is read, so every record gets DIGI.
    {.name = "OneFieldPerLineOnlyTheEorLineIsRead",
     .in = {"ADIF export", "<ADIF_VER:5>3.1.4", "<EOH>", "", "<CALL:4>DL1X", "<MODE:2>CW", "<eor>", "", "",
            "<CALL:4>DL2X", "<MODE:3>SSB", "<EOR>"},
     .out = {"ADIF export", "<ADIF_VER:5>3.1.4", "<EOH>", "", "<CALL:4>DL1X", "<MODE:2>CW",
             "<TX_PWR:1>7 <eor>", "", "", "<CALL:4>DL2X", "<MODE:3>SSB", "<TX_PWR:1>7 <EOR>"},
     .count = 2,
     .header = true,
     .spreadRecords = 2},
    // several records on a line: the last one is the record, the others
    // keep every byte
    {.name = "SeveralRecordsOnALineTheLastIsTheRecord",
     .in = {"<EOH>", "<CALL:3>ABC <MODE:2>CW <TX_PWR:3>100 <EOR><CALL:3>ABD <MODE:3>SSB <TX_PWR:2>50 <EOR>",
            "<MODE:2>CW<EOR><MODE:3>SSB<EOR>", "  <MODE:2>CW <eor> <MODE:3>FT8 <EOR>  "},
     .out = {"<EOH>", "<CALL:3>ABC <MODE:2>CW <TX_PWR:3>100 <EOR><CALL:3>ABD <MODE:3>SSB <TX_PWR:2>10 <EOR>",
             "<MODE:2>CW<EOR><MODE:3>SSB<TX_PWR:2>10 <EOR>", "  <MODE:2>CW <eor> <MODE:3>FT8 <TX_PWR:1>7 <EOR>  "},
     .count = 3,
     .header = true,
     .multiRecordLines = 3},
    {.name = "OnlyNewReadsTheLastRecordOfTheLine",
     .in = {"<EOH>", "<TX_PWR:1>5 <EOR><CALL:3>ABC<EOR>", "<CALL:3>ABC<EOR><TX_PWR:1>5 <EOR>"},
     .out = {"<EOH>", "<TX_PWR:1>5 <EOR><CALL:3>ABC<TX_PWR:1>7 <EOR>", "<CALL:3>ABC<EOR><TX_PWR:1>5 <EOR>"},
     .count = 1,
     .header = true,
     .values = kOnlyNew,
     .multiRecordLines = 2},
    {.name = "CallCaseOfTheLastRecordOfTheLine",
     .in = {"<EOH>", "<call:3>abc<eor><CALL:3>ABD<EOR>", "<CALL:3>ABC<EOR><call:3>abd<eor>"},
     .out = {"<EOH>", "<call:3>abc<eor><CALL:3>ABD<TX_PWR:1>7 <EOR>", "<CALL:3>ABC<EOR><call:3>abd<tx_pwr:1>7 <eor>"},
     .count = 2,
     .header = true,
     .multiRecordLines = 2},
    // "<eor>" inside a field's data is data, not a record end.
    {.name = "RecordEndTextInDataDoesNotSplitTheLine",
     .in = {"<EOH>", "<MODE:2>CW <COMMENT:7>a<EOR>b <EOR>"},
     .out = {"<EOH>", "<MODE:2>CW <COMMENT:7>a<EOR>b <TX_PWR:1>5 <EOR>"},
     .count = 1,
     .header = true},
    {.name = "LastRecordOfTheLineRunningPastItsEndIsLeftAlone",
     .in = {"<EOH>", "<CALL:3>ABC <TX_PWR:1>5 <EOR><NOTES:99>x <EOR>"},
     .header = true,
     .leftAlone = 1,
     .multiRecordLines = 1},
    // the field text
    {"EmptyValue", {"<EOH>", "<CALL:3>ABC<EOR>"}, {"<EOH>", "<CALL:3>ABC<TX_PWR:0> <EOR>"}, 1, true,
     TPowerValues{"5", "10", "", false}},
    {"ValueTextIsWrittenAsItIs", {"<EOH>", "<MODE:2>CW<EOR>"}, {"<EOH>", "<MODE:2>CW<TX_PWR:4>+1e3 <EOR>"}, 1, true,
     TPowerValues{"+1e3", "10", "7", false}},
    {"BlanksAroundTheRecordEndStay",
     {"<EOH>", "  <CALL:3>ABC<EOR>  \t"}, {"<EOH>", "  <CALL:3>ABC<TX_PWR:1>7 <EOR>  \t"}, 1, true},
    {"OtherLinesAfterTheHeaderStay", {"<EOH>", "", "<CALL:3>ABC", "<EO", "EOR>", "<EOR>x"}, {}, 0, true},
    {"NulBytesAreOrdinary", {"<EOH>", kNul, kTrailingNul}, {"<EOH>", kNulStamped, kTrailingNulStamped}, 2, true},
    {"EightBitBytesAreKept",
     {"<EOH>", "<NAME:4>\xc8\xe2\xe0\xed<EOR>"}, {"<EOH>", "<NAME:4>\xc8\xe2\xe0\xed<TX_PWR:1>7 <EOR>"}, 1, true},
    // existing fields
    {"OnlyNewSkipsAnyTxPwrLetters",
     {"<EOH>", "<COMMENT:9>my Tx_Pwr<EOR>", "<CALL:3>ABC<EOR>"},
     {"<EOH>", "<COMMENT:9>my Tx_Pwr<EOR>", "<CALL:3>ABC<TX_PWR:1>7 <EOR>"}, 1, true, kOnlyNew},
    {"OldFieldIsReplaced",
     {"<EOH>", "<CALL:3>ABC <TX_PWR:3>100 <EOR>"}, {"<EOH>", "<CALL:3>ABC <TX_PWR:1>7 <EOR>"}, 1, true},
    {"LongOldFieldIsReplacedWhole",
     {"<EOH>", "<TX_PWR:25>1234567890123456789012345 \t <CALL:3>ABC <EOR>"},
     {"<EOH>", "<CALL:3>ABC <TX_PWR:1>7 <EOR>"}, 1, true},
    {"OldFieldWithTypeIndicator",
     {"<EOH>", "<CALL:3>ABC<tx_pwr:3:N>100<eor>"}, {"<EOH>", "<CALL:3>ABC<TX_PWR:1>7 <eor>"}, 1, true},
    {"TxPwrLettersInOtherDataAreLeftAlone",
     {"<EOH>", "<COMMENT:13>tx_pwr was 5W <CALL:3>ABC <EOR>"},
     {"<EOH>", "<COMMENT:13>tx_pwr was 5W <CALL:3>ABC <TX_PWR:1>7 <EOR>"}, 1, true},
    {"TagInsideOtherDataIsNotAField",
     {"<EOH>", "<COMMENT:12><TX_PWR:1>9 <TX_PWR:2>50<EOR>"},
     {"<EOH>", "<COMMENT:12><TX_PWR:1>9 <TX_PWR:1>7 <EOR>"}, 1, true},
    {"StrayLessThanIsPassedOver",
     {"<EOH>", "a<b <Q:1>< <TX_PWR:3>100 <EOR>"}, {"<EOH>", "a<b <Q:1>< <TX_PWR:1>7 <EOR>"}, 1, true},
    {"TxPwrWithoutLengthIsNoField",
     {"<EOH>", "<TX_PWR>100 <EOR>"}, {"<EOH>", "<TX_PWR>100 <TX_PWR:1>7 <EOR>"}, 1, true},
    {"TxPwrLengthPastTheLineStopsAtTheRecordEnd",
     {"<EOH>", "<CALL:3>ABC <TX_PWR:99>100 <EOR>  "}, {"<EOH>", "<CALL:3>ABC <TX_PWR:1>7 <EOR>  "}, 1, true},
    // A new field behind a field whose data runs past the record end would
    // land inside that data, and every run would add one more.
    {"RecordWithAFieldRunningPastItsEndIsLeftAlone",
     {"<EOH>", "<NOTES:99>x <TX_PWR:3>100 <EOR>", "<CALL:3>ABC <NOTES:14>ab <EOR>"}, {}, 0, true, kValues, 2},
    {"EveryOldFieldGoes",
     {"<EOH>", "<TX_PWR:1>1 <TX_PWR:1>2 <EOR>", "<CALL:3>ABC <tx_pwr:1>1<MODE:2>CW <TX_PWR:3:N>100<EOR>"},
     {"<EOH>", "<TX_PWR:1>7 <EOR>", "<CALL:3>ABC <MODE:2>CW <TX_PWR:1>5 <EOR>"}, 2, true},
    {"ModeInsideTheOldFieldDoesNotCount",
     {"<EOH>", "<CALL:3>ABC <TX_PWR:10><MODE:2>CW <EOR>"}, {"<EOH>", "<CALL:3>ABC <TX_PWR:1>7 <EOR>"}, 1, true},
    // Taking the old field out would join its neighbours into a new field
    // that swallows the new one.
    {"RecordWhoseCutJoinsANewTagIsLeftAlone",
     {"<EOH>", "<CALL:3>ABC <A:9<TX_PWR:1>5 ><EOR>", "<CALL:3>ABC <MODE:2<TX_PWR:1>1 >CW <EOR>"}, {}, 0, true,
     kValues, 2},
    // Taking the old field out would join "<" and "EOR>" into a record end.
    {.name = "RecordWhoseCutMakesARecordEndIsLeftAlone",
     .in = {"<EOH>", "<CALL:3>ABC <<TX_PWR:1>5EOR> <EOR>"},
     .header = true,
     .leftAlone = 1},
    // field-name case
    {"LowerCaseCallTagGivesLowerCaseName",
     {"<eoh>", "<call:3>abc <mode:2>cw <eor>", "<Call:3>ABC<EOR>", "<CALL:3>ABC<EOR>"},
     {"<eoh>", "<call:3>abc <mode:2>cw <tx_pwr:1>5 <eor>", "<Call:3>ABC<TX_PWR:1>7 <EOR>",
      "<CALL:3>ABC<TX_PWR:1>7 <EOR>"},
     3, true},
    {"CaseIsChosenAfterTheOldFieldIsOut",
     {"<EOH>", "<TX_PWR:5><call<EOR>"}, {"<EOH>", "<TX_PWR:1>7 <EOR>"}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(ApplyTxPwr, StampTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A second run with the same values changes nothing, and one with OnlyNew
// set skips every record the first run stamped.
TEST(ApplyTxPwr, StampingTwiceChangesNothing) {
  TLineList lines{"<EOH>", "<CALL:3>ABC <MODE:2>CW <TX_PWR:3>100 <EOR>", "<call:3>abc <mode:3>ssb<eor>",
                  "<CALL:3>ABC<EOR>   ", "<CALL:3>ABC <TX_PWR:1>1 <TX_PWR:1>2 <EOR>",
                  "<CALL:3>ABC <TX_PWR:10><MODE:2>CW <EOR>",
                  "<call:3>abc <tx_pwr:1>1 <eor><CALL:3>ABD <MODE:2>CW <TX_PWR:1>1 <EOR>"};
  ASSERT_EQ(ApplyTxPwr(lines, kValues).RecordsSet, 6);
  const TLineList once = lines;
  EXPECT_EQ(ApplyTxPwr(lines, kValues).RecordsSet, 6);
  EXPECT_EQ(lines, once);
  EXPECT_EQ(ApplyTxPwr(lines, kOnlyNew).RecordsSet, 0);
  EXPECT_EQ(lines, once);
}

}  // namespace
