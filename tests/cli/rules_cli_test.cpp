// norvane-cli's rule options as a process shows them: the refusals with
// exit status 2, the preview and the counts of the run that follows it,
// the JSON lines, and --undo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"

using testutil::ReadFile;
using testutil::RunProgram;
using testutil::WriteFile;

namespace {

// A path as a JSON string holds it.
std::string Json(const std::string& text) {
  // Escapes the backslash and the double quote and leaves control characters as they are, so a
  // name such as a"b comes out as a\"b, while one holding a tab needs its expected JSON written
  // out by hand, as JsonFileNamesAreValidJson does.
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Takes the list by value, so putting the program's path in front leaves the caller's list as it
// was and a test can build several command lines from one.
testutil::TProcessResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), NORVANE_CLI);
  return RunProgram(args);
}

// A record spread over two lines (only ADIF's tags read it), one outside
// the dates, one FM, one with a power to repair and one that says none.
const std::string kLog =
    "Log\n<EOH>\n"
    "<CALL:4>K1AB<QSO_DATE:8>20260620<MODE:2>CW\n<BAND:3>20m<EOR>\n"
    "<CALL:4>K2AB<QSO_DATE:8>20260101<MODE:3>SSB<BAND:3>20m<EOR>\n"
    "<CALL:4>K3AB<QSO_DATE:8>20260621<MODE:2>FM<FREQ:7>145.500<TX_PWR:4>100W<EOR>\n"
    "<CALL:4>K4AB<QSO_DATE:8>20260621<MODE:3>FT8<BAND:2>6M<TX_PWR:1>K<EOR>\n";

// Runs each bad condition on a fresh copy of kLog. The conditions are refused as a whole command
// line, before the log is touched, so the file, its folder and standard output must all show no
// trace of a run.
TEST(CliRules, BadConditionsExitWithTwoNamingTheOptionAndTouchNothing) {
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    // The text expected right after "norvane-cli: " on standard error. It shows the option as
    // --name=value even where the case passes two arguments: --from 2026-13-01 is reported as
    // --from=2026-13-01.
    std::string says;
  };
  const TCase cases[] = {
      {"NoSuchDay", {"--from", "2026-13-01"}, "--from=2026-13-01: no such day"},
      {"NotADate", {"--to=21.06.2026"}, "--to=21.06.2026: not a date: write it 2026-06-20 or 20260620"},
      {"EmptyRange", {"--from=2026-06-22", "--to=20260621"}, "--from=2026-06-22 --to=20260621: the range is empty: --from comes after --to"},
      {"UnknownBand", {"--band=20m,11m"}, "--band=20m,11m: '11m' is no ADIF band name"},
      {"EmptyBandList", {"--band="}, "--band=: the list is empty"},
      {"EmptyStationList", {"--station", ","}, "--station=,: the list is empty"},
      {"NoCall", {"--station=DL1 ABC"}, "--station=DL1 ABC: 'DL1 ABC' is no call"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so the listing at the end shows what this one run left and not an
    // earlier case's files.
    testutil::TTempDir dir;
    WriteFile(dir / "log.adi", kLog);
    std::vector<std::string> args = c.args;
    args.push_back(dir / "log.adi");
    const auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 2);
    // Searched for and not compared whole, so other text on standard error does not fail the case;
    // r.err is printed when the text is missing.
    EXPECT_NE(r.err.find("norvane-cli: " + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir / "log.adi"), kLog);
    // The log alone in the folder: a refused run leaves neither a backup nor a half-made file.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));
  }
}

