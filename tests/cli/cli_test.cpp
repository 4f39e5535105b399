// norvane-cli as a program: its options, counts, messages and exit
// statuses, each run as its own process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <ctime>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::Exists;
using testutil::ReadFile;
using testutil::RunProgram;
using testutil::WriteFile;

namespace {

const std::string kLog = "Log\n<EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR>\n<call:4>dl2x <mode:3>ssb <tx_pwr:3>100 <eor>\n";
const std::string kStamped =
    "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:2>50 <EOR>\r\n"
    "<call:4>dl2x <mode:3>ssb <tx_pwr:3>0.5 <eor>\r\n";

testutil::TProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), NORVANE_CLI);
  return RunProgram(args, env);
}

TEST(Cli, StampsWithTheGivenTextsAndPrintsTheCount) {
  testutil::TTempDir dir;
  WriteFile(dir / "log.adi", kLog);
  auto r = Cli({"--cw", "050", "--ssb=.5", dir / "log.adi"});  // written as the numbers they are
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Всего обработано 2 записей.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir / "log.adi"), kStamped);
  EXPECT_TRUE(Exists(dir / "log.bak"));
}

// What a run met and the count does not tell goes to standard error; the
// run still succeeds:
// - a record a new field could damage is kept as it is (here notes that run
//   to the end of the file: the breaks in them stay as read);
// - records spread over several lines, written as the line rule reads them
//   when asked for (--by-lines), are read by their <EOR> line only, with a
//   hint at ADIF's rules;
// - a record cut short by the end of the file, either way; by ADIF's rules
//   without the hint.
struct TReportedCase {
  const char* name;
  std::vector<std::string> options;
  std::string log;
  std::string out;
  std::string err;  // "%s" stands for the log's path
  std::string after;
};

void PrintTo(const TReportedCase& c, std::ostream* os) { *os << c.name; }

class Reported : public testing::TestWithParam<TReportedCase> {};

TEST_P(Reported, OnStandardErrorAndTheRunSucceeds) {
  const TReportedCase& c = GetParam();
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, c.log);
  std::vector<std::string> args = c.options;
  args.push_back(log);
  auto r = Cli(args);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, c.out);
  std::string err = c.err;
  for (std::size_t at; (at = err.find("%s")) != std::string::npos;) err.replace(at, 2, log);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(ReadFile(log), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Reported,
    testing::Values(
        TReportedCase{"RecordsLeftAsTheyWere", {"--no-backup"},
                      "<EOH>\n<CALL:4>DL1X <NOTES:99>ab <EOR>\n<CALL:4>DL2X <EOR>\n",
                      "Всего обработано 1 записей.\n",
                      "norvane-cli: %s: 1 record(s) left as they were: a new field could have damaged them (a field's "
                      "length runs past <EOR>, an old TX_PWR field cannot be taken out cleanly, or the line is over "
                      "16 MiB)\n",
                      "<EOH>\r\n<CALL:4>DL1X <NOTES:99>ab <EOR>\n<CALL:4>DL2X <TX_PWR:1>5 <EOR>\n"},
        TReportedCase{"RecordsSpreadOverLinesByLines", {"--dry-run", "--by-lines"},
                      "Log\n<EOH>\n<CALL:4>DL1X\n<MODE:2>CW\n<EOR>\n\n<CALL:4>DL2X <MODE:3>SSB <EOR>\n",
                      "Всего обработано 2 записей. (dry run: nothing written)\n",
                      "norvane-cli: %s: 1 record(s) spread over several lines; only their <EOR> line was read\n"
                      "norvane-cli: %s: --adif-records reads such a file by ADIF's rules\n",
                      "Log\n<EOH>\n<CALL:4>DL1X\n<MODE:2>CW\n<EOR>\n\n<CALL:4>DL2X <MODE:3>SSB <EOR>\n"},
        TReportedCase{"RecordCutShortByAdifRules", {"--dry-run", "--adif-records"},
                      "<EOH>\n<CALL:4>DL1X <EOR>\n<CALL:4>DL2X <MODE:2>CW",
                      "Всего обработано 1 записей. (dry run: nothing written)\n",
                      "norvane-cli: %s: the last record is cut short by the end of the file (no <EOR>); it was left as it is\n",
                      "<EOH>\n<CALL:4>DL1X <EOR>\n<CALL:4>DL2X <MODE:2>CW"}),
    [](const auto& info) { return std::string(info.param.name); });

