// The rewrite's promises proven at every system call: norvane-cli is run
// under strace, which fails the 1st, 2nd, ... call of one kind (once, and
// from then on) or kills the program there, on each way a log is rewritten,
// with and without an earlier backup. After each run the log holds the old
// or the new log whole (or the run named the complete new content it can be
// restored from), the backup is a file of its own holding the old log or the
// earlier backup, the log's access is as it was, and nothing stands under a
// name the run did not give; a clean run afterwards succeeds and leaves the
// new log, the old log as the backup, and no stray. Pairs of runs started
// together on one log end with one result, nothing lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <thread>
#include <sstream>

#include "replacefile.h"
#include "testutil.h"
#include "walkfixture.h"

namespace {

using namespace walkfixture;

// The system calls a run makes on its files, by kind.
const char* const kKinds[] = {
    "openat", "read", "write", "pread64", "pwrite64", "fsync", "rename", "renameat", "renameat2",
    "link", "linkat", "unlink", "unlinkat", "newfstatat", "fstat", "statx", "fchmod", "fchown",
    "fsetxattr", "flistxattr", "fgetxattr", "copy_file_range", "fallocate", "ftruncate", "close",
    "mkdir", "fcntl", "flock", "getdents64", "fstatfs", "faccessat2",
};

// How many calls of `kind` a clean run makes; 0 where strace knows no such call.
int CountCalls(TFixture& f, const std::string& kind) {
  f.Reset();
  const std::string trace = f.dir / "trace";
  const auto result = f.Run({"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e", "trace=" + kind});
  std::ifstream in(trace);
  int calls = 0;
  const std::regex call("^(\\d+ +)?" + kind + "\\(");
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, call)) ++calls;
  }
  std::filesystem::remove(trace);
  return result.exitCode == 0 ? calls : 0;
}

// What a run left, against the promises; "" when they hold.
std::string Violations(const TFixture& f, const testutil::TProcessResult& run, const std::string& newLog,
                       const struct stat& logBefore) {
  std::ostringstream out;
  struct stat st {};
  if (stat(f.log.c_str(), &st) != 0) return "the log is gone";
  std::string log = ReadFile(f.log);
  std::vector<std::string> named;  // files the run named on standard error
  static const std::regex path(f.dir.Path() + "/[^ :;'\n]+");
  for (std::sregex_iterator it(run.err.begin(), run.err.end(), path), end; it != end; ++it) {
    named.push_back(it->str().substr(f.dir.Path().size() + 1));
  }
  if (log != kLog && log != newLog) {
    // Cut short in place: the run names the complete new content, or,
    // killed, the next run does (AfterACleanRun).
    static const std::regex complete("complete new content in ([^ :\n]+)");
    std::smatch m;
    const bool named = std::regex_search(run.err, m, complete) && ReadFile(m[1]) == newLog;
    if (!named && !(run.exitCode > 128 && !CompleteCopies(f).empty())) {
      out << "the log is neither old nor new, and no complete copy is named: " << run.err;
    }
    return out.str();  // the rest is checked once the log is restored
  }
  if ((st.st_mode & 07777) != (logBefore.st_mode & 07777)) out << "the log's mode changed; ";
  char value[8] = {};
  if (f.attributed && (getxattr(f.log.c_str(), "user.norvane-test", value, sizeof value) != 4 ||
                       std::string(value, 4) != "kept")) {
    out << "the log lost its attribute; ";
  }
  if (f.c.path == TPath::InPlace && (st.st_nlink != 2 || ReadFile(f.other) != log)) out << "the other name lost; ";
  struct stat b {};
  if (lstat(f.bak.c_str(), &b) == 0) {
    const std::string bak = ReadFile(f.bak);
    // (A second name of the backup is a run's leftover only where the run
    // failed and said so: the old log under the name it was exchanged to.)
    if (!S_ISREG(b.st_mode) || b.st_ino == st.st_ino || (b.st_nlink != 1 && run.exitCode == 0)) {
      out << "the backup is not a file of its own; ";
    }
    if (bak != kLog && !(f.c.earlierBackup && bak == kEarlier)) out << "the backup holds neither; ";
    if (run.exitCode == 0 && bak != kLog && log == newLog) out << "success, yet the backup is not the old log; ";
    if (log == newLog && bak != kLog) {
      // The old log must stand under a name the next run knows.
      bool waiting = false;
      for (const auto& name : f.Names()) {
        waiting = waiting || name.find(".norvane-backup-") != std::string::npos ||
                  name.find(".norvane-complete-") != std::string::npos;
      }
      if (!waiting) out << "the new log is in place, and the old log is nowhere; ";
    }
  } else if (run.exitCode == 0 && log == newLog) {
    out << "success without a backup; ";
  } else if (f.c.earlierBackup) {
    out << "the earlier backup is gone; ";
  }
  if (run.exitCode == 0 && log != newLog) out << "success, yet the log is old; ";
  return out.str();
}

class FaultWalk : public testing::TestWithParam<std::tuple<TWalkCase, const char*>> {};