// Traces kLog's four records through one set of rules. K1AB is CW on 20m and gets 5 W; K2AB lies
// before --from; K3AB names no band, yet its 145.500 passes --band through 2m; K4AB's 6M matches
// 6m. The last two already hold a power, so --only-new keeps them. That makes 1 + 0 + 0 stamped, 2
// kept and 1 outside, four in all; repaired (100W) and unreadable (K) are counted besides, on
// records that are also kept.
TEST(CliRules, ThePreviewNamesTheGroupsAndTheRunWritesWhatItShowed) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  const std::vector<std::string> rules = {"--phone-modes", "--from=2026-06-20", "--band=20m,2m,6m", "--repair",
                                          "--only-new", "--cw=5", "--ssb=100", "--digi=0.5"};
  std::vector<std::string> dry = rules;
  dry.insert(dry.begin(), "--dry-run");
  dry.push_back(log);
  const auto preview = Cli(dry);
  EXPECT_EQ(preview.exitCode, 0) << preview.err;
  // The total in the first line is the number of stamped records, 1, and not the four read; the
  // group lines number the records by their place in the log, from 1.
  EXPECT_EQ(preview.out,
            "Всего обработано 1 записей. (dry run: nothing written)\n"
            "CW 1 -> 5 W, phone 0 -> 100 W, other 0 -> 0.5 W, kept 2, outside 1, repaired 1, unreadable 1\n"
            "  CW: #1 K1AB 20260620\n"
            "  kept: #3 K3AB 20260621, #4 K4AB 20260621\n"
            "  outside: #2 K2AB 20260101 (before --from)\n"
            "  repaired: #3 K3AB 20260621\n"
            "  unreadable: #4 K4AB 20260621\n");
  // The preview must leave the log byte for byte, also because the JSON runs below start from the
  // same file.
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));

  // The same counts as JSON, before and after: the run writes what it showed.
  std::vector<std::string> json = rules;
  json.insert(json.begin(), "--json");
  json.push_back(log);
  std::vector<std::string> dryJson = json;
  dryJson.insert(dryJson.begin(), "--dry-run");
  // Shared by the dry run and the real one, so that "written" is the one thing that may differ
  // between their lines. It holds the closing brace and the line break, which makes the comparison
  // cover the whole output.
  const std::string counts = "\"cw\":1,\"phone\":0,\"other\":0,\"kept\":2,\"outside\":1,\"repaired\":1,\"unreadable\":1}\n";
  // The dry run has to come first: after the real run K1AB would hold a power, so --only-new would
  // keep it, and K3AB's 100W would already be repaired.
  const auto before = Cli(dryJson);
  EXPECT_EQ(before.out, "{\"file\":\"" + Json(log) + "\",\"written\":false," + counts);
  const auto run = Cli(json);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "{\"file\":\"" + Json(log) + "\",\"written\":true," + counts);
  EXPECT_EQ(ReadFile(dir / "log.bak"), kLog);
  // With rules the line breaks stay LF, also the one inside K1AB's record. The new field goes
  // right before <EOR>, its length counting the value without the space after it (<TX_PWR:1>5 ),
  // and the repair of 100W to 100 shortens the length from 4 to 3. K4AB's unreadable K stays.
  EXPECT_EQ(ReadFile(log),
            "Log\n<EOH>\n"
            "<CALL:4>K1AB<QSO_DATE:8>20260620<MODE:2>CW\n<BAND:3>20m<TX_PWR:1>5 <EOR>\n"
            "<CALL:4>K2AB<QSO_DATE:8>20260101<MODE:3>SSB<BAND:3>20m<EOR>\n"
            "<CALL:4>K3AB<QSO_DATE:8>20260621<MODE:2>FM<FREQ:7>145.500<TX_PWR:3>100<EOR>\n"
            "<CALL:4>K4AB<QSO_DATE:8>20260621<MODE:3>FT8<BAND:2>6M<TX_PWR:1>K<EOR>\n");
}