// The digital-mode programs' log, its header end on the header's line: read
// by ADIF's tags, every byte but the new fields stays, LF breaks included.
TEST(Cli, AdifRecordsReadsAHeaderEndSharingItsLine) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string text = "WSJT-X ADIF Export<eoh>\n<call:4>DL1X <mode:3>FT8 <eor>\n<call:4>DL2X <mode:2>CW <eor>\n";
  WriteFile(log, text);
  auto r = Cli({"--adif-records", "--digi=20", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Всего обработано 2 записей.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(log),
            "WSJT-X ADIF Export<eoh>\n<call:4>DL1X <mode:3>FT8 <tx_pwr:2>20 <eor>\n"
            "<call:4>DL2X <mode:2>CW <tx_pwr:1>5 <eor>\n");
  EXPECT_EQ(ReadFile(dir / "log.bak"), text);
}

// A log that the line rule misreads is refused by lines, nothing written:
// exit status 3, what was seen, and how to go on. --by-lines is offered
// (and then writes) only where the line rule would write something;
// --adif-records reads each of them.
struct TMisreadCase {
  const char* name;
  std::string log;
  std::vector<std::string> said;  // each after "norvane-cli: PATH: "
  bool byLinesWrites;
};

void PrintTo(const TMisreadCase& c, std::ostream* os) { *os << c.name; }

const std::string kRefused = "read by lines, this log would be stamped wrongly: nothing was written";
const std::string kGoOn = "to go on: --adif-records reads it right, by ADIF's tags";

class Misread : public testing::TestWithParam<TMisreadCase> {};

