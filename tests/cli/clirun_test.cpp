// norvane-cli's run called in the tests' own process (RunCli): its own words
// for usage faults the argument parser would word poorly, and a failed
// allocation at any point of a run, reported with exit status 1.
//
// This program replaces the global operator new, so that one allocation
// can be made to fail; it holds no other tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "clirun.h"
#include "testutil.h"

using testutil::ReadFile;
using testutil::WriteFile;

namespace {

// The allocation, counted from 0 while armed, that fails; -1: none.
std::atomic<long> failAt{-1};
std::atomic<long> counted{0};
std::atomic<bool> counting{false};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed) && counted.fetch_add(1) == failAt.load()) {
    failAt = -1;  // one failure: what follows may allocate again
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// Not inlined: where the compiler saw a new and a free together it would
// take them for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// An output that never allocates while it is written to, as standard
// output and error do not: the text goes into room taken beforehand.
class TRoomyText : public std::streambuf {
 public:
  TRoomyText() { text.reserve(1 << 20); }
  std::string text;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (text.size() == text.capacity()) return traits_type::eof();
    text += traits_type::to_char_type(c);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto room = static_cast<std::streamsize>(text.capacity() - text.size());
    const std::streamsize taken = n < room ? n : room;
    text.append(s, static_cast<std::size_t>(taken));
    return taken;
  }
};

struct TCliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// RunCli over `args`, the allocation `failing` (counted from the run's
// start) failing, or none for -1; `allocations` gets how many it made.
TCliResult RunInProcess(const std::vector<std::string>& args, long failing = -1, long* allocations = nullptr) {
  std::vector<std::string> argv{"norvane-cli"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  TRoomyText out;
  TRoomyText err;
  std::ostream outStream(&out);
  std::ostream errStream(&err);
  TCliResult r;
  counted = 0;
  failAt = failing;
  counting = true;
  r.exitCode = norvane::RunCli(static_cast<int>(argv.size()), pointers.data(), outStream, errStream);
  counting = false;
  failAt = -1;
  if (allocations) *allocations = counted;
  r.out = out.text;
  r.err = err.text;
  return r;
}

const std::string kLog = "Log\n<EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR>\n";
const std::string kStamped = "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n";
const std::string kMore = "Run 'norvane-cli --help' for more.\n";

// Usage faults, each in a short line of our own (exit status 2), no file
// touched. "%s" stands for the log's path.
TEST(CliInProcess, UsageFaultsInOurOwnWords) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"ValueGivenTwice", {"--cw=5", "--cw=6", "%s"}, "norvane-cli: --cw is given more than once: give each power once\n"},
      {"ValueGivenTwiceApart", {"--ssb", "5", "--only-new", "--ssb=6", "%s"},
       "norvane-cli: --ssb is given more than once: give each power once\n"},
      {"OptionInCapitals", {"--CW=5", "%s"}, "norvane-cli: --CW=5: options are written in small letters: --cw\n"},
      {"FlagInMixedCase", {"--Only-New", "%s"},
       "norvane-cli: --Only-New: options are written in small letters: --only-new\n"},
      {"ValueOptionInCapitalsApart", {"--DIGI", "5", "%s"},
       "norvane-cli: --DIGI: options are written in small letters: --digi\n"},
      {"TwoWaysToRead", {"--by-lines", "--adif-records", "%s"},
       "norvane-cli: --by-lines and --adif-records are two ways to read a log: give one of them\n"},
      {"ByLinesWithARule", {"--by-lines", "--band=20m", "%s"},
       "norvane-cli: --by-lines reads a log by its lines, the rules by ADIF's tags: give one of them\n"},
      {"ConditionGivenTwice", {"--from=2026-01-01", "--only-new", "--from=2026-02-01", "%s"},
       "norvane-cli: --from is given more than once: give it once\n"},
  };
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
      if (a == "%s") a = log;
    }
    const TCliResult r = RunInProcess(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + kMore);
  }
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});

  // After "--" every argument is a file, whatever it looks like.
  const TCliResult r = RunInProcess({"--no-backup", "--cw=5", "--", "--cw=6", log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("norvane-cli: Cannot open file --cw=6", 0), 0u) << r.err;
  EXPECT_EQ(ReadFile(log), kStamped);
}

// A folder given as the log: the reason is named.
TEST(CliInProcess, FolderAsTheLogNamesTheReason) {
  testutil::TTempDir dir;
  const TCliResult r = RunInProcess({dir.Path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "norvane-cli: Cannot open file " + dir.Path() + ": it is a folder\n");
}

// Whichever allocation fails, from the reading of the options through the
// last message, the run says so and exits with 1; it never aborts, and the
// log is the old one or the new one, whole. Each allocation of a run fails
// in turn (one in `stride` of a run that makes very many).
TEST(CliInProcess, FailedAllocationAnywhereIsReportedWithExitStatusOne) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::vector<std::string> args{"--no-backup", "--cw=5", "--only-new", log};
  WriteFile(log, kLog);
  long total = 0;
  ASSERT_EQ(RunInProcess(args, -1, &total).exitCode, 0);
  ASSERT_GT(total, 0);
  const long stride = std::max(1L, total / 2000);
  for (long k = 0; k < total; k += stride) {
    WriteFile(log, kLog);
    const TCliResult r = RunInProcess(args, k);
    const std::string after = ReadFile(log);
    EXPECT_TRUE(after == kLog || after == kStamped) << "allocation " << k;
    EXPECT_EQ(r.exitCode, 1) << "allocation " << k << ": " << r.err;
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << "allocation " << k << ": " << r.err;
    if (r.exitCode != 1) break;
  }
}

}  // namespace