TEST_P(FaultWalk, EveryCallOfOneKind) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace";
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's own calls would be failed";
  const auto& [c, kind] = GetParam();
  TFixture f(c);
  f.Reset();
  ASSERT_EQ(f.Run().exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  ASSERT_NE(newLog, kLog);
  const int calls = CountCalls(f, kind);
  if (calls == 0) GTEST_SKIP() << "no " << kind << " in a run";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  int failures = 0;
  for (int n = 1; n <= calls; ++n) {
    std::vector<std::string> hows = {"error=EIO:when=" + std::to_string(n),
                                     "error=EIO:when=" + std::to_string(n) + "+",
                                     "signal=SIGKILL:when=" + std::to_string(n)};
    if (std::string(kind) == "fsync") {
      // The slow steps: Ctrl-C, SIGTERM and SIGHUP there too.
      for (const char* sig : {"SIGINT", "SIGTERM", "SIGHUP"}) {
        hows.push_back(std::string("signal=") + sig + ":when=" + std::to_string(n));
      }
    }
    for (const std::string& how : hows) {
      SCOPED_TRACE(std::string(kind) + ":" + how);
      f.Reset();
      struct stat before;
      ASSERT_EQ(stat(f.log.c_str(), &before), 0);
      const auto run = f.Run({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + kind,
                              "-e", std::string("inject=") + kind + ":" + how});
      std::string left;
      for (const auto& name : f.Names()) left += " " + name;
      const std::string broken = Violations(f, run, newLog, before);
      EXPECT_EQ(broken, "") << run.err << "\nleft:" << left;
      const std::string after = AfterACleanRun(f, newLog);
      EXPECT_EQ(after, "") << "after " << run.err;
      if (!broken.empty() || !after.empty()) ++failures;
      if (failures > 3) return;  // enough to see what goes wrong
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the walk is too slow";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FaultWalk, testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kKinds)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// --- what the next run does about what a run cut short left ---

// Each row leaves what a run cut short at one step would, then runs
// norvane-cli once: what it says, and what stands after.
struct TLeftCase {
  const char* name;
  std::function<void(TFixture&)> leave;
  std::string said;  // on standard error, "%D" the folder
  std::string bak;   // the backup after the run
};

void PrintTo(const TLeftCase& c, std::ostream* os) { *os << c.name; }

class NextRun : public testing::TestWithParam<TLeftCase> {};

TEST_P(NextRun, FinishesOrUndoesWhatARunCutShortLeft) {
  const TLeftCase& c = GetParam();
  static const TWalkCase byRename{"ByRename", TPath::ByRename, true};
  TFixture f(byRename);
  ASSERT_EQ(f.Run().exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  f.Reset();
  c.leave(f);
  const auto run = f.Run();
  std::string said = c.said;
  for (auto at = said.find("%D"); at != std::string::npos; at = said.find("%D")) said.replace(at, 2, f.dir.Path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(f.log), newLog);
  EXPECT_EQ(ReadFile(f.bak), c.bak);
  struct stat b;
  ASSERT_EQ(stat(f.bak.c_str(), &b), 0);
  EXPECT_EQ(b.st_nlink, 1u);
  EXPECT_EQ(f.Names(), f.KnownNames());
}

INSTANTIATE_TEST_SUITE_P(
    Files, NextRun,
    testing::Values(
        // Killed once the old log was linked for the backup: the log's
        // second name goes, and this run makes the backup.
        TLeftCase{"SecondNameOfTheLog",
                  [](TFixture& f) { ASSERT_EQ(link(f.log.c_str(), (f.bak + ".norvane-backup-AbCd1234").c_str()), 0); },
                  "norvane-cli: %D/log.adi: an earlier run was cut short before the log was written: removed "
                  "%D/log.bak.norvane-backup-AbCd1234, a second name of the log",
                  kLog},
        // Killed once the new log had its name: the waiting backup takes
        // its name; the log is already new, nothing more is written.
        TLeftCase{"BackupWaitingWhileTheLogIsNew",
                  [](TFixture& f) {
                    WriteFile(f.bak + ".norvane-backup-AbCd1234", kLog);
                    ASSERT_EQ(f.Run().exitCode, 0);  // the log new, the backup at its name
                    WriteFile(f.bak, kEarlier);      // as it stood before that run
                    WriteFile(f.bak + ".norvane-backup-AbCd1234", kLog);
                  },
                  "norvane-cli: %D/log.adi: an earlier run was cut short after the log was written: its backup "
                  "%D/log.bak.norvane-backup-AbCd1234 was put in place",
                  kLog},
        TLeftCase{"NewFileNeverPutInPlace",
                  [](TFixture& f) { WriteFile(f.dir / ".norvane-new-AbCd1234", "new content"); },
                  "norvane-cli: %D/log.adi: an earlier run was cut short: removed %D/.norvane-new-AbCd1234, a new "
                  "file it had not put in place",
                  kLog},
        // After a run and its note, an undo killed in the middle of its
        // exchange in steps: the new log waits for the backup's name, the
        // old one is at the log's. It is the undo's exchange this run
        // finishes, and says so; then it stamps the old log.
        TLeftCase{"AnUndosExchangeHalfWay",
                  [](TFixture& f) {
                    ASSERT_EQ(f.Run().exitCode, 0);
                    ASSERT_EQ(link(f.log.c_str(), (f.bak + ".norvane-backup-AbCd1234").c_str()), 0);
                    ASSERT_EQ(rename(f.bak.c_str(), f.log.c_str()), 0);
                  },
                  "norvane-cli: %D/log.adi: an earlier undo was cut short in the middle of its exchange: "
                  "%D/log.bak.norvane-backup-AbCd1234 took the backup's name, the exchange is finished",
                  kLog},
        // After a run and its note, the log's second name as a run's or an
        // undo's first step leaves it: which one cannot be told.
        TLeftCase{"SecondNameOfTheNotedLog",
                  [](TFixture& f) {
                    ASSERT_EQ(f.Run().exitCode, 0);
                    ASSERT_EQ(link(f.log.c_str(), (f.bak + ".norvane-backup-AbCd1234").c_str()), 0);
                  },
                  "norvane-cli: %D/log.adi: an earlier run or undo was cut short before it changed the log: removed "
                  "%D/log.bak.norvane-backup-AbCd1234, a second name of the log",
                  kLog},
        // The two files of the note exchanged, not noted, and a new file
        // beside them: the note an undo was writing, or a later run's.
        TLeftCase{"NewFileBesideAnUnnotedExchange",
                  [](TFixture& f) {
                    ASSERT_EQ(f.Run().exitCode, 0);
                    const std::string aside = f.dir / "aside";
                    ASSERT_EQ(rename(f.log.c_str(), aside.c_str()), 0);
                    ASSERT_EQ(rename(f.bak.c_str(), f.log.c_str()), 0);
                    ASSERT_EQ(rename(aside.c_str(), f.bak.c_str()), 0);
                    WriteFile(f.dir / ".norvane-new-AbCd1234", "new content");
                  },
                  "norvane-cli: %D/log.adi: an earlier run or undo was cut short: removed %D/.norvane-new-AbCd1234, "
                  "a new file it had not put in place",
                  kLog}),
    [](const auto& info) { return std::string(info.param.name); });

// A backup written over its name in place (its folder takes no new file)
// whose run was cut short: its copy waits in the private folder, named
// after the backup's inode and path and recording the path. The next run
// writes it over the backup where its record names the backup, and leaves
// it alone where its record names another file, or where it has none on a
// file system that keeps records (a run's copy always has its record
// there). A run that writes the backup again with such a file at the
// copy's name neither removes nor overwrites that file: its own copy
// waits under a name of its own, and the run succeeds.
TEST(NextRun, FinishesTheBackupsCopyOnlyWhereItsRecordNamesTheBackup) {
  static const TWalkCase closed{"ClosedFolder", TPath::ClosedFolder, true};
  enum class TRecord { None, TheBackup, AnotherFile };
  struct TCase {
    const char* name;
    TRecord record;
    bool runWrites;  // the log is the old one: the run writes the log and the backup
    const char* added = "";  // after the copy's name: the name it takes where another file stands at its own
  };
  for (const TCase& c : {TCase{"NoRecord", TRecord::None, false},
                         TCase{"RecordNamesTheBackup", TRecord::TheBackup, false},
                         TCase{"RecordNamesAnotherFile", TRecord::AnotherFile, false},
                         TCase{"RecordNamesAnotherFileAndTheRunWrites", TRecord::AnotherFile, true},
                         TCase{"NoRecordAndTheRunWrites", TRecord::None, true},
                         TCase{"UnderTheNameItTookBesideAnother", TRecord::TheBackup, false, "-AbCd1234"}}) {
    SCOPED_TRACE(c.name);
    TFixture f(closed);
    ASSERT_EQ(f.Run().exitCode, 0);
    const std::string newLog = ReadFile(f.log);
    f.Reset();
    if (!c.runWrites) WriteFile(f.log, newLog);  // the log done: the run writes nothing of its own
    const std::string folder = f.cache + "/norvane";
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0700);
    testutil::GiveToUnprivileged(folder);
    const std::string copy = folder + "/" + norvane::StagedBackupName(f.bak) + c.added;
    ASSERT_NE(copy, folder + "/");
    WriteFile(copy, kLog);
    testutil::GiveToUnprivileged(copy);
    const bool keepsRecords = setxattr(copy.c_str(), "user.norvane-probe", "1", 1, 0) == 0;
    removexattr(copy.c_str(), "user.norvane-probe");
    if (c.record != TRecord::None) {
      if (!keepsRecords) GTEST_SKIP() << "no user extended attributes on this file system";
      const std::string recorded = std::filesystem::canonical(c.record == TRecord::AnotherFile ? f.log : f.bak).string();
      ASSERT_EQ(setxattr(copy.c_str(), "user.norvane.log", recorded.data(), recorded.size(), 0), 0);
    }
    char before[4096];
    const ssize_t recordBefore = getxattr(copy.c_str(), "user.norvane.log", before, sizeof before);
    const auto run = f.Run();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(f.log), newLog);
    const bool ours = c.record == TRecord::TheBackup || (c.record == TRecord::None && !keepsRecords);
    if (ours) {
      EXPECT_EQ(ReadFile(f.bak), kLog);
      EXPECT_FALSE(Exists(copy));
      EXPECT_NE(run.err.find(copy), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(ReadFile(f.bak), c.runWrites ? kLog : kEarlier);
      if (!Exists(copy)) {
        ADD_FAILURE() << "a file not of this backup's is gone";
        continue;
      }
      EXPECT_EQ(ReadFile(copy), kLog);
      char after[4096];
      const ssize_t recordAfter = getxattr(copy.c_str(), "user.norvane.log", after, sizeof after);
      EXPECT_EQ(recordAfter, recordBefore);
      if (recordAfter > 0) {
        EXPECT_EQ(std::string(after, recordAfter), std::string(before, recordBefore));
      }
      EXPECT_EQ(run.err.find(copy), std::string::npos) << "not named: " << run.err;
      // (No note of the run: the folder takes no new file.)
      EXPECT_EQ(f.Names(), (std::vector<std::string>{"cache/norvane/" + norvane::StagedBackupName(f.bak), "log.adi",
                                                     "log.bak"}));
    }
  }
}

// A log rewritten in place whose new content has no private folder to
// wait in (the cache folder a file; folders there anyone may write to):
// refused, nothing changed, the reason said of that folder, not of the log.
TEST(PrivateFolder, RefusedIsNamedWithItsReason) {
  static const TWalkCase inPlace{"InPlace", TPath::InPlace, true};
  struct TCase {
    const char* name;
    std::function<void(const TFixture&)> spoil;
    std::string folder;  // under the cache folder
    std::string reason;
  };
  const std::vector<TCase> cases = {
      {"CacheIsAFile",
       [](const TFixture& f) {
         std::filesystem::remove_all(f.cache);
         WriteFile(f.cache, "a file");
       },
       "/norvane", strerror(ENOTDIR)},
      {"OthersMayWrite",
       [](const TFixture& f) {
         for (const std::string& folder : {f.cache + "/norvane", f.cache + "/norvane-" + std::to_string(geteuid())}) {
           std::filesystem::create_directories(folder);
           chmod(folder.c_str(), 0777);
         }
       },
       "/norvane", "not a folder of this user's that no one else may write to"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFixture f(inPlace);
    c.spoil(f);
    const auto run = f.Run();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "norvane-cli: Cannot create file " + f.log + ": its new content cannot wait in the private folder " +
                           f.cache + c.folder + " (" + c.reason + ")\n");
    EXPECT_EQ(ReadFile(f.log), kLog);
    EXPECT_EQ(ReadFile(f.bak), kEarlier);
  }
}

// A new file in the private folder that never became a complete copy: the
// next run on its log removes it; a run on another log leaves it alone and
// says nothing of it (another run may be at work on it). Held by a run at
// work: refused where it records this log, else left to that run.
TEST(NextRun, RemovesANewFileInThePrivateFolderOnlyWhereItsRecordNamesTheLog) {
  static const TWalkCase byRename{"ByRename", TPath::ByRename, true};
  struct TCase {
    const char* name;
    bool recordsAnotherLog;
    bool recorded = true;
    bool held = false;
  };
  for (const TCase& c : {TCase{"RecordNamesTheLog", false}, TCase{"RecordNamesAnotherLog", true},
                         TCase{"HeldRecordingTheLog", false, true, true}, TCase{"HeldWithoutRecord", false, false, true}}) {
    SCOPED_TRACE(c.name);
    TFixture f(byRename);
    const std::string otherLog = f.dir / "other.adi";
    WriteFile(otherLog, kLog);
    const std::string folder = f.cache + "/norvane";
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0700);
    const std::string stray = folder + "/.norvane-new-AbCd1234";
    WriteFile(stray, "new content");
    const std::string recorded = std::filesystem::canonical(c.recordsAnotherLog ? otherLog : f.log).string();
    if (c.recorded && setxattr(stray.c_str(), "user.norvane.log", recorded.data(), recorded.size(), 0) != 0) {
      GTEST_SKIP() << "no user extended attributes on this file system";
    }
    const int holder = c.held ? open(stray.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.held) {
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    const auto run = f.Run();
    if (holder >= 0) close(holder);
    if (c.held && c.recorded) {
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_NE(run.err.find("another run is rewriting this log"), std::string::npos) << run.err;
      EXPECT_TRUE(Exists(stray));
      continue;
    }
    const bool left = c.recordsAnotherLog || c.held;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Exists(stray), left);
    EXPECT_EQ(run.err.find(stray) != std::string::npos, !left) << run.err;
  }
}

// Two backups waiting beside the backup's name that differ from the log
// (runs cut short one after another): which one holds the log as the last
// finished run read it cannot be told, so neither takes the name over the
// other; both stay, named, and the earlier backup too.
TEST(NextRun, LeavesTwoWaitingBackupsThatDifferAlone) {
  static const TWalkCase byRename{"ByRename", TPath::ByRename, true};
  TFixture f(byRename);
  ASSERT_EQ(f.Run().exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  f.Reset();
  WriteFile(f.log, newLog);  // the log done: the run writes nothing of its own
  const std::string first = f.bak + ".norvane-backup-AbCd1234", second = f.bak + ".norvane-backup-EfGh5678";
  WriteFile(first, kLog);
  WriteFile(second, "another old log\r\n");
  const auto run = f.Run();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const std::string& waiting : {first, second}) {
    EXPECT_NE(run.err.find("left " + waiting + ": it may hold an older log; left as it is"), std::string::npos)
        << run.err;
  }
  EXPECT_EQ(ReadFile(f.log), newLog);
  EXPECT_EQ(ReadFile(f.bak), kEarlier);
  EXPECT_EQ(ReadFile(first), kLog);
  EXPECT_EQ(ReadFile(second), "another old log\r\n");
}

// --- an undo killed at every step of its exchange ---

// An undo (--undo) after a run, killed at every system call of one kind:
// by the system's exchange at once, or in its steps (the system's exchange
// refused, as on a file system without it). After the kill the log's name
// holds one of the two logs whole, and each log stands under a name a run
// knows; a second --undo then leaves the log as the old one (or, where the
// killed undo had noted its exchange, brings the run back), the backup the
// other, and nothing else.
struct TUndoWalkCase {
  const char* name;
  bool inSteps;
};

class UndoKillWalk : public testing::TestWithParam<std::tuple<TUndoWalkCase, const char*>> {};

testutil::TProcessResult Undo(const TFixture& f, const std::vector<std::string>& before = {}) {
  std::vector<std::string> argv = before;
  for (const std::string& a : {std::string(NORVANE_CLI), std::string("--undo"), f.log}) argv.push_back(a);
  return testutil::RunProgram(argv, {"XDG_CACHE_HOME=" + f.cache, "TMPDIR=" + f.cache, "LANG=C", "LC_ALL=C"});
}

// The inode the note of the last run gives for the log.
ino_t NotedLog(const TFixture& f) {
  std::istringstream note(Exists(f.bak + ".undo") ? ReadFile(f.bak + ".undo") : "");
  std::string head, word;
  unsigned long long device = 0, index = 0;
  std::getline(note, head);
  note >> word >> device >> index;
  return word == "log" ? static_cast<ino_t>(index) : 0;
}

TEST_P(UndoKillWalk, LeavesBothLogsUnderNamesTheNextUndoFinishes) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace";
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's own calls would be killed";
  const auto& [c, kind] = GetParam();
  if (c.inSteps && std::string(kind) == "renameat2") GTEST_SKIP() << "the exchange's own call is refused there";
  static const TWalkCase byRename{"ByRename", TPath::ByRename, true};
  TFixture f(byRename);
  const auto prepare = [&] {
    f.Reset();
    ASSERT_EQ(f.Run().exitCode, 0);
  };
  prepare();
  const std::string newLog = ReadFile(f.log);
  // The first renameat2 of an undo is its exchange.
  std::vector<std::string> strace = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                     std::string("trace=") + kind + ",renameat2"};
  if (c.inSteps) {
    strace.insert(strace.end(), {"-e", "inject=renameat2:error=EINVAL:when=1"});
  }
  int calls = 0;
  {
    prepare();
    const std::string trace = f.dir / "trace";
    std::vector<std::string> counting = strace;
    counting[4] = trace;
    const auto result = Undo(f, counting);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(ReadFile(f.log), kLog);
    std::ifstream in(trace);
    const std::regex call("^(\\d+ +)?" + std::string(kind) + "\\(");
    for (std::string line; std::getline(in, line);) calls += std::regex_search(line, call) ? 1 : 0;
    std::filesystem::remove(trace);
  }
  if (calls == 0) GTEST_SKIP() << "no " << kind << " in an undo";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int n = 1; n <= calls; ++n) {
    SCOPED_TRACE(std::string(kind) + ":" + std::to_string(n));
    prepare();
    struct stat old;
    ASSERT_EQ(stat(f.bak.c_str(), &old), 0);
    std::vector<std::string> killing = strace;
    killing.insert(killing.end(), {"-e", std::string("inject=") + kind + ":signal=SIGKILL:when=" + std::to_string(n)});
    const auto killed = Undo(f, killing);
    // Both logs whole, each under a name a run knows.
    std::vector<std::string> holding;  // the names of the folder holding either log
    for (const std::string& name : f.Names()) {
      if (name == "log.adi" || name == "log.bak" || name.starts_with("log.bak.norvane-backup-")) {
        const std::string bytes = ReadFile(f.dir / name);
        EXPECT_TRUE(bytes == kLog || bytes == newLog) << name << " holds neither log";
        holding.push_back(bytes == kLog ? "old" : "new");
      } else if (name != "log.bak.undo" && !name.starts_with(".norvane-new-")) {  // (the note's new file)
        ADD_FAILURE() << "stray " << name;
      }
    }
    ASSERT_TRUE(Exists(f.log)) << killed.err;
    EXPECT_NE(std::find(holding.begin(), holding.end(), "old"), holding.end()) << "the old log is nowhere";
    EXPECT_NE(std::find(holding.begin(), holding.end(), "new"), holding.end()) << "the new log is nowhere";
    const bool noted = NotedLog(f) == old.st_ino;  // the killed undo noted its exchange
    const bool halfWay = !Exists(f.bak);              // the backup's file waiting for its name
    // The exchange made, not noted: the log is the old one already.
    const bool exchanged = !noted && !halfWay && ReadFile(f.log) == kLog;
    const auto again = Undo(f);
    // Never refused: nothing changed since but what the killed undo did.
    // Where its exchange was made, whole or halfway, the second undo only
    // finishes it and notes it, and says so.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    if (halfWay) {
      EXPECT_NE(again.err.find("an earlier undo was cut short in the middle of its exchange: " + f.dir.Path() +
                               "/log.bak.norvane-backup-"),
                std::string::npos)
          << again.err;
    }
    if (exchanged) {
      EXPECT_NE(again.err.find("an earlier undo was cut short after its exchange, before its note"), std::string::npos)
          << again.err;
    }
    std::string left;
    for (const auto& name : f.Names()) left += " " + name;
    EXPECT_EQ(ReadFile(f.log), noted ? newLog : kLog) << killed.err << again.err << "\nleft:" << left;
    EXPECT_EQ(ReadFile(f.bak), noted ? kLog : newLog) << again.err;
    struct stat l, b;
    ASSERT_EQ(stat(f.log.c_str(), &l), 0);
    ASSERT_EQ(stat(f.bak.c_str(), &b), 0);
    EXPECT_EQ(l.st_nlink, 1u);
    EXPECT_EQ(b.st_nlink, 1u);
    EXPECT_EQ(f.Names(), f.KnownNames()) << "left:" << left;
    // Noted as it now stands: one more undo brings the other log back.
    const auto third = Undo(f);
    EXPECT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(ReadFile(f.log), noted ? kLog : newLog) << third.err;
    if (HasFailure()) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the walk is too slow";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, UndoKillWalk,
                         testing::Combine(testing::Values(TUndoWalkCase{"AtOnce", false},
                                                          TUndoWalkCase{"InSteps", true}),
                                          testing::Values("openat", "link", "linkat", "rename", "renameat", "renameat2", "unlinkat",
                                                          "fsync", "flock", "write", "close")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param);
                         });