TEST_P(Misread, IsRefusedWithExitStatusThreeAndWrittenOnlyWhenAskedFor) {
  const TMisreadCase& c = GetParam();
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, c.log);
  for (const auto& options : {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
    std::vector<std::string> args = options;
    args.push_back(log);
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, "");
    std::string said;
    for (const auto& line : c.said) said += "norvane-cli: " + log + ": " + line + "\n";
    EXPECT_EQ(r.err, said);
    EXPECT_EQ(ReadFile(log), c.log);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
  }

  auto byLines = Cli({"--by-lines", "--no-backup", log});
  EXPECT_EQ(byLines.exitCode, c.byLinesWrites ? 0 : 1) << byLines.err;
  EXPECT_EQ(ReadFile(log) != c.log, c.byLinesWrites);

  WriteFile(log, c.log);
  auto byTags = Cli({"--adif-records", "--no-backup", log});
  EXPECT_EQ(byTags.exitCode, 0) << byTags.err;
  EXPECT_EQ(byTags.err, "");
  EXPECT_NE(ReadFile(log), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Misread,
    testing::Values(
        TMisreadCase{"RecordsOverSeveralLines",
                     "ARRL Logbook of the World Status Report\n<PROGRAMID:4>LoTW\n\n<eoh>\n\n"
                     "<CALL:5>K1ABC\n<BAND:3>20M\n<MODE:2>CW\n<TX_PWR:3>100\n<eor>\n\n"
                     "<CALL:4>W1AW\n<MODE:3>SSB\n<eor>\n\n<APP_LoTW_EOF>\n",
                     {kRefused, "2 record(s) spread over several lines; only their <EOR> line is read",
                      kGoOn + "; --by-lines writes it as the line rule reads it (2 record(s) stamped)"},
                     true},
        TMisreadCase{"SeveralRecordsOnALine", "<EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR><CALL:4>DL2X <EOR>\n",
                     {kRefused, "1 line(s) holding several records; only the last record of each is stamped",
                      kGoOn + "; --by-lines writes it as the line rule reads it (1 record(s) stamped)"},
                     true},
        TMisreadCase{"HeaderEndSharingItsLine", "Log <EOH>\n<EOH>\n<CALL:4>DL1X <EOR>\n",
                     {kRefused, "1 <EOH> tag(s) share their line with other text and are not taken for the header end",
                      kGoOn + "; --by-lines writes it as the line rule reads it (1 record(s) stamped)"},
                     true},
        TMisreadCase{"NoHeaderEndWhereTagsShowOne", "WSJT-X ADIF Export<eoh>\n<call:4>DL1X <mode:3>FT8 <eor>\n",
                     {kRefused, "no header end (<EOH> alone on its line), though ADIF's tags show one",
                      "1 <EOH> tag(s) share their line with other text and are not taken for the header end", kGoOn},
                     false},
        TMisreadCase{"NoHeaderEndOnlyRecords", "<CALL:4>DL1X <EOR>\n",
                     {kRefused, "no header end (<EOH> alone on its line), though ADIF's tags show one", kGoOn},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused among other files: the others are done; a failed file's 1 goes
// before the refusal's 3.
TEST(Cli, RefusedLogAmongOthers) {
  testutil::TTempDir dir;
  WriteFile(dir / "good.adi", kLog);
  WriteFile(dir / "spread.adi", "<EOH>\n<CALL:4>DL1X\n<EOR>\n");
  auto r = Cli({"--no-backup", dir / "spread.adi", dir / "good.adi"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(r.out, dir / "good.adi" + ": Всего обработано 2 записей.\n");
  EXPECT_EQ(ReadFile(dir / "spread.adi"), "<EOH>\n<CALL:4>DL1X\n<EOR>\n");
  r = Cli({"--no-backup", dir / "spread.adi", dir / "missing.adi"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
}

// A run that changes nothing says so, on both streams, and succeeds; so
// does one that skips every record for the power it carries.
TEST(Cli, RunThatChangesNothingIsMarked) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kStamped);
  const struct {
    std::vector<std::string> options;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--cw=50", "--ssb=0.5"},
       "Всего обработано 2 записей. (nothing to change)\n",
       "norvane-cli: " + log + ": nothing to change: the file and its backup were left as they were\n"},
      {{"--only-new"},
       "Всего обработано 0 записей. (nothing to change)\n",
       "norvane-cli: " + log + ": nothing to change: the file and its backup were left as they were\n" +
           "norvane-cli: " + log + ": 2 record(s) skipped: they already carry TX_PWR (--only-new)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(log);
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(log), kStamped);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
  }
}

TEST(Cli, OptionsForBackupOnlyNewAndDryRun) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);

  auto r = Cli({"--dry-run", "--only-new", log});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Всего обработано 1 записей. (dry run: nothing written)\n");
  EXPECT_EQ(r.err, "norvane-cli: " + log + ": 1 record(s) skipped: they already carry TX_PWR (--only-new)\n");
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});

  r = Cli({"--no-backup", "--only-new", "--cw=3.0", log});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(log),
            "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:3>3.0 <EOR>\r\n"
            "<call:4>dl2x <mode:3>ssb <tx_pwr:3>100 <eor>\r\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

TEST(Cli, SeveralFilesGoOnPastFailuresAndExitWithOne) {
  testutil::TTempDir dir;
  WriteFile(dir / "a.adi", kLog);
  WriteFile(dir / "noheader.adi", "<CALL:4>DL1X\n");
  WriteFile(dir / "b.adi", kLog);
  auto r = Cli({"--no-backup", dir / "a.adi", dir / "missing.adi", dir / "noheader.adi", dir / "b.adi"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, dir / "a.adi" + ": Всего обработано 2 записей.\n" + dir / "b.adi" +
                       ": Всего обработано 2 записей.\n");
  EXPECT_NE(r.err.find("Cannot open file " + dir / "missing.adi"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir / "noheader.adi" + ": neither <EOH> nor <EOR>"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was stamped"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "noheader.adi"), "<CALL:4>DL1X\n");
  // Both good logs stamped with the defaults, the later one too.
  const std::string stamped =
      "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
      "<call:4>dl2x <mode:3>ssb <tx_pwr:2>10 <eor>\r\n";
  EXPECT_EQ(ReadFile(dir / "a.adi"), stamped);
  EXPECT_EQ(ReadFile(dir / "b.adi"), stamped);
}

TEST(Cli, BadUsageExitsWithTwoAndTouchesNothing) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--bogus", log}, {"--cw"}, {"--cw", "1\n2", log}, {"--digi=5\r", log}}) {
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err, "");
  }
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

// A power must be an ADIF number of watts: anything else is refused before
// any file is touched, naming the option, its text and what would do.
TEST(Cli, PowerThatIsNoNumberIsRefused) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  const struct {
    std::string option;
    std::string said;
  } cases[] = {
      {"--cw=abc", "norvane-cli: --cw=abc: not a power in watts"},
      {"--digi=", "norvane-cli: --digi=: a power in watts is needed"},
      {"--ssb=-1", "norvane-cli: --ssb=-1: not a power in watts"},
      {"--cw=10W", "norvane-cli: --cw=10W: not a power in watts"},
      {"--cw=0,5", "norvane-cli: --cw=0,5: write the decimal point as '.', such as 0.5"},
      {"--ssb=0.0005", "norvane-cli: --ssb=0.0005: at most 3 decimals"},
      {"--digi=2147483648", "norvane-cli: --digi=2147483648: at most 2147483647 W"},
  };
  for (const auto& c : cases) {
    auto r = Cli({c.option, log});
    EXPECT_EQ(r.exitCode, 2) << c.option;
    EXPECT_EQ(r.out, "") << c.option;
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << c.option << ": " << r.err;
  }
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

TEST(Cli, HelpSaysWhatItDoesWithAnExample) {
  auto r = Cli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* text : {"TX_PWR", "--cw", "--ssb", "--digi", "--only-new", "--adif-records", "--no-backup",
                           "--open", "--dry-run", "--by-lines", "3 a log the line rule misreads", "--version",
                           "Example", "norvane-cli --cw=5",
                           "--cw=0.5", "ADIF number"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
}

// In one call a log named twice is stamped once, and a log whose backup an
// earlier one made is refused: its own backup would take the earlier one's place.
TEST(Cli, OneCallNeverLosesABackup) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string txt = dir / "log.txt";
  struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"the same log twice", {log, log}, 0, log + ": Всего обработано 2 записей.\n",
       "norvane-cli: " + log + ": named more than once: stamped once\n"},
      {"the same log under another name", {log, dir / "./log.adi"}, 0, log + ": Всего обработано 2 записей.\n",
       "norvane-cli: " + dir.Path() + "/./log.adi: named more than once: stamped once\n"},
      {"two logs with one backup path", {log, txt}, 1, log + ": Всего обработано 2 записей.\n",
       "norvane-cli: Cannot create file " + dir / "log.bak" +
           ": an earlier file of this call has its backup or log there\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(log, kLog);
    WriteFile(txt, kLog);
    unlink((dir / "log.bak").c_str());
    auto r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile(dir / "log.bak"), kLog);  // the log as it was
    EXPECT_EQ(ReadFile(log), "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
                             "<call:4>dl2x <mode:3>ssb <tx_pwr:2>10 <eor>\r\n");
    EXPECT_EQ(ReadFile(txt), kLog);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo", "log.txt"}));
  }
}

