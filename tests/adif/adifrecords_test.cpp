// The ADIF-records reader: whole logs in every layout, the edit of one
// record, "keep existing values", records too long to hold, and the tag
// lexer, each read in chunks of any size as well as whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "adiflexer.h"
#include "adifrecords.h"
#include "recordedit.h"
#include "stamp.h"

using norvane::ApplyAdifRecords;
using norvane::TAdifRecordWriter;
using norvane::TApplyOutcome;
using norvane::TPowerValues;

namespace {

// Distinct values, so that every result shows which one was chosen.
TPowerValues Values(bool onlyNew = false) { return {.CW = "5", .SSB = "10", .DIGI = "7", .OnlyNew = onlyNew}; }

// The part of the outcome that a row of kCases fixes. A row names just what differs from these
// defaults, so {.set = 2} also claims that nothing was left alone or cut short.
struct TOutcomeSeen {
  std::int64_t set = 0;
  // True as well for a log without a header, as soon as a record ends in it: NoHeader expects it.
  // It is false where neither a header end nor a record end turns up, as in
  // NeitherHeaderEndNorRecordEnd and EmptyFile.
  bool header = true;
  std::int64_t leftAlone = 0;
  // Stays 0 when the input has neither end: "<CALL:4>K1AB<MODE:2>CW\n" alone is no log, so its
  // unfinished fields do not count as a record cut short.
  std::int64_t cutShort = 0;
};

// One log and what a run over it must give. The name becomes part of the test's name, so it must
// be unique within the table and made of letters, digits and underscores.
struct TCase {
  const char* name;
  std::string input;
  std::string expected;  // empty: the input, unchanged
  TOutcomeSeen outcome;
  bool onlyNew = false;
};

// Runs the reader over the whole input in one call. The counts are handed out just when the caller
// gives a place for them, since many checks compare the bytes alone.
std::string Stamp(const std::string& input, const TPowerValues& values, TApplyOutcome* outcome = nullptr) {
  std::string out;
  const auto o = ApplyAdifRecords(input, values, out);
  if (outcome) *outcome = o;
  return out;
}

// Feeds `input` in pieces of the given sizes, the last size repeated.
std::string RunChunked(const std::string& input, const TPowerValues& values, const std::vector<std::size_t>& sizes,
                       TApplyOutcome& outcome) {
  // `sizes` must not be empty, and its last entry must not be 0, because that entry is repeated
  // until the input is used up. An empty input makes no Add call, so the writer then sees Finish
  // alone.
  std::string out;
  TAdifRecordWriter writer(values, [&out](std::string_view piece) { out.append(piece); });
  std::size_t at = 0;
  for (std::size_t k = 0; at < input.size(); ++k) {
    // Once k passes the end of `sizes`, the index stays on the last entry, and the piece is cut to
    // what is left. With sizes {0, 4, 1} and 6 input bytes the pieces are 0, 4, 1 and 1 bytes
    // long.
    const std::size_t n = std::min(sizes[std::min(k, sizes.size() - 1)], input.size() - at);
    writer.Add(std::string_view(input).substr(at, n));
    at += n;
  }
  // Must come before the counts and the output are taken: that a record is cut short can be known
  // only once the input is said to be over.
  writer.Finish();
  outcome = writer.Outcome();
  return out;
}

// Compares the same four results that TOutcomeSeen holds, so that a run in pieces is held to what
// the rows of kCases promise for the whole run.
bool SameOutcome(const TApplyOutcome& a, const TApplyOutcome& b) {
  return a.RecordsSet == b.RecordsSet && a.HeaderSeen == b.HeaderSeen && a.LeftAlone == b.LeftAlone &&
         a.CutShort == b.CutShort;
}

// Values() gives 5 for CW, 10 for SSB, USB and LSB, and 7 for another mode or none; the first MODE
// counts. Declared lengths decide what is data. In DeclaredLengthRunsIntoTheRecordEnd the 20 bytes
// of NAME are "Jo<MODE:2>CW<EOR>", the line break and "<C" of the next line, so the first two
// lines make one record, left alone once, and the third is stamped. The break counts in a length
// too: "line1" and "line2" take 11 bytes with LF or CR and 12 with CR LF, hence the differing
// NOTES lengths.
const std::vector<TCase> kCases = {
    {"DigitalModeHeaderLine",
     "WSJT-X ADIF Export<eoh>\n"
     "<call:4>K1AB <gridsquare:4>FN42 <mode:3>FT8 <qso_date:8>20240601 <eor>\n"
     "<call:4>K2CD <mode:2>CW <eor>\n",
     "WSJT-X ADIF Export<eoh>\n"
     "<call:4>K1AB <gridsquare:4>FN42 <mode:3>FT8 <qso_date:8>20240601 <tx_pwr:1>7 <eor>\n"
     "<call:4>K2CD <mode:2>CW <tx_pwr:1>5 <eor>\n",
     {.set = 2}},
    {"OneFieldPerLineWithTrailerTag",
     "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<APP_LoTW_NUMREC:1>2\n\n<eoh>\n\n"
     "<APP_LoTW_OWNCALL:5>DL1XX\n<CALL:5>K1ABC\n<BAND:3>20M\n<MODE:2>CW\n<TX_PWR:3>100\n<QSL_RCVD:1>Y\n<eor>\n\n"
     "<CALL:4>W1AW\n<MODE:3>SSB\n<eor>\n\n<APP_LoTW_EOF>\n",
     "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n<APP_LoTW_NUMREC:1>2\n\n<eoh>\n\n"
     "<APP_LoTW_OWNCALL:5>DL1XX\n<CALL:5>K1ABC\n<BAND:3>20M\n<MODE:2>CW\n<QSL_RCVD:1>Y\n<TX_PWR:1>5 <eor>\n\n"
     "<CALL:4>W1AW\n<MODE:3>SSB\n<TX_PWR:2>10 <eor>\n\n<APP_LoTW_EOF>\n",
     {.set = 2}},
    {"AllRecordsOnOneLine",
     "<EOH>\r\n<CALL:3>AAA<MODE:2>CW<EOR><CALL:3>BBB<MODE:3>USB<EOR><CALL:3>CCC<MODE:3>LSB<TX_PWR:2>50<EOR>\r\n",
     "<EOH>\r\n<CALL:3>AAA<MODE:2>CW<TX_PWR:1>5 <EOR><CALL:3>BBB<MODE:3>USB<TX_PWR:2>10 <EOR>"
     "<CALL:3>CCC<MODE:3>LSB<TX_PWR:2>10 <EOR>\r\n",
     {.set = 3}},
    {"HeaderFieldsAndEndOnOneLine",
     "<PROGRAMID:4>LoTW<APP_LOTW_NUMREC:1>1<EOH>\n<CALL:4>K1AB<MODE:4>RTTY<EOR>\n",
     "<PROGRAMID:4>LoTW<APP_LOTW_NUMREC:1>1<EOH>\n<CALL:4>K1AB<MODE:4>RTTY<TX_PWR:1>7 <EOR>\n", {.set = 1}},
    {"NoHeader",
     "<CALL:4>K1AB <MODE:2>CW <EOR>\n<CALL:4>K2CD <MODE:3>SSB <EOR>\n",
     "<CALL:4>K1AB <MODE:2>CW <TX_PWR:1>5 <EOR>\n<CALL:4>K2CD <MODE:3>SSB <TX_PWR:2>10 <EOR>\n", {.set = 2}},
    {"NoHeaderOldFieldOnTheFirstLine", "<TX_PWR:2>50\n<CALL:4>K1AB <EOR>\n", "<CALL:4>K1AB <TX_PWR:1>7 <EOR>\n",
     {.set = 1}},
    {"EndOfHeaderAfterTheFirstRecordIsNoHeader",
     "<CALL:4>K1AB<EOR>\n<EOH>\n<CALL:4>K2CD<EOR>\n",
     "<CALL:4>K1AB<TX_PWR:1>7 <EOR>\n<EOH>\n<CALL:4>K2CD<TX_PWR:1>7 <EOR>\n", {.set = 2}},
    {"EndOfHeaderInsideAHeaderFieldIsData",
     "<PROGRAMID:5><EOH>\n<EOH>\n<CALL:4>K1AB<EOR>\n",
     "<PROGRAMID:5><EOH>\n<EOH>\n<CALL:4>K1AB<TX_PWR:1>7 <EOR>\n", {.set = 1}},
    {"NoteOverLinesWithLf",
     "<EOH>\n<CALL:4>K1AB\n<NOTES:11>line1\nline2\n<TX_PWR:1>5\n<MODE:2>CW\n<EOR>\n",
     "<EOH>\n<CALL:4>K1AB\n<NOTES:11>line1\nline2\n<MODE:2>CW\n<TX_PWR:1>5 <EOR>\n", {.set = 1}},
    {"NoteOverLinesWithCr",
     "<EOH>\r<CALL:4>K1AB\r<NOTES:11>line1\rline2\r<TX_PWR:1>5\r<MODE:2>CW\r<EOR>\r",
     "<EOH>\r<CALL:4>K1AB\r<NOTES:11>line1\rline2\r<MODE:2>CW\r<TX_PWR:1>5 <EOR>\r", {.set = 1}},
    {"NoteOverLinesWithCrLf",
     "<EOH>\r\n<CALL:4>K1AB\r\n<NOTES:12>line1\r\nline2\r\n<TX_PWR:1>5\r\n<MODE:2>CW\r\n<EOR>\r\n",
     "<EOH>\r\n<CALL:4>K1AB\r\n<NOTES:12>line1\r\nline2\r\n<MODE:2>CW\r\n<TX_PWR:1>5 <EOR>\r\n", {.set = 1}},
    {"TagsInsideDataAreData",
     "<EOH>\n<CALL:4>K1AB<COMMENT:20><MODE:2>CW<TX_PWR:1>9<MODE:3>FT8<EOR>\n",
     "<EOH>\n<CALL:4>K1AB<COMMENT:20><MODE:2>CW<TX_PWR:1>9<MODE:3>FT8<TX_PWR:1>7 <EOR>\n", {.set = 1}},
    {"DeclaredLengthRunsIntoTheRecordEnd",
     "<EOH>\n<CALL:4>K1AB<NAME:20>Jo<MODE:2>CW<EOR>\n<CALL:4>K2CD<MODE:3>SSB<EOR>\n<CALL:4>K3EF<EOR>\n",
     "<EOH>\n<CALL:4>K1AB<NAME:20>Jo<MODE:2>CW<EOR>\n<CALL:4>K2CD<MODE:3>SSB<EOR>\n<CALL:4>K3EF<TX_PWR:1>7 <EOR>\n",
     {.set = 1, .leftAlone = 1}},
    {"RecordEndInAPowerFieldsData", "<EOH>\n<CALL:4>K1AB<TX_PWR:7>1<eor>0 <EOR>\n", "",
     {.leftAlone = 1}},
    {"ModesInAnyCaseWithBlanks",
     "<EOH>\n<CALL:1>A<MODE:3>CW <EOR>\n<CALL:1>B<mode:2>Cw<EOR>\n<CALL:1>C<MODE:3>usb<EOR>\n"
     "<CALL:1>D<MODE:5> LSB\t<EOR>\n<CALL:1>E<MODE:3:S>SSB<EOR>\n<CALL:1>F<MODE:2>FM<EOR>\n<CALL:1>G<EOR>\n"
     "<CALL:1>H<MODE:2>CW<MODE:3>SSB<EOR>\n",
     "<EOH>\n<CALL:1>A<MODE:3>CW <TX_PWR:1>5 <EOR>\n<CALL:1>B<mode:2>Cw<TX_PWR:1>5 <EOR>\n"
     "<CALL:1>C<MODE:3>usb<TX_PWR:2>10 <EOR>\n<CALL:1>D<MODE:5> LSB\t<TX_PWR:2>10 <EOR>\n"
     "<CALL:1>E<MODE:3:S>SSB<TX_PWR:2>10 <EOR>\n<CALL:1>F<MODE:2>FM<TX_PWR:1>7 <EOR>\n"
     "<CALL:1>G<TX_PWR:1>7 <EOR>\n<CALL:1>H<MODE:2>CW<MODE:3>SSB<TX_PWR:1>5 <EOR>\n",
     {.set = 8}},
    {"OnlyNewStampsAPowerNameInAComment",
     "<EOH>\n<CALL:4>K1AB<COMMENT:12>TX_PWR is 5W<EOR>\n<CALL:4>K2CD<Tx_Pwr:3>100<EOR>\n",
     "<EOH>\n<CALL:4>K1AB<COMMENT:12>TX_PWR is 5W<TX_PWR:1>7 <EOR>\n<CALL:4>K2CD<Tx_Pwr:3>100<EOR>\n",
     {.set = 1}, true},
    {"OldFieldsReplacedInAnyCaseAndPlace",
     "<EOH>\n<CALL:4>K1AB <tx_pwr:3:N>100  <MODE:2>CW <TX_PWR:1>5\t<EOR>\n",
     "<EOH>\n<CALL:4>K1AB <MODE:2>CW <TX_PWR:1>5 <EOR>\n", {.set = 1}},
    {"OldFieldOnItsOwnLineGoesWithTheLine",
     "<EOH>\r\n<CALL:4>K1AB\r\n  <TX_PWR:3>100  \r\n<MODE:2>CW\r\n<TX_PWR:1>5<TX_PWR:1>6\r\n<EOR>\r\n",
     "<EOH>\r\n<CALL:4>K1AB\r\n<MODE:2>CW\r\n<TX_PWR:1>5 <EOR>\r\n", {.set = 1}},
    {"BlanksThatEndAValueStay",
     "<EOH>\n<CALL:4>K1AB<NOTES:4>x\n  <TX_PWR:1>5\n<EOR>\n",
     "<EOH>\n<CALL:4>K1AB<NOTES:4>x\n  \n<TX_PWR:1>7 <EOR>\n", {.set = 1}},
    {"CutThatWouldMakeANewTagLeavesTheRecordAlone",
     "<EOH>\n<CALL:4>K1AB<X<TX_PWR:1>5 :3>abc<EOR>\n", "", {.leftAlone = 1}},
    {"CallCaseChoosesTheNameCase",
     "<EOH>\n<call:1>A<EOR>\n<Call:1>B<call:1>b<EOR>\n<CALL:1>C<EOR>\n<MODE:2>CW<eor>\n",
     "<EOH>\n<call:1>A<tx_pwr:1>7 <EOR>\n<Call:1>B<call:1>b<TX_PWR:1>7 <EOR>\n<CALL:1>C<TX_PWR:1>7 <EOR>\n"
     "<MODE:2>CW<TX_PWR:1>5 <eor>\n",
     {.set = 4}},
    {"RecordsWithoutFieldsStay",
     "<EOH>\n<EOR>\n<APP_X_FLAG> text <EOR>\n<CALL:4>K1AB<EOR>\n  <eor>\n",
     "<EOH>\n<EOR>\n<APP_X_FLAG> text <EOR>\n<CALL:4>K1AB<TX_PWR:1>7 <EOR>\n  <eor>\n", {.set = 1}},
    {"RecordCutShort", "<EOH>\n<CALL:4>K1AB<EOR>\n<CALL:4>K2CD<MODE:2>CW\n",
     "<EOH>\n<CALL:4>K1AB<TX_PWR:1>7 <EOR>\n<CALL:4>K2CD<MODE:2>CW\n", {.set = 1, .cutShort = 1}},
    {"RecordCutShortInsideData", "<EOH>\n<CALL:4>K1AB<EOR>\n<CALL:10>K2C",
     "<EOH>\n<CALL:4>K1AB<TX_PWR:1>7 <EOR>\n<CALL:10>K2C", {.set = 1, .cutShort = 1}},
    {"HeaderAndNoRecord", "Export<EOH>\n<CALL:4>K2CD", "", {.cutShort = 1}},
    {"NeitherHeaderEndNorRecordEnd", "<CALL:4>K1AB<MODE:2>CW\n", "", {.header = false}},
    {"TagLikeTextIsText",
     "<EOH>\n<CALL:4>K1AB < <EOR < <A:x> <B:1:> <:1> <C:1 >n <D,E:1>z <{:1>z <EOR>\n",
     "<EOH>\n<CALL:4>K1AB < <EOR < <A:x> <B:1:> <:1> <C:1 >n <D,E:1>z <{:1>z <TX_PWR:1>7 <EOR>\n", {.set = 1}},
    {"EmptyFile", "", "", {.header = false}},
};

// A failing row names itself rather than its bytes.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; it ties the rows of kCases to the test body below, which runs once
// for each row.
class AdifRecords : public testing::TestWithParam<TCase> {};

// Checks three things per row: the bytes and counts of a whole run, that a run over the result
// changes nothing, and that the way the input is cut into pieces does not show in the result.
TEST_P(AdifRecords, StampsAndKeepsItsPromises) {
  const TCase& c = GetParam();
  const TPowerValues values = Values(c.onlyNew);
  TApplyOutcome outcome;
  const std::string out = Stamp(c.input, values, &outcome);
  // An empty `expected` stands for an unchanged log, so rows whose record is left alone need not
  // repeat their input.
  EXPECT_EQ(out, c.expected.empty() ? c.input : c.expected);
  EXPECT_EQ(outcome.RecordsSet, c.outcome.set);
  EXPECT_EQ(outcome.HeaderSeen, c.outcome.header);
  EXPECT_EQ(outcome.LeftAlone, c.outcome.leftAlone);
  EXPECT_EQ(outcome.CutShort, c.outcome.cutShort);

  // A second run, with or without OnlyNew, finds nothing to change.
  TApplyOutcome again;
  // A stamped record gets its field taken out and the same one put back, so the bytes must settle
  // after one run. If the cut took a blank too many or too few, the second run would drift from
  // the first.
  EXPECT_EQ(Stamp(out, values, &again), out);
  // RecordsSet is not compared here, as it may rightly differ: in the OnlyNew row the first run
  // sets one record, and the second finds that field and sets none. A record that could not be
  // stamped stays so, which keeps LeftAlone equal.
  EXPECT_EQ(again.LeftAlone, outcome.LeftAlone);
  EXPECT_EQ(Stamp(out, Values(true)), out);

  // Bytes fed in pieces of any size give the same.
  for (std::size_t size = 1; size <= 7; ++size) {
    // Pieces of one byte split every tag and every CR LF; with 5 bytes or more an "<EOR>" can also
    // fall whole into one piece. Both ways must end in the same bytes and counts as the whole run.
    TApplyOutcome chunked;
    EXPECT_EQ(RunChunked(c.input, values, {size}, chunked), out) << "pieces of " << size;
    EXPECT_TRUE(SameOutcome(chunked, outcome)) << "pieces of " << size;
  }
  // The fixed seed repeats the same sizes from run to run, so a failing round can be met again by
  // its number.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> sizes;
    // Size 0 is wanted here: an empty piece, even in the middle of a tag, must change nothing.
    for (int k = 0; k < 64; ++k) sizes.push_back(std::uniform_int_distribution<std::size_t>(0, 9)(random));
    // RunChunked repeats the last size, and a random 0 in that place would keep its loop from ever
    // ending. Input left over after the 64 random pieces is fed byte by byte.
    sizes.push_back(1);
    TApplyOutcome chunked;
    EXPECT_EQ(RunChunked(c.input, values, sizes, chunked), out) << "round " << round;
    EXPECT_TRUE(SameOutcome(chunked, outcome)) << "round " << round;
  }
}