// --- what a failed step says ---

// A lock or a look the system fails (EIO at each flock, and at each stat of
// a file or a folder, in turn, by rename and in place) is told with the
// system's reason: never as another run at work, nor as the log changed.
TEST(FailedSteps, SayTheSystemsReason) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace";
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's own calls would be failed";
  for (const TWalkCase& c : {TWalkCase{"ByRename", TPath::ByRename, true}, TWalkCase{"InPlace", TPath::InPlace, true}}) {
    for (const std::string kind : {"flock", "newfstatat"}) {
      SCOPED_TRACE(std::string(c.name) + " " + kind);
      TFixture f(c);
      const int calls = CountCalls(f, kind);
      ASSERT_GT(calls, 0);
      for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        f.Reset();
        const auto run = f.Run({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + kind, "-e",
                                "inject=" + kind + ":error=EIO:when=" + std::to_string(n)});
        EXPECT_EQ(run.err.find("another run is rewriting this log"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("File changed"), std::string::npos) << run.err;
        if (run.exitCode != 0) {
          EXPECT_NE(run.err.find(strerror(EIO)), std::string::npos) << run.err;
        }
        if (HasFailure()) return;
      }
    }
  }
}

// The same for an undo after a run: a look, an open or a read of the log,
// the backup or the note that the system fails is told with its reason,
// never as a refusal (a file missing or changed, no note).
TEST(FailedSteps, OfAnUndoSayTheSystemsReason) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace";
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's own calls would be failed";
  static const TWalkCase byRename{"ByRename", TPath::ByRename, true};
  TFixture f(byRename);
  for (const std::string kind : {"newfstatat", "openat", "read", "flock"}) {
    SCOPED_TRACE(kind);
    f.Reset();
    ASSERT_EQ(f.Run().exitCode, 0);
    const std::string trace = f.dir / "trace";
    ASSERT_EQ(Undo(f, {"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e", "trace=" + kind}).exitCode, 0);
    std::ifstream in(trace);
    int calls = 0;
    const std::regex call("^(\\d+ +)?" + kind + "\\(");
    for (std::string line; std::getline(in, line);) calls += std::regex_search(line, call) ? 1 : 0;
    std::filesystem::remove(trace);
    ASSERT_GT(calls, 0);
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE(n);
      f.Reset();
      ASSERT_EQ(f.Run().exitCode, 0);
      const auto undo = Undo(f, {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + kind, "-e",
                                 "inject=" + kind + ":error=EIO:when=" + std::to_string(n)});
      if (undo.exitCode != 0) {
        EXPECT_EQ(undo.err.find("cannot undo"), std::string::npos) << undo.err;
        EXPECT_NE(undo.err.find(strerror(EIO)), std::string::npos) << undo.err;
      }
      if (HasFailure()) return;
    }
  }
}