// Every error names its file, with the system's reason after the text; the
// count is printed only once the file is rewritten; a name holding control
// characters is quoted so that it cannot split the message.
TEST(Cli, ErrorsNameTheirFileWithTheReason) {
#ifdef _WIN32
  GTEST_SKIP() << "prlimit and line breaks in file names are POSIX";
#else
  testutil::TTempDir dir;
  const std::string r = dir / "r";  // its name is a letter of the error text
  const std::string broken = dir / "line\nbreak.adi";
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"a write that fails", {"/usr/bin/prlimit", "--fsize=40", NORVANE_CLI, "--no-backup", r},
       "norvane-cli: " + r + ": Stream write error: File too large\n"},
      {"too many open files for the new file", {"/usr/bin/prlimit", "--nofile=4", NORVANE_CLI, "--no-backup", r},
       "norvane-cli: Cannot create file " + r + ": Too many open files\n"},
      {"a missing file whose name holds a line break", {NORVANE_CLI, broken},
       "norvane-cli: Cannot open file '" + dir.Path() + "/line\\nbreak.adi': No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sanitizers' runtime needs descriptors of its own, so a program
    // under them cannot run within a limit of four open files.
    if (testutil::kSanitized && c.args[1] == "--nofile=4") continue;
    WriteFile(r, kLog);
    auto result = RunProgram(c.args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFile(r), kLog);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"r"});
  }