// The row's name ends the test's name, as in
// Layouts/AdifRecords.StampsAndKeepsItsPromises/NoHeader, so one row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Layouts, AdifRecords, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

// "Keep existing values" by ADIF's rules: a TX_PWR field whose data is
// empty or only blanks gives no power, so the record is stamped and the
// field replaced; a field with a value keeps the record as it is.
struct TOnlyNewCase {
  const char* name;
  std::string record;    // after "<EOH>\n"
  std::string expected;  // empty: the record, unchanged
  // A row holds a single record, which is either stamped or skipped for its power, so one of these
  // two numbers is 1 and the other 0.
  std::int64_t set = 0;
  std::int64_t skipped = 0;
};

// The declared length decides what counts as blank. In BlanksOnly the three data bytes are a
// space, a tab and a space; the fourth blank is text behind the field and goes with it, which
// leaves one space before MODE. In ValueAmidBlanks the data is " 5 ", which is a value. Where a
// record has several power fields, one with a value is enough to keep it, whichever comes first.
const TOnlyNewCase kOnlyNewCases[] = {
    {"Empty", "<CALL:5>G4AAG <MODE:2>CW <TX_PWR:0> <EOR>\n", "<CALL:5>G4AAG <MODE:2>CW <TX_PWR:1>5 <EOR>\n", 1, 0},
    {"BlanksOnly", "<CALL:4>K1AB <TX_PWR:3> \t  <MODE:3>SSB <EOR>\n", "<CALL:4>K1AB <MODE:3>SSB <TX_PWR:2>10 <EOR>\n",
     1, 0},
    {"EmptyWithType", "<CALL:4>K1AB<TX_PWR:0:N><EOR>\n", "<CALL:4>K1AB<TX_PWR:1>7 <EOR>\n", 1, 0},
    {"EmptyOnItsOwnLine", "<CALL:4>K1AB\n<TX_PWR:0>\n<MODE:2>CW\n<EOR>\n", "<CALL:4>K1AB\n<MODE:2>CW\n<TX_PWR:1>5 <EOR>\n",
     1, 0},
    {"SeveralEmpty", "<CALL:4>K1AB <TX_PWR:0> <TX_PWR:1>  <EOR>\n", "<CALL:4>K1AB <TX_PWR:1>7 <EOR>\n", 1, 0},
    {"LowerCase", "<call:4>k1ab <mode:3>usb <tx_pwr:0> <eor>\n", "<call:4>k1ab <mode:3>usb <tx_pwr:2>10 <eor>\n", 1, 0},
    {"EmptyThenFilled", "<CALL:4>K1AB <TX_PWR:0> <TX_PWR:3>100 <EOR>\n", "", 0, 1},
    {"FilledThenEmpty", "<CALL:4>K1AB <tx_pwr:3>100 <Tx_Pwr:1>  <EOR>\n", "", 0, 1},
    {"ValueAmidBlanks", "<CALL:4>K1AB <TX_PWR:3> 5 <EOR>\n", "", 0, 1},
};