// --- two runs on one log at once ---

class RunPairs : public testing::TestWithParam<TWalkCase> {};

TEST_P(RunPairs, EndWithOneResultAndNothingLost) {
  const TWalkCase& c = GetParam();
  TFixture f(c);
  ASSERT_EQ(f.Run().exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  // Pairs in which both runs gave way to each other: nothing may be lost
  // in them either, and there must be none.
  int noResult = 0;
  for (int pair = 0; pair < 50; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    f.Reset();
    const auto argv = f.Cli();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pids[2];
    int errs[2];
    for (int i = 0; i < 2; ++i) {
      int pipeFds[2];
      ASSERT_EQ(pipe(pipeFds), 0);
      pids[i] = fork();
      ASSERT_GE(pids[i], 0);
      if (pids[i] == 0) {
        dup2(pipeFds[1], 2);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        setenv("XDG_CACHE_HOME", f.cache.c_str(), 1);
        setenv("TMPDIR", f.cache.c_str(), 1);
        execv(args[0], args.data());
        _exit(127);
      }
      close(pipeFds[1]);
      errs[i] = pipeFds[0];
    }
    int succeeded = 0;
    std::string errors[2];
    for (int i = 0; i < 2; ++i) {
      std::string& err = errors[i];
      char buffer[512];
      for (ssize_t n; (n = read(errs[i], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
      close(errs[i]);
      int status = 0;
      waitpid(pids[i], &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 0) {
        ++succeeded;
        err.clear();  // a run done may still have notes to give
      }
    }
    std::vector<std::string> known = f.KnownNames();
    if (succeeded == 0) {
      // Each met the other as another program at the log's name: the log
      // and an earlier backup as they were, nothing else left.
      ++noResult;
      EXPECT_EQ(ReadFile(f.log), kLog) << errors[0] << errors[1];
      if (c.earlierBackup) {
        EXPECT_EQ(ReadFile(f.bak), kEarlier);
      }
      for (const auto& name : f.Names()) {
        EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << "stray " << name;
      }
      if (HasFailure()) return;
      continue;
    }
    for (const std::string& err : errors) {
      if (!err.empty()) {
        EXPECT_NE(err.find("another run is rewriting this log"), std::string::npos) << err;
      }
    }
    EXPECT_EQ(ReadFile(f.log), newLog);
    EXPECT_EQ(ReadFile(f.bak), kLog) << "the old log is not the backup";
    EXPECT_EQ(f.Names(), known);
    if (HasFailure()) return;
  }
  EXPECT_EQ(noResult, 0) << "pairs that ended with neither run done";
}

// The moment in which two in-place runs could give way to each other, made
// certain: the first is slow in its syncs; the second, started meanwhile,
// waits for it and is slow to come back to its lock (a loaded machine), so
// the first holds the log again to overwrite it while the second still has
// it open. The second gives way at once; the first writes.
TEST(RunPairs, ASecondRunSlowInItsWaitGivesWayToAnOverwriteInPlace) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace";
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's own calls would be slowed";
  static const TWalkCase inPlace{"InPlace", TPath::InPlace, true};
  TFixture f(inPlace);
  ASSERT_EQ(f.Run().exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  for (int pair = 0; pair < 5; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    f.Reset();
    std::vector<std::string> first = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                      "-e", "inject=fsync:delay_enter=100000"};
    std::vector<std::string> second = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=flock",
                                       "-e", "inject=flock:delay_enter=50000:when=2+"};
    auto slow = std::async(std::launch::async, [&] { return f.Run(first); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto waiting = f.Run(second);
    const auto written = slow.get();
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(waiting.exitCode, 1);
    EXPECT_NE(waiting.err.find("another run is rewriting this log"), std::string::npos) << waiting.err;
    EXPECT_EQ(ReadFile(f.log), newLog);
    EXPECT_EQ(ReadFile(f.bak), kLog);
    EXPECT_EQ(f.Names(), f.KnownNames());
    if (HasFailure()) return;
  }
}

// --- a second run arriving at each moment the first hands its hold on
// the log from one descriptor to another, made certain with delays ---

// A run started without waiting for it, and what it wrote to standard error.
struct TStarted {
  pid_t pid = -1;
  int err = -1;
};

TStarted Start(const TFixture& f, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 2);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    setenv("XDG_CACHE_HOME", f.cache.c_str(), 1);
    setenv("TMPDIR", f.cache.c_str(), 1);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  return {pid, pipeFds[0]};
}

testutil::TProcessResult Finish(TStarted& run) {
  testutil::TProcessResult result;
  char buffer[512];
  for (ssize_t n; (n = read(run.err, buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<std::size_t>(n));
  close(run.err);
  int status = 0;
  waitpid(run.pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Whether some process holds a flock on the file `inode` (/proc/locks).
bool FlockedAtAll(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string suffix = ":" + std::to_string(inode);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, advisory, access, pid, file;
    words >> number >> kind >> advisory >> access >> pid >> file;
    if (kind == "FLOCK" && file.ends_with(suffix)) return true;
  }
  return false;
}

// Whether `pid` or one of its descendants has the file at `path` open
// (for writing, where `writing`).
bool OpenBelow(pid_t pid, const std::string& path, bool writing) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ignored;
  for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ignored)) {
    if (std::filesystem::read_symlink(fd.path(), ignored) != path) continue;
    std::ifstream info(proc + "/fdinfo/" + fd.path().filename().string());
    std::string word;
    unsigned flags = 0;
    while (info >> word && word != "flags:") {}
    info >> std::oct >> flags;
    if (!writing || (flags & O_ACCMODE) != O_RDONLY) return true;
  }
  std::ifstream children(proc + "/task/" + std::to_string(pid) + "/children");
  for (pid_t child; children >> child;) {
    if (OpenBelow(child, path, writing)) return true;
  }
  return false;
}

// Waits, a bounded while, for `ready`.
bool WaitFor(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct THandOverCase {
  const char* name;
  bool backup;
  // How the first run is slowed (strace's options, on calls about the log;
  // its first hold kept a while, so that it is seen; one injection a call).
  std::vector<std::string> slow;
  // When the second starts: the first has let go of its reader and not yet
  // opened the log for writing; has it open for writing, not yet held; has
  // put the backup in place and is writing the undo's note; has opened the
  // log and not yet held it (the second then runs to its end first).
  enum TWhen { ReaderClosed, WriterOpen, BackupPlaced, Opened } when;
  TPath path = TPath::InPlace;
  // How the second run is slowed, on calls about the log.
  std::vector<std::string> secondSlow = {};
};

class RunHandOver : public testing::TestWithParam<THandOverCase> {};

// The first run's hold on the log passes from the descriptor it read by to
// the one it overwrites by, and ends with the run. A second run arriving at
// any moment of it refuses with "another run is rewriting this log",
// touching nothing of the first's; the first writes. A first run slow to
// take its hold lets a second one that came meanwhile write, and then
// reads the log again (finding nothing to change) or gives way.
TEST_P(RunHandOver, ASecondRunArrivingThenGivesWay) {
  if (!HaveStrace()) GTEST_SKIP() << "no strace";
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's own calls would be slowed";
  if (!Exists("/proc/self/task/" + std::to_string(getpid()) + "/children")) GTEST_SKIP() << "no /proc children";
  const THandOverCase& c = GetParam();
  static const TWalkCase inPlace{"InPlace", TPath::InPlace, true};
  static const TWalkCase byRename{"ByRename", TPath::ByRename, true};
  TFixture f(c.path == TPath::InPlace ? inPlace : byRename);
  std::vector<std::string> cli = f.Cli();
  if (!c.backup) cli.insert(cli.end() - 1, "--no-backup");
  std::vector<std::string> first = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null"};
  if (c.when != THandOverCase::BackupPlaced) first.insert(first.end(), {"-P", f.log});  // calls on the log only
  first.insert(first.end(), c.slow.begin(), c.slow.end());
  first.insert(first.end(), cli.begin(), cli.end());
  ASSERT_EQ(testutil::RunProgram(cli, {"XDG_CACHE_HOME=" + f.cache, "TMPDIR=" + f.cache}).exitCode, 0);
  const std::string newLog = ReadFile(f.log);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    f.Reset();
    struct stat st;
    ASSERT_EQ(stat(f.log.c_str(), &st), 0);
    TStarted slow = Start(f, first);
    ASSERT_GT(slow.pid, 0);
    bool ready = false;
    switch (c.when) {
      case THandOverCase::ReaderClosed:
      case THandOverCase::WriterOpen:
        ready = WaitFor([&] { return FlockedAtAll(st.st_ino); }) && WaitFor([&] { return !FlockedAtAll(st.st_ino); });
        if (c.when == THandOverCase::WriterOpen) {
          ready = ready && WaitFor([&] { return OpenBelow(slow.pid, f.log, true); });
        }
        break;
      case THandOverCase::BackupPlaced:
        ready = WaitFor([&] {
          struct stat b;
          return stat(f.bak.c_str(), &b) == 0 && static_cast<std::size_t>(b.st_size) == kLog.size();
        });
        break;
      case THandOverCase::Opened:
        ready = WaitFor([&] { return OpenBelow(slow.pid, f.log, false); });
        break;
    }
    std::vector<std::string> secondArgv;
    if (!c.secondSlow.empty()) {
      secondArgv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", f.log};
      secondArgv.insert(secondArgv.end(), c.secondSlow.begin(), c.secondSlow.end());
    }
    secondArgv.insert(secondArgv.end(), cli.begin(), cli.end());
    TStarted second = Start(f, secondArgv);
    auto waiting = Finish(second);
    auto written = Finish(slow);
    if (c.when == THandOverCase::Opened) std::swap(waiting, written);
    ASSERT_TRUE(ready) << "the first run never came there: " << written.err << waiting.err;
    if (c.when == THandOverCase::Opened && waiting.exitCode == 0) {
      // Read again once held: the second's log, nothing left to change.
      EXPECT_NE(waiting.err.find("nothing to change"), std::string::npos) << waiting.err;
      waiting.exitCode = 1;
      waiting.err = "another run is rewriting this log";
    }
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(waiting.exitCode, 1) << waiting.err << "\nthe first: " << written.err;
    EXPECT_NE(waiting.err.find("another run is rewriting this log"), std::string::npos) << waiting.err;
    EXPECT_EQ(ReadFile(f.log), newLog);
    EXPECT_EQ(ReadFile(f.bak), c.backup ? kLog : kEarlier);
    std::vector<std::string> known = f.KnownNames();
    if (!c.backup) known.erase(std::find(known.begin(), known.end(), "log.bak.undo"));
    std::sort(known.begin(), known.end());
    EXPECT_EQ(f.Names(), known);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunHandOver,
    testing::Values(
        // The reader closed, its hold gone, and the log not yet open for writing.
        THandOverCase{"BetweenReaderAndWriter", true, {"-e", "trace=close,flock", "-e", "inject=flock:delay_exit=300000:when=1", "-e", "inject=close:delay_exit=500000:when=1"},
                      THandOverCase::ReaderClosed},
        THandOverCase{"BetweenReaderAndWriterWithoutBackup", false,
                      {"-e", "trace=close,flock", "-e", "inject=flock:delay_exit=300000:when=1", "-e", "inject=close:delay_exit=500000:when=1"}, THandOverCase::ReaderClosed},
        // Open for writing, its hold not yet taken (a loaded machine).
        THandOverCase{"WriterNotYetHeld", true, {"-e", "trace=flock", "-e", "inject=flock:delay_enter=700000:delay_exit=300000"},
                      THandOverCase::WriterOpen},
        THandOverCase{"WriterNotYetHeldWithoutBackup", false,
                      {"-e", "trace=flock", "-e", "inject=flock:delay_enter=700000:delay_exit=300000"}, THandOverCase::WriterOpen},
        // The second, having seen the hold, slow to let the log go (a
        // loaded machine): the first waits for it as long as for a run.
        THandOverCase{"WriterNotYetHeldTheSecondSlowToLetGo", true,
                      {"-e", "trace=flock", "-e", "inject=flock:delay_enter=700000:delay_exit=300000"}, THandOverCase::WriterOpen,
                      TPath::InPlace, {"-e", "trace=close", "-e", "inject=close:delay_enter=1000000"}},
        // The log overwritten and closed, the backup in place, the undo's
        // note still to take its name (the run's last rename).
        THandOverCase{"AfterTheOverwrite", true, {"-e", "trace=renameat", "-e", "inject=renameat:delay_enter=700000"},
                      THandOverCase::BackupPlaced},
        // Slow between its open and its hold: the second run is done first.
        THandOverCase{"OpenedNotYetHeld", true, {"-e", "trace=flock", "-e", "inject=flock:delay_enter=700000:when=1"},
                      THandOverCase::Opened},
        THandOverCase{"OpenedNotYetHeldByRename", true, {"-e", "trace=flock", "-e", "inject=flock:delay_enter=700000:when=1"},
                      THandOverCase::Opened, TPath::ByRename}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Files, RunPairs,
                         testing::Values(TWalkCase{"ByRename", TPath::ByRename, true},
                                         TWalkCase{"InPlace", TPath::InPlace, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