// Without a rule, --json reads as the other options say: by lines, the
// stamped records counted by the value each got, those --only-new kept as
// kept; a log the line rule misreads is refused (exit status 3) with its
// reason as the error.
TEST(CliRules, JsonWithoutARuleReadsByLinesAndCountsTheValuesGiven) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log,
            "Log\n<EOH>\n<CALL:4>K1AB<MODE:2>CW<EOR>\n<CALL:4>K2AB<MODE:3>SSB<EOR>\n<CALL:4>K3AB<MODE:3>FT8<EOR>\n"
            "<CALL:4>K4AB<MODE:2>CW<TX_PWR:2>50<EOR>\n");
  // No powers are given, so the file below shows the defaults: 5 for CW, 10 for SSB and 5 for FT8.
  // K4AB keeps its 50 because of --only-new, which gives one record in each of cw, phone, other
  // and kept.
  const auto r = Cli({"--json", "--only-new", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\"file\":\"" + Json(log) +
                       "\",\"written\":true,\"cw\":1,\"phone\":1,\"other\":1,\"kept\":1,\"outside\":0,"
                       "\"repaired\":0,\"unreadable\":0}\n");
  // By lines: every line break is written anew as CR LF.
  EXPECT_EQ(ReadFile(log),
            "Log\r\n<EOH>\r\n<CALL:4>K1AB<MODE:2>CW<TX_PWR:1>5 <EOR>\r\n<CALL:4>K2AB<MODE:3>SSB<TX_PWR:2>10 <EOR>\r\n"
            "<CALL:4>K3AB<MODE:3>FT8<TX_PWR:1>5 <EOR>\r\n<CALL:4>K4AB<MODE:2>CW<TX_PWR:2>50<EOR>\r\n");

  // kLog breaks K1AB's record over two lines, which the reading by lines refuses.
  const std::string spread = dir / "spread.adi";
  WriteFile(spread, kLog);
  const auto refused = Cli({"--json", spread});
  EXPECT_EQ(refused.exitCode, 3) << refused.err;
  const std::string start = "{\"file\":\"" + Json(spread) + "\",\"written\":false,";
  // Compares the start of the line and then looks for the error key, so the wording of the reason
  // is left open.
  EXPECT_EQ(refused.out.substr(0, start.size()), start) << refused.out;
  EXPECT_NE(refused.out.find("\"error\":\""), std::string::npos) << refused.out;
  // The first line break is also the last character: the refusal is one JSON line, with no raw
  // break inside the error text.
  EXPECT_EQ(refused.out.find('\n'), refused.out.size() - 1) << refused.out;
  EXPECT_EQ(ReadFile(spread), kLog);
}