void PrintTo(const TOnlyNewCase& c, std::ostream* os) { *os << c.name; }

class AdifRecordsOnlyNew : public testing::TestWithParam<TOnlyNewCase> {};

TEST_P(AdifRecordsOnlyNew, AnEmptyPowerFieldIsNoPower) {
  const TOnlyNewCase& c = GetParam();
  // The header end in front makes the record follow a header, so its place in the log is settled
  // before its first byte.
  const std::string input = "<EOH>\n" + c.record;
  const std::string expected = c.expected.empty() ? input : "<EOH>\n" + c.expected;
  TApplyOutcome outcome;
  const std::string out = Stamp(input, Values(true), &outcome);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(outcome.RecordsSet, c.set);
  EXPECT_EQ(outcome.SkippedOld, c.skipped);
  // A record kept for its power is not one that could be damaged by stamping, so it must not turn
  // up among those left alone.
  EXPECT_EQ(outcome.LeftAlone, 0);

  // Read in pieces, the same; once stamped, a second run keeps the record.
  for (std::size_t size = 1; size <= 5; ++size) {
    TApplyOutcome chunked;
    EXPECT_EQ(RunChunked(input, Values(true), {size}, chunked), out) << "pieces of " << size;
    EXPECT_EQ(chunked.SkippedOld, c.skipped) << "pieces of " << size;
  }
  TApplyOutcome again;
  EXPECT_EQ(Stamp(out, Values(true), &again), out);
  // The first run either found a value or wrote one, so OnlyNew now finds power in the record and
  // has nothing to set.
  EXPECT_EQ(again.RecordsSet, 0);
  EXPECT_EQ(again.SkippedOld, 1);

  // The line rule is its own: any power name on the record's line keeps it.
  if (c.record.find('\n') + 1 == c.record.size()) {
    // Reached when the first line break is also the last byte, that is, for one-line records;
    // EmptyOnItsOwnLine is passed over. The lines of the list carry no breaks, so the final one is
    // taken off.
    norvane::TLineList lines{"<EOH>", c.record.substr(0, c.record.size() - 1)};
    const TApplyOutcome byLines = norvane::ApplyTxPwr(lines, Values(true));
    // Here the two rules part: for "<TX_PWR:0>" the records reader sets a new field, while the
    // line rule sets none.
    EXPECT_EQ(byLines.RecordsSet, 0);
    EXPECT_EQ(byLines.SkippedOld, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(KeepExistingValues, AdifRecordsOnlyNew, testing::ValuesIn(kOnlyNewCases),
                         [](const testing::TestParamInfo<TOnlyNewCase>& info) { return std::string(info.param.name); });

// The edit of one whole record, on its own: what it writes, and that it
// writes what the streaming reader writes for the same record.
struct TEditCase {
  const char* name;
  // Runs from right behind the previous record's end, or the header end, through the closing
  // "<EOR>". A break at its front is therefore the end of the line before, and the break behind
  // "<EOR>" is not part of it.
  std::string record;
  // Matters when an old power field fills the record's first line. At the file's start the line
  // goes with its break; after a header the break stays, because it ends the header's line. The
  // same record "<TX_PWR:1>9\n<CALL:4>K1AB<EOR>" shows both in the table.
  bool atFileStart;
  bool onlyNew;
  // Kept is a record with nothing to do, for want of fields or because OnlyNew found power;
  // LeftAlone is one that a new field or a cut could damage. Both come out unchanged, so the bytes
  // alone do not tell them apart.
  norvane::TRecordFate fate;
  std::string expected;  // empty: the record, unchanged
};

// In RecordEndInDataIsLeftAlone the 10 data bytes are "x<eor>abcd", so the first record end is
// data, although a real one follows. In CutThatJoinsATagIsLeftAlone, taking out "<TX_PWR:1>9"
// would push the stray "<" against "COMMENT:1>x" and make a field that was not there before.
const TEditCase kEditCases[] = {
    {"NewFieldBeforeTheEnd", "\r\n<CALL:4>K1AB <MODE:3>USB\r\n<EOR>", false, false, norvane::TRecordFate::Stamped,
     "\r\n<CALL:4>K1AB <MODE:3>USB\r\n<TX_PWR:2>10 <EOR>"},
    {"SmallCallSmallName", "\n<call:4>k1ab <mode:3>FT8 <eor>", false, false, norvane::TRecordFate::Stamped,
     "\n<call:4>k1ab <mode:3>FT8 <tx_pwr:1>7 <eor>"},
    {"OldFieldGoesWithItsLine", "\n<CALL:4>K1AB <MODE:2>cw\n  <TX_PWR:3>100  \n<EOR>", false, false,
     norvane::TRecordFate::Stamped, "\n<CALL:4>K1AB <MODE:2>cw\n<TX_PWR:1>5 <EOR>"},
    {"FirstLineOfTheFileGoesWhole", "<TX_PWR:1>9\n<CALL:4>K1AB<EOR>", true, false, norvane::TRecordFate::Stamped,
     "<CALL:4>K1AB<TX_PWR:1>7 <EOR>"},
    {"FirstLineAfterTheHeaderKeepsItsBreak", "<TX_PWR:1>9\n<CALL:4>K1AB<EOR>", false, false,
     norvane::TRecordFate::Stamped, "\n<CALL:4>K1AB<TX_PWR:1>7 <EOR>"},
    {"NoFieldIsKept", "\r\n  <eor>", false, false, norvane::TRecordFate::Kept, ""},
    {"OnlyNewKeepsAPowerField", "<CALL:4>K1AB<TX_PWR:1>5<EOR>", false, true, norvane::TRecordFate::Kept, ""},
    {"RecordEndInDataIsLeftAlone", "<CALL:4>K1AB<COMMENT:10>x<eor>abcd <EOR>", false, false,
     norvane::TRecordFate::LeftAlone, ""},
    {"CutThatJoinsATagIsLeftAlone", "<CALL:4>K1AB <<TX_PWR:1>9COMMENT:1>x <EOR>", false, false,
     norvane::TRecordFate::LeftAlone, ""},
};

class RecordEdit : public testing::TestWithParam<TEditCase> {};

TEST_P(RecordEdit, WritesWhatTheReaderWrites) {
  const TEditCase& c = GetParam();
  norvane::TRecordEditor editor(Values(c.onlyNew));
  const norvane::TEditedRecord edited = editor.Edit(c.record, c.atFileStart);
  // The three pieces put together must give the record in every case; for one that is kept or left
  // alone that is the record as it came in.
  const std::string written = std::string(edited.before) + std::string(edited.field) + std::string(edited.after);
  EXPECT_EQ(edited.fate, c.fate);
  EXPECT_EQ(written, c.expected.empty() ? c.record : c.expected);

  // The same record read by the streaming reader, after a header or at the
  // file's start.
  const std::string header = c.atFileStart ? "" : "<eoh>";
  TApplyOutcome outcome;
  // The header end is set directly before the record, with no break between, so the reader gets
  // the very bytes the editor got.
  EXPECT_EQ(Stamp(header + c.record, Values(c.onlyNew), &outcome), header + written);
  // The input holds one record, so its fate shows directly in the counts: Stamped gives 1 and 0,
  // LeftAlone 0 and 1, and Kept 0 in both.
  EXPECT_EQ(outcome.RecordsSet, c.fate == norvane::TRecordFate::Stamped ? 1 : 0);
  EXPECT_EQ(outcome.LeftAlone, c.fate == norvane::TRecordFate::LeftAlone ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordEdit, testing::ValuesIn(kEditCases),
                         [](const testing::TestParamInfo<TEditCase>& info) { return std::string(info.param.name); });

// The value "x<eor>" is 6 bytes long and holds a record end, so the field written is
// "<TX_PWR:6>x<eor> ". A later run must know it as its own by its exact text. The second record's
// field holds "x<EOR>", which differs in case, so that record is left alone.
TEST(AdifRecordsValues, AValueHoldingARecordEndIsFoundAgainAsItWasLeft) {
  const TPowerValues values{.CW = "5", .SSB = "10", .DIGI = "x<eor>"};
  const std::string input = "<EOH>\n<CALL:4>K1AB<EOR>\n<CALL:4>K2CD<TX_PWR:6>x<EOR>1<EOR>\n";
  TApplyOutcome outcome;
  const std::string out = Stamp(input, values, &outcome);
  // A power field holding another text with "<eor>" is no field of this run.
  EXPECT_EQ(out, "<EOH>\n<CALL:4>K1AB<TX_PWR:6>x<eor> <EOR>\n<CALL:4>K2CD<TX_PWR:6>x<EOR>1<EOR>\n");
  EXPECT_EQ(outcome.RecordsSet, 1);
  EXPECT_EQ(outcome.LeftAlone, 1);
  TApplyOutcome again;
  EXPECT_EQ(Stamp(out, values, &again), out);
  // The first record is set again with the same bytes, even though its power field now has a
  // record end in its data.
  EXPECT_EQ(again.RecordsSet, 1);
  EXPECT_EQ(again.LeftAlone, 1);
}

// --- records too long to hold ---

// A record of more than the held limit: a note of `size` bytes.
std::string LongRecord(std::size_t size, const std::string& more) {
  // The note's length is true, so the record is well formed and its size is the one thing that
  // stands against stamping it. `more` comes behind the note as further fields. The closing
  // "<EOR>" and its break are 6 bytes, which the tests below count on when they cut the end off.
  return "<CALL:4>K1AB<NOTES:" + std::to_string(size) + ">" + std::string(size, 'x') + more + "<EOR>\n";
}

// What a run in pieces of 1 MiB wrote and counted, with the measure that shows whether a long
// record was held back.
struct TStreamed {
  std::string out;
  TApplyOutcome outcome;
  std::size_t writtenBeforeEnd = 0;  // bytes written before the last piece came
};

TStreamed FeedInMiB(const std::string& input, const TPowerValues& values) {
  TStreamed r;
  TAdifRecordWriter writer(values, [&r](std::string_view piece) { r.out.append(piece); });
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (std::size_t at = 0; at < input.size(); at += kPiece) {
    // Overwritten before each piece, so after the loop it holds what had been written when the
    // last piece was about to be fed. Bytes written by that piece or by Finish do not count.
    r.writtenBeforeEnd = r.out.size();
    // substr stops at the end of the input, so the last piece may be shorter than the others.
    writer.Add(std::string_view(input).substr(at, kPiece));
  }
  writer.Finish();
  r.outcome = writer.Outcome();
  return r;
}

TEST(AdifRecordsTooLong, RecordOverTheLimitGoesOnAsItComesAndIsLeftAlone) {
  // Over the limit by more than the pieces it comes in.
  const std::size_t size = norvane::TStamper::kMaxHeldRecord + (std::size_t{3} << 20);
  // The note alone is 19 MiB, and the bytes around it spill into a twentieth piece. The limit of
  // 16 MiB is thus passed several pieces before the last, which leaves room to see the output
  // grow. The short record behind shows that stamping takes up again after the long one.
  const std::string input = "<EOH>\n" + LongRecord(size, "<TX_PWR:1>5") + "<CALL:4>K2CD<EOR>\n";
  const auto r = FeedInMiB(input, Values());
  // Compared with == inside EXPECT_TRUE, so a failure does not print two texts of 19 MiB each.
  EXPECT_TRUE(r.out == "<EOH>\n" + LongRecord(size, "<TX_PWR:1>5") + "<CALL:4>K2CD<TX_PWR:1>7 <EOR>\n");
  EXPECT_EQ(r.outcome.LeftAlone, 1);
  EXPECT_EQ(r.outcome.RecordsSet, 1);
  // Written while it came: not held whole.
  EXPECT_GT(r.writtenBeforeEnd, norvane::TStamper::kMaxHeldRecord);

  // OnlyNew skips it for its power field, and counts it as skipped.
  const auto skipped = FeedInMiB(input, Values(true));
  // Taking off 6 bytes removes the "<EOR>" and break of the short last record, so the new field
  // can be put before them. The long record keeps its old power field untouched.
  EXPECT_TRUE(skipped.out == input.substr(0, input.size() - 6) + "<TX_PWR:1>7 <EOR>\n");
  // The same rule as in TStamper::EndTooLongRecord: with OnlyNew on, a record that holds power is
  // skipped, not left alone.
  EXPECT_EQ(skipped.outcome.LeftAlone, 0);
  EXPECT_EQ(skipped.outcome.RecordsSet, 1);
  EXPECT_EQ(skipped.outcome.SkippedOld, 1);

  // An empty power field, though, is no power: too long to stamp, it is
  // left alone and counted so.
  const std::string empty = "<EOH>\n" + LongRecord(size, "<TX_PWR:2>  <TX_PWR:0>") + "<CALL:4>K2CD<EOR>\n";
  const auto emptyOnly = FeedInMiB(empty, Values(true));
  EXPECT_TRUE(emptyOnly.out == empty.substr(0, empty.size() - 6) + "<TX_PWR:1>7 <EOR>\n");
  // Two fields, one of two blanks and one of no data, still give no power. OnlyNew therefore has
  // no reason to skip the record, and its length alone keeps it from being stamped.
  EXPECT_EQ(emptyOnly.outcome.LeftAlone, 1);
  EXPECT_EQ(emptyOnly.outcome.SkippedOld, 0);
}

TEST(AdifRecordsTooLong, WaitForTheHeaderEndIsBounded) {
  // Over the limit by more than the pieces it comes in.
  const std::size_t size = norvane::TStamper::kMaxHeldRecord + (std::size_t{3} << 20);
  // A header longer than the limit, then a record.
  const std::string header = "<PROGRAMID:" + std::to_string(size) + ">" + std::string(size, 'p') + "<EOH>\n";
  // Until a header end or a record end comes, the bytes may be a header or the first record. Here
  // 19 MiB pass before that is settled, more than may be held, so they must be written undecided
  // and the header still be known as one when "<EOH>" arrives.
  const auto r = FeedInMiB(header + "<CALL:4>K1AB<EOR>", Values());
  EXPECT_TRUE(r.out == header + "<CALL:4>K1AB<TX_PWR:1>7 <EOR>");
  EXPECT_TRUE(r.outcome.HeaderSeen);
  // The long stretch turned out to be a header, so it must not be counted as a record too long to
  // hold.
  EXPECT_EQ(r.outcome.LeftAlone, 0);
  EXPECT_GT(r.writtenBeforeEnd, norvane::TStamper::kMaxHeldRecord);

  // No header: the same bytes are the first record, too long to hold.
  const std::string first = LongRecord(size, "");
  const auto h = FeedInMiB(first + "<CALL:4>K2CD<EOR>", Values());
  EXPECT_TRUE(h.out == first + "<CALL:4>K2CD<TX_PWR:1>7 <EOR>");
  // A record end came first this time, which makes the same kind of long stretch a record after
  // all, and so it is counted.
  EXPECT_EQ(h.outcome.LeftAlone, 1);
  EXPECT_EQ(h.outcome.RecordsSet, 1);

  // Neither: no log, written as it is, and a record cut short is not told.
  const auto none = FeedInMiB(first.substr(0, first.size() - 6), Values());
  // Without its last 6 bytes the record has no end, and no header end was met either.
  EXPECT_TRUE(none.out == first.substr(0, first.size() - 6));
  EXPECT_FALSE(none.outcome.HeaderSeen);
  EXPECT_EQ(none.outcome.CutShort, 0);
}

// --- the lexer on its own ---

// The pieces as "kind[bytes]", text and data pieces joined.
std::string Pieces(const std::string& input, std::size_t chunk, std::string* breaks = nullptr) {
  norvane::TAdifLexer lexer;
  norvane::TAdifToken t;
  std::string out;
  // Kind of the last piece written; 0 means that there is nothing to join on to.
  char last = 0;
  auto take = [&] {
    while (lexer.Next(t)) {
      static const char kKinds[] = {'T', 'F', 'D', 'H', 'R'};
      // Indexed by the value of the token's kind, so the letters must stand in the order of TKind:
      // text, field, data, header end, record end.
      const char kind = kKinds[static_cast<int>(t.kind)];
      if (kind == last && (kind == 'T' || kind == 'D')) {
        // Puts the bytes in front of the closing bracket, so "D[a]" followed by data "b" becomes
        // "D[ab]". How a run of text or data is split into tokens thus does not show, while a
        // marker or field between two runs still keeps them apart.
        out.insert(out.size() - 1, t.bytes);
      } else {
        out += kind;
        out += '[';
        out.append(t.bytes);
        out += ']';
        if (t.kind == norvane::TAdifToken::TKind::Field) {
          // Right behind the tag no data has been read yet, so `owed` is the declared length:
          // "<CALL:2:S>" gives (CALL,2,S).
          out += "(" + std::string(t.name) + "," + std::to_string(t.owed) + "," + std::string(t.type) + ")";
        }
      }
      last = t.kind == norvane::TAdifToken::TKind::Field ? 0 : kind;
    }
  };
  for (std::size_t at = 0; at < input.size(); at += chunk) {
    const std::string_view piece = std::string_view(input).substr(at, chunk);
    // Fed up to each line break, the lexer tells whether the break is data.
    for (char c : piece) {
      // Asked before the break is fed, while the lexer stands right in front of it. Afterwards the
      // answer would be wrong for a break that is the last byte of a field's data, since nothing
      // is owed any more.
      if (breaks && (c == '\r' || c == '\n')) *breaks += lexer.InData() ? 'd' : 't';
      // The view covers the loop's own character, which lasts for this pass; take() copies the
      // tokens' bytes into `out` before it is gone.
      lexer.Feed(std::string_view(&c, 1));
      take();
    }
  }
  // Brings out a tag begun and never closed: "x<CALL:4" has to appear as text, which cannot be
  // decided while more bytes may come.
  lexer.Finish();
  take();
  // Three dots mark a field whose data was still owed when the input ended.
  if (lexer.InData()) out += "...";
  return out;
}

struct TLexCase {
  const char* name;
  std::string input;
  std::string pieces;
};

// In DataHoldsBreaksAndTags the 7 data bytes are "a", CR, LF and "<EOR", so just ">x" is left as
// text. A length too big for 64 bits is read as the largest such number instead of wrapping round
// to a small one. The longest tag has kMaxTag bytes, brackets included: 1 for "<", kMaxTag - 4 for
// the name and 3 for ":1>". One more letter in the name makes it text.
const std::vector<TLexCase> kLexCases = {
    {"FieldsAndMarkersInAnyCase", "h<eoh>\n<CALL:2:S>AB<Eor>",
     "T[h]H[<eoh>]T[\n]F[<CALL:2:S>](CALL,2,S)D[AB]R[<Eor>]"},
    {"DataHoldsBreaksAndTags", "<N:7>a\r\n<EOR>x", "F[<N:7>](N,7,)D[a\r\n<EOR]T[>x]"},
    {"ZeroLengthField", "<A:0><B:1>b", "F[<A:0>](A,0,)F[<B:1>](B,1,)D[b]"},
    {"TagLikeTextIsText", "< <A:x> <B:1:> <:1> <eoh > <D,E:1>z <a\n:1>z <APP_LoTW_EOF>",
     "T[< <A:x> <B:1:> <:1> <eoh > <D,E:1>z <a\n:1>z <APP_LoTW_EOF>]"},
    {"HugeLengthNeverEnds", "<A:99999999999999999999999>ab", "F[<A:99999999999999999999999>](A,18446744073709551615,)D[ab]..."},
    {"TagCutByTheEnd", "x<CALL:4", "T[x<CALL:4]"},
    {"OverlongTagIsText", "<" + std::string(norvane::TAdifLexer::kMaxTag - 3, 'N') + ":1>x",
     "T[<" + std::string(norvane::TAdifLexer::kMaxTag - 3, 'N') + ":1>x]"},
    {"LongestTag", "<" + std::string(norvane::TAdifLexer::kMaxTag - 4, 'N') + ":1>x",
     "F[<" + std::string(norvane::TAdifLexer::kMaxTag - 4, 'N') + ":1>](" +
         std::string(norvane::TAdifLexer::kMaxTag - 4, 'N') + ",1,)D[x]"},
};

void PrintTo(const TLexCase& c, std::ostream* os) { *os << c.name; }

class AdifLexer : public testing::TestWithParam<TLexCase> {};

TEST_P(AdifLexer, ReadsAlikeInAnyChunks) {
  const TLexCase& c = GetParam();
  EXPECT_EQ(Pieces(c.input, c.input.size() + 1), c.pieces);
  for (std::size_t size = 1; size <= 5; ++size) EXPECT_EQ(Pieces(c.input, size), c.pieces) << "pieces of " << size;
}

INSTANTIATE_TEST_SUITE_P(Tags, AdifLexer, testing::ValuesIn(kLexCases),
                         [](const testing::TestParamInfo<TLexCase>& info) { return std::string(info.param.name); });

TEST(AdifLexerBreaks, TellsABreakInsideDataFromOneOutside) {
  std::string breaks;
  Pieces("<EOH>\n<NOTES:7>a\rb\r\nc\n<X:1>\n\r\n<A:3", 3, &breaks);
  // The break after "<EOH>" is outside. The 7 bytes of NOTES hold four breaks, the last being
  // their final byte, and the one byte of X is a fifth. The CR and LF behind it are outside again,
  // counted one by one.
  EXPECT_EQ(breaks, "tdddddtt");
}

}  // namespace

namespace {

// Whole records within a chunk are read at once, the others token by token:
// fed whole, fed a byte at a time (no record ever within one piece) and fed
// in uneven pieces, a log must come out alike.
TEST(AdifRecordsReadAtOnce, ReadsAsTokenByToken) {
  // A fixed seed, so the round named by a failure builds the same log in the next run.
  std::mt19937 rng(1218);
  const std::string longName(norvane::TAdifLexer::kMaxTag, 'N');
  // Joined at random, these reach across one another. "<NOTES:5>" before "<EOR>" turns the record
  // end into data, "<NOTES:9>" can end in the middle of a tag, and "<" or "<A:2" depends on what
  // follows. Of the two long names the first makes a tag 4 bytes over kMaxTag, which is text, and
  // the second one a byte under it, which is a field.
  const std::string pieces[] = {"<EOH>", "<eoh>", "<EOR>", "<eor>", "<CALL:4>DL1X ", "<call:4>dl1x ", "<MODE:2>CW ",
                                "<MODE:3>lsb ", "<TX_PWR:3>100 ", "<tx_pwr:1>5", "\r\n", "\n", " ", "x", "<",
                                "<NOTES:5>", "<NOTES:9>", "<A:2", "<B:0>", "<C:1:S>", "<" + longName + ":2>",
                                "<" + longName.substr(5) + ":1>"};
  for (int round = 0; round < 400; ++round) {
    std::string input;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) input += pieces[rng() % std::size(pieces)];
    // The SSB value is itself a record end, so records with "<MODE:3>lsb " get a field whose data
    // looks like one.
    const TPowerValues values{.CW = "5", .SSB = "<eor>", .DIGI = "7", .OnlyNew = rng() % 3 == 0};
    TApplyOutcome whole;
    const std::string out = Stamp(input, values, &whole);
    TApplyOutcome bytewise;
    // ASSERT ends the test at the first round that differs, so one fault is not told hundreds of
    // times.
    ASSERT_EQ(RunChunked(input, values, {1}, bytewise), out) << "round " << round;
    ASSERT_TRUE(SameOutcome(bytewise, whole)) << "round " << round;
    std::vector<std::size_t> sizes;
    for (int k = 0; k < 16; ++k) sizes.push_back(rng() % 200);
    // At least 1, since RunChunked repeats this last size until the input is used up; the sizes
    // before it may be 0.
    sizes.push_back(1 + rng() % 50);
    TApplyOutcome uneven;
    ASSERT_EQ(RunChunked(input, values, sizes, uneven), out) << "round " << round;
    ASSERT_TRUE(SameOutcome(uneven, whole)) << "round " << round;
  }
}

}  // namespace
