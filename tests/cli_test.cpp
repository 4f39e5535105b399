/*
 * Runs norvane-cli as a process on small logs in temporary folders and checks what a user meets:
 * exit status, both output streams, and the bytes and files left behind. Nearly all of it goes
 * through Cli, which starts the program with a test's arguments and, where needed, extra
 * environment entries. The tests expect status 0 for success, 1 when a file failed and 2 for bad
 * usage. Since the runs here read by lines, a rewritten log has CR LF where kLog has LF.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "testutil.h"

using testutil::Exists;
using testutil::ReadFile;
using testutil::RunProgram;
using testutil::WriteFile;

namespace {

// The first record has no power and the second holds 100 under lower-case tags, so one log shows
// both a field added and a value replaced or kept.
const std::string kLog = "Log\n<EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR>\n<call:4>dl2x <mode:3>ssb <tx_pwr:3>100 <eor>\n";
// kLog after --cw 50 --ssb=: the first record gains a field of length 2, the second has its 100
// replaced by an empty value of length 0, and its tags stay in lower case.
const std::string kStamped =
    "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:2>50 <EOR>\r\n"
    "<call:4>dl2x <mode:3>ssb <tx_pwr:0> <eor>\r\n";

testutil::TProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), NORVANE_CLI);
  return RunProgram(args, env);
}

TEST(Cli, StampsWithTheGivenTextsAndPrintsTheCount) {
  testutil::TTempDir dir;
  WriteFile(dir / "log.adi", kLog);
  // Gives one value as a separate argument and one after the equals sign; --ssb= is a value that
  // is empty, not a missing one.
  auto r = Cli({"--cw", "50", "--ssb=", dir / "log.adi"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Всего обработано 2 записей.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir / "log.adi"), kStamped);
  EXPECT_TRUE(Exists(dir / "log.bak"));
}

// A record a new field could damage is kept as it is, and the user is told
// how many there were; the run still succeeds.
TEST(Cli, RecordsLeftAsTheyWereAreReported) {
  testutil::TTempDir dir;
  // NOTES claims 99 characters but the line ends long before that, so a reader going by lengths
  // would take a field added after it as part of the note.
  const std::string log = "<EOH>\n<CALL:4>DL1X <NOTES:99>ab <EOR>\n<CALL:4>DL2X <EOR>\n";
  WriteFile(dir / "log.adi", log);
  auto r = Cli({"--no-backup", dir / "log.adi"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Всего обработано 1 записей.\n");
  EXPECT_NE(r.err.find(dir / "log.adi" + ": 1 record(s) left as they were"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "log.adi"), "<EOH>\r\n<CALL:4>DL1X <NOTES:99>ab <EOR>\r\n<CALL:4>DL2X <TX_PWR:1>5 <EOR>\r\n");
}

TEST(Cli, OptionsForBackupOnlyNewAndDryRun) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);

  // With --only-new the record holding 100 is not counted, which leaves 1, and the dry run reports
  // that count without writing the log or a backup.
  auto r = Cli({"--dry-run", "--only-new", log});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Всего обработано 1 записей.\n");
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});

  // The value is stamped as text: -3 has the length 2, and no check asks for a positive number.
  r = Cli({"--no-backup", "--only-new", "--cw=-3", log});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(log),
            "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:2>-3 <EOR>\r\n"
            "<call:4>dl2x <mode:3>ssb <tx_pwr:3>100 <eor>\r\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

TEST(Cli, SeveralFilesGoOnPastFailuresAndExitWithOne) {
  testutil::TTempDir dir;
  WriteFile(dir / "a.adi", kLog);
  WriteFile(dir / "noheader.adi", "<CALL:4>DL1X <EOR>\n");
  WriteFile(dir / "b.adi", kLog);
  // The two failing files stand between the good ones, so b.adi being stamped shows that the run
  // went on.
  auto r = Cli({"--no-backup", dir / "a.adi", dir / "missing.adi", dir / "noheader.adi", dir / "b.adi"});
  EXPECT_EQ(r.exitCode, 1);
  // With several files each count follows its path; with a single file, as in the tests above, it
  // stands alone.
  EXPECT_EQ(r.out, dir / "a.adi" + ": Всего обработано 2 записей.\n" + dir / "b.adi" +
                       ": Всего обработано 2 записей.\n");
  EXPECT_NE(r.err.find("Cannot open file " + dir / "missing.adi"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir / "noheader.adi" + ": no header end"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing was stamped"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "noheader.adi"), "<CALL:4>DL1X <EOR>\n");
  EXPECT_NE(ReadFile(dir / "b.adi"), kLog);
}

TEST(Cli, BadUsageExitsWithTwoAndTouchesNothing) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  // No arguments, an unknown option, an option without its value, and values holding LF or CR. A
  // line break in a value would split the record's line in the log.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--bogus", log}, {"--cw"}, {"--cw", "1\n2", log}, {"--digi=5\r", log}}) {
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
    EXPECT_NE(r.err, "");
  }
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

TEST(Cli, HelpSaysWhatItDoesWithAnExample) {
  auto r = Cli({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* text : {"TX_PWR", "--cw", "--ssb", "--digi", "--only-new", "--no-backup", "--open", "--dry-run",
                           "--version", "Example", "norvane-cli --cw=5"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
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
  // A script named xdg-open that writes down how many arguments it got and then each on a line of
  // its own, so a path split at its spaces would show as a higher number.
  WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  // A name with spaces, a semicolon and two forms of command substitution: a shell reading it
  // unquoted would run touch and leave the files looked for below.
  const std::string log = dir / "my log $(touch pwned); `touch pwned2`.adi";
  WriteFile(log, kLog);

  // The script's folder comes first on the PATH, so it is found before any real xdg-open.
  auto r = Cli({"--open", log}, {"PATH=" + bin + ":/usr/bin:/bin"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(record), "1\n" + log + "\n");
  EXPECT_FALSE(Exists(dir / "pwned"));
  // A command run by a shell would create its file in the working directory, so that is checked as
  // well as the log's folder.
  EXPECT_FALSE(Exists("pwned"));
  EXPECT_FALSE(Exists("pwned2"));

  // Without a header end the log is neither rewritten nor opened.
  unlink(record.c_str());
  // The script's earlier output is gone by now, so a file there after this run would mean the
  // opener was called again.
  WriteFile(log, "<EOR>\n");
  r = Cli({"--open", log}, {"PATH=" + bin + ":/usr/bin:/bin"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(Exists(record));
#endif
}

// The version line of the executable itself, its date in the regional
// format the environment names; nothing else is done.
TEST(Cli, VersionPrintsTheVersionLineAndExitsWithZero) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX dates and locales; Windows: WindowsVersion.CommandLineVersionReadsItsOwnResource";
#else
  // The expected date is the executable's own modification time in local time, so the test holds
  // for whichever day it was built.
  struct stat st;
  ASSERT_EQ(stat(NORVANE_CLI, &st), 0);
  struct tm local;
  ASSERT_NE(localtime_r(&st.st_mtime, &local), nullptr);
  char date[16];
  // Day, month and two-digit year, as de_DE writes them: 8 characters and the ending zero fit in
  // the 16, and strftime returns 0 if they do not.
  ASSERT_GT(std::strftime(date, sizeof date, "%d.%m.%y", &local), 0u);
  const std::string line = "Версия " + std::to_string(NORVANE_VERSION_MAJOR) + "." +
                           std::to_string(NORVANE_VERSION_MINOR) + "." +
                           std::to_string(NORVANE_VERSION_RELEASE) + " (сборка " +
                           std::to_string(NORVANE_VERSION_BUILD) + ") от " + date + "\n";

  auto r = Cli({"--version"}, {"LC_ALL=de_DE.UTF-8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(r.err, "");

  // Before the files are required, and instead of stamping them.
  testutil::TTempDir dir;
  WriteFile(dir / "log.adi", kLog);
  // A log is given along with --version: the output stays the same line, and the log gets neither
  // a stamp nor a backup.
  r = Cli({"--version", dir / "log.adi"}, {"LC_ALL=de_DE.UTF-8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, line);
  EXPECT_EQ(ReadFile(dir / "log.adi"), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
#endif
}

}  // namespace
