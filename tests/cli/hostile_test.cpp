// Odd and hostile files through the whole command-line run. Each case says
// what the outcome is; none may crash, hang or read without end.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <random>
#include <string>
#include <vector>

#include "linelist.h"
#include "stamp.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

testutil::TProcessResult Cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv{NORVANE_CLI, "--no-backup", "--cw=5", "--ssb=10", "--digi=7"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::RunProgram(argv);
}

// What a run makes of `bytes`, by the line list.
std::string Stamped(const std::string& bytes, std::int64_t& count) {
  norvane::TLineList lines = norvane::SplitLines(bytes);
  count = norvane::ApplyTxPwr(lines, norvane::TPowerValues{"5", "10", "7", false}).RecordsSet;
  return norvane::JoinLines(lines);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  return bytes;
}

const std::string kNoLog = ": neither <EOH> nor <EOR>: no ADIF log, nothing was stamped\n";

// Files without a header end are read through and left exactly as they
// are: with no ADIF tag either, no log (exit status 1); with a header end
// that ADIF's tags show, a log the line rule misreads, refused (3).
TEST(HostileInput, FilesWithoutAHeaderEndStayAsTheyAre) {
  struct {
    const char* what;
    std::string bytes;
    int exitCode = 1;
    std::string said = kNoLog;
  } cases[] = {
      {"empty", ""},
      {"only CR bytes", std::string(1 << 20, '\r')},
      {"no line break at all", "Log <ADIF_VER:5>3.1.4 <EOH> <CALL:4>DL1X <MODE:2>CW <EOR>", 3,
       ": read by lines, this log would be stamped wrongly: nothing was written\n"
       "norvane-cli: %s: no header end (<EOH> alone on its line), though ADIF's tags show one\n"
       "norvane-cli: %s: 1 <EOH> tag(s) share their line with other text and are not taken for the header end\n"
       "norvane-cli: %s: to go on: --adif-records reads it right, by ADIF's tags\n"},
      {"random binary data", RandomBytes(4 << 20, 1215)},
  };
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(log, c.bytes);
    const auto r = Cli({log});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, "");
    std::string said = "norvane-cli: " + log + c.said;
    for (std::size_t at; (at = said.find("%s")) != std::string::npos;) said.replace(at, 2, log);
    EXPECT_EQ(r.err, said);
    EXPECT_EQ(ReadFile(log), c.bytes);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
  }
}

// Files with a header end are stamped by the same rules as any log: every
// byte but the line breaks is kept, the breaks become CR LF. A line over
// 16 MiB is not held whole: it goes through as it is, counted as left alone.
TEST(HostileInput, OddFilesWithAHeaderEndAreStampedByTheRules) {
  std::string huge = "<EOH>\r\n<CALL:4>DL1X <COMMENT:52428800>";
  huge.append(std::size_t{50} << 20, 'x');
  huge += " <MODE:2>CW <EOR>";  // a single line of 50 MB, no break at its end
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header end and no line break", "<EOH>"},
      {"header end, then only CR bytes", "<EOH>" + std::string(1 << 20, '\r')},
      {"header end, then random binary data", "<EOH>\n" + RandomBytes(4 << 20, 2026)},
  };
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(log, c.bytes);
    std::int64_t count = 0;
    const std::string expected = Stamped(c.bytes, count);
    const auto r = Cli({log});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Всего обработано " + std::to_string(count) + " записей.\n");
    EXPECT_TRUE(ReadFile(log) == expected);  // not printed: megabytes
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
  }

  WriteFile(log, huge);
  const auto r = Cli({log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Всего обработано 0 записей.\n");
  EXPECT_EQ(r.err, "norvane-cli: " + log +
                       ": 1 record(s) left as they were: a new field could have damaged them (a field's length"
                       " runs past <EOR>, an old TX_PWR field cannot be taken out cleanly, or the line is over"
                       " 16 MiB)\n");
  const std::string last = ReadFile(log);  // the 50 MB line, as it was, and a break behind it
  EXPECT_EQ(last.size(), huge.size() + 2);
  EXPECT_TRUE(last == huge + "\r\n");
}

// Anything but a regular file, and the kernel's own files (which may block
// on a read, as /proc/kmsg does, or never end), is refused before a byte is
// read, so that a device without end or a pipe without a writer can neither
// hang the run nor fill the memory.
TEST(HostileInput, WhatIsNoRegularFileIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes and /dev are POSIX";
#else
  testutil::TTempDir dir;
  const std::string fifo = dir / "pipe.adi";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string kernels = "one of the kernel's own files, not a log";
  for (const auto& [path, what] : std::vector<std::pair<std::string, std::string>>{
           {dir.Path(), "a folder"},
           {"/dev/zero", "a device"},
           {"/dev/urandom", "a device"},
           {fifo, "a named pipe (FIFO)"},
           {"/proc/self/status", kernels},
           {"/proc/version", kernels}}) {
    SCOPED_TRACE(path);
    const auto r = Cli({path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // Named as what it is.
    EXPECT_EQ(r.err, "norvane-cli: Cannot open file " + path + ": it is " + what + "\n");
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"pipe.adi"});
#endif
}

}  // namespace