#endif
}

TEST(Cli, NamesStartingWithADashGetAHint) {
  auto r = Cli({"-x.adi"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("put '--' before it: norvane-cli -- -x.adi"), std::string::npos) << r.err;
  testutil::TTempDir dir;
  WriteFile(dir / "-x.adi", kLog);
  r = Cli({"--no-backup", "--", dir / "-x.adi"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Standard output that cannot be written (a full disk, a reader gone) is
// reported with exit status 1, after every file was done.
TEST(Cli, OutputThatCannotBeWrittenIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "fork, /dev/full and SIGPIPE are POSIX";
#else
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  for (const bool closedPipe : {false, true}) {
    SCOPED_TRACE(closedPipe ? "a pipe without reader" : "/dev/full");
    WriteFile(log, kLog);
    int errPipe[2], outPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    ASSERT_EQ(pipe(outPipe), 0);
    const int out = closedPipe ? outPipe[1] : open("/dev/full", O_WRONLY);
    close(outPipe[0]);  // no reader
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out, 1);
      dup2(errPipe[1], 2);
      execl(NORVANE_CLI, NORVANE_CLI, "--no-backup", log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(errPipe[1]);
    close(outPipe[1]);
    if (out != outPipe[1]) close(out);
    std::string err;
    char buf[512];
    ssize_t n;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<std::size_t>(n));
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err, std::string("norvane-cli: cannot write to standard output: ") +
                       (closedPipe ? "Broken pipe" : "No space left on device") + "\n");
    EXPECT_EQ(ReadFile(log), "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
                             "<call:4>dl2x <mode:3>ssb <tx_pwr:2>10 <eor>\r\n");
  }
#endif
}

// The desktop's opener gets the path as one argument: no shell ever reads it.
TEST(Cli, OpenHandsThePathToTheDesktopAsOneArgument) {
#ifdef _WIN32
  GTEST_SKIP() << "the opener on Windows is ShellExecuteW, not xdg-open on the PATH";
#else
  testutil::TTempDir dir;
  const std::string bin = dir / "bin";
  mkdir(bin.c_str(), 0755);
  const std::string record = dir / "opened.txt";
  WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  const std::string log = dir / "my log $(touch pwned); `touch pwned2`.adi";
  WriteFile(log, kLog);

  auto r = Cli({"--open", log}, {"PATH=" + bin + ":/usr/bin:/bin"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(record), "1\n" + log + "\n");
  EXPECT_FALSE(Exists(dir / "pwned"));
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("pwned2"));

  // Without a header end the log is neither rewritten nor opened.
  unlink(record.c_str());
  WriteFile(log, "<CALL:4>DL1X\n");
  r = Cli({"--open", log}, {"PATH=" + bin + ":/usr/bin:/bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(Exists(record));
#endif
}

// The version line of the executable itself, its date in the short format
// of the C library's locale that the environment names; nothing else is
// done.
TEST(Cli, VersionPrintsTheVersionLineAndExitsWithZero) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX dates and locales; Windows: WindowsVersion.CommandLineVersionReadsItsOwnResource";
#else
  struct stat st;
  ASSERT_EQ(stat(NORVANE_CLI, &st), 0);
  struct tm local;
  ASSERT_NE(localtime_r(&st.st_mtime, &local), nullptr);
  char date[16];
  ASSERT_GT(std::strftime(date, sizeof date, "%m/%d/%y", &local), 0u);  // the C locale's %x
  const std::string line = "Версия " + std::to_string(NORVANE_VERSION_MAJOR) + "." +
                           std::to_string(NORVANE_VERSION_MINOR) + "." +
                           std::to_string(NORVANE_VERSION_RELEASE) + " (сборка " +
                           std::to_string(NORVANE_VERSION_BUILD) + ") от " + date + "\n";

  auto r = Cli({"--version"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(r.err, "");

  // Before the files are required, and instead of stamping them.
  testutil::TTempDir dir;
  WriteFile(dir / "log.adi", kLog);
  r = Cli({"--version", dir / "log.adi"}, {"LC_ALL=C.UTF-8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(ReadFile(dir / "log.adi"), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
#endif
}

}  // namespace