// A file name is valid JSON whatever its bytes: control characters
// escaped, a byte that is not UTF-8 given as U+FFFD, UTF-8 as it is.
TEST(CliRules, JsonFileNamesAreValidJson) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16: every one reaches the run as UTF-8";
#else
  testutil::TTempDir dir;
  // The file column holds raw bytes and the json column the escaped name expected for them. Each
  // byte that is not part of valid UTF-8 gives one U+FFFD (ef bf bd): the five bytes c0 af ed a0
  // 80 give five, and the cut-short e2 82 before the dot gives two. Literals are split before
  // "b.adi" because b is a hex digit and would be read as part of \x80.
  const struct {
    const char* name;
    std::string file;
    std::string json;
  } cases[] = {
      {"ControlAndQuote", "a\x01\"\tb.adi", "a\\u0001\\\"\\tb.adi"},
      {"Utf8AsItIs", "\xd0\xbb\xd0\xbe\xd0\xb3 \xf0\x9f\x93\xbb.adi", "\xd0\xbb\xd0\xbe\xd0\xb3 \xf0\x9f\x93\xbb.adi"},
      {"StrayBytes", "a\xff\x80" "b.adi", "a\xef\xbf\xbd\xef\xbf\xbd" "b.adi"},
      {"OverlongAndSurrogate", "\xc0\xaf\xed\xa0\x80.adi",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.adi"},
      {"CutShortBeforeTheDot", "a\xe2\x82.adi", "a\xef\xbf\xbd\xef\xbf\xbd.adi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.file;
    WriteFile(path, "<EOH>\n<CALL:4>K1AB<MODE:2>CW<EOR>\n");
    const auto r = Cli({"--json", "--dry-run", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The folder goes through Json, but c.json is already escaped; passing it through as well
    // would double its backslashes.
    EXPECT_EQ(r.out, "{\"file\":\"" + Json(dir / "") + c.json +
                         "\",\"written\":false,\"cw\":1,\"phone\":0,\"other\":0,\"kept\":0,\"outside\":0,"
                         "\"repaired\":0,\"unreadable\":0}\n");
  }
#endif
}

// One log that works, one file that does not exist and one that is no log: the failures give exit
// status 1 but do not stop the first file from being written, and each file has its line in the
// order given.
TEST(CliRules, JsonHoldsOnlyJsonLinesWithTheErrorOfAFailedFile) {
  testutil::TTempDir dir;
  WriteFile(dir / "log.adi", kLog);
  WriteFile(dir / "note.txt", "no log here\n");
  const auto r = Cli({"--json", "--repair-only", dir / "log.adi", dir / "none.adi", dir / "note.txt"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string zero = "\"cw\":0,\"phone\":0,\"other\":0,";
  std::vector<std::string> lines;
  // Splits the output at line breaks. A last line without one is still taken: end is then npos,
  // substr stops at the end of the text, and at is set to the size, since npos + 1 would wrap to 0
  // and start over.
  for (std::size_t at = 0; at < r.out.size();) {
    const std::size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end == std::string::npos ? r.out.size() : end + 1;
  }
  // Stops the test on a wrong count, because the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  // --repair-only stamps nothing, so all four records count as kept, with K3AB repaired and K4AB
  // unreadable.
  EXPECT_EQ(lines[0], "{\"file\":\"" + Json(dir / "log.adi") + "\",\"written\":true," + zero +
                          "\"kept\":4,\"outside\":0,\"repaired\":1,\"unreadable\":1}");
  // A failed file: its error, as standard error says it.
  const std::string none = "{\"file\":\"" + Json(dir / "none.adi") + "\",\"written\":false," + zero +
                           "\"kept\":0,\"outside\":0,\"repaired\":0,\"unreadable\":0,\"error\":\"Cannot open file " +
                           Json(dir / "none.adi") + ": ";
  // Compared up to the colon, since the reason after it comes from the system.
  EXPECT_EQ(lines[1].substr(0, none.size()), none);
  const std::string noLog = "{\"file\":\"" + Json(dir / "note.txt") + "\",\"written\":false," + zero +
                            "\"kept\":0,\"outside\":0,\"repaired\":0,\"unreadable\":0,\"error\":\"";
  ASSERT_EQ(lines[2].substr(0, noLog.size()), noLog);
  const std::string said = lines[2].substr(noLog.size());
  // Keeps size() - 2 below from wrapping round.
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said.substr(said.size() - 2), "\"}");
  // The error without its closing "} must stand on standard error as it is, after the file's path.
  // This works as long as the message holds nothing that JSON escapes.
  EXPECT_NE(r.err.find(dir / "note.txt" + ": " + said.substr(0, said.size() - 2)), std::string::npos) << r.err;
  EXPECT_NE(r.err, "");  // the errors are said there too
}

TEST(CliRules, UndoExchangesTheLogAndItsBackupAndIsRefusedOnceEitherChanged) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  // Nothing has run on this log yet, so there is no backup to exchange: a failure of the file,
  // status 1.
  auto r = Cli({"--undo", log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: " + log + ": cannot undo: no backup: " + dir / "log.bak" + " does not exist\n");
  ASSERT_EQ(Cli({"--phone-modes", log}).exitCode, 0);
  const std::string stamped = ReadFile(log);
  r = Cli({"--undo", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(log), kLog);
  // The first undo left the stamped log as the backup, so a second one brings it back.
  r = Cli({"--undo", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(log), stamped);
  // One record added by hand is enough for the refusal, which keeps that edit from being swapped
  // away.
  WriteFile(log, stamped + "<CALL:4>K5AB<EOR>\n");
  r = Cli({"--undo", log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: " + log + ": cannot undo: " + log + " changed since the last run\n");
  EXPECT_EQ(ReadFile(dir / "log.bak"), kLog);
  // An option for a run is refused: --dry-run does not undo for real.
  WriteFile(log, stamped);
  r = Cli({"--undo", "--dry-run", log});
  EXPECT_EQ(r.exitCode, 2);
  // Compares the first line alone; more text may follow it. Status 2 marks a usage error, unlike
  // the 1 of a failed undo.
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "norvane-cli: --undo takes only the files, not --dry-run");
  EXPECT_EQ(ReadFile(log), stamped);
}

TEST(CliRules, HelpNamesEveryRuleOption) {
  const auto r = Cli({"--help"});
  for (const char* option : {"--phone-modes", "--from", "--to", "--band", "--station", "--repair", "--repair-only",
                             "--json", "--undo"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
