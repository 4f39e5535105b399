/*
 * Runs the stamping of TX_PWR on real files and checks the log, its backup, the folder listing and
 * the calls made to the owner. The order pinned here is: write the backup, show the count, put the
 * new log in place, open it. RunOnce turns a thrown TFileError into text, and the fake owner's
 * message hook lets a test inspect or disturb the disk between backup and rewrite. One random test
 * compares the run with the in-memory line list.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "applyrun.h"
#include "errors.h"
#include "testutil.h"

using norvane::ApplyToFile;
using norvane::TPowerValues;
using testutil::Exists;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

const TPowerValues kValues{"5", "10", "7", false};

// LF breaks and no break after the last line.
const std::string kLog =
    "Contest log <ADIF_VER:5>3.1.0\n"
    "<EOH>\n"
    "<CALL:4>DL1X <MODE:2>CW <EOR>\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:3>100 <EOR>\n"
    "<CALL:4>DL3X <MODE:3>FT8 <EOR>";
// What the backup holds: kLog with each LF turned into CR LF and a break added after the last
// line, 4 + 2 = 6 bytes more.
const std::string kLoaded =
    "Contest log <ADIF_VER:5>3.1.0\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1X <MODE:2>CW <EOR>\r\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:3>100 <EOR>\r\n"
    "<CALL:4>DL3X <MODE:3>FT8 <EOR>\r\n";
// 23 bytes longer than kLoaded: DL1X and DL3X each gain 12 bytes and DL2X loses one digit. The
// full-disk tests take their limits from these sizes, so that gap must stay above 5.
const std::string kStamped =
    "Contest log <ADIF_VER:5>3.1.0\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n"
    "<CALL:4>DL3X <MODE:3>FT8 <TX_PWR:1>7 <EOR>\r\n";
const std::string kMessage3 = "message Всего обработано 3 записей. | Norvane";

class TFakeOwner : public norvane::IApplyOwner {
 public:
  std::vector<std::string> events;
  // Called inside ShowMessage once the event is stored. The run waits for it to return, so what it
  // does to the files happens before the rewrite.
  std::function<void()> onMessage;

  std::string Caption() const override { return "Norvane"; }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    events.push_back("message " + text + " | " + caption);
    if (onMessage) onMessage();
  }
  void OpenDocument(const std::string& path) override { events.push_back("open " + path); }
};

// The error text of a run, or "" when it went through.
std::string RunOnce(const std::string& path, TFakeOwner& owner, bool backup = true, bool openAfter = false,
                const TPowerValues& values = kValues) {
  // Only TFileError becomes text; another exception leaves this function and fails the test. An
  // empty result does not prove a rewrite: a log without a header end gives one too.
  try {
    ApplyToFile(path, values, backup, openAfter, owner);
    return "";
  } catch (const norvane::TFileError& e) {
    return e.what();
  }
}

// A run under the unprivileged user: what it showed, then its error text.
std::string RunUnprivileged(const std::string& path, bool backup = true) {
  return testutil::RunUnprivileged([&] {
    // The owner lives inside the callback, so its events go out in the returned string, one to a
    // line. A successful run ends in "error: " with nothing after it.
    TFakeOwner owner;
    std::string error = RunOnce(path, owner, backup, true);
    std::string shown;
    for (const auto& e : owner.events) shown += e + "\n";
    return shown + "error: " + error;
  });
}

#ifndef _WIN32
// Makes writing past `bytes` fail as on a full disk, for as long as it lives.
class TFileSizeLimit {
 public:
  // The limit applies to each file by itself, so a short backup can succeed where a longer log
  // fails. It holds for the whole process, hence the narrow blocks around its users.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default SIGXFSZ would end the process at the first write past the limit; ignored, it lets
    // the write fail with an error.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Only the soft limit goes down, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};
#endif

class ApplyRun : public testing::Test {
 protected:
  void SetUp() override { WriteFile(log, kLog); }

  // Declared before log and bak because their initialisers use it, and members are initialised in
  // declaration order.
  testutil::TTempDir dir;
  std::string log = dir / "log.adi";
  std::string bak = dir / "log.bak";
  TFakeOwner owner;
};

TEST_F(ApplyRun, StampsBacksUpShowsTheCountBeforeTheRewriteThenOpens) {
  owner.onMessage = [&] {
    EXPECT_EQ(ReadFile(log), kLog) << "the log was replaced before the count was shown";
    EXPECT_EQ(ReadFile(bak), kLoaded);
  };
  EXPECT_EQ(RunOnce(log, owner, true, true), "");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), kLoaded);
  EXPECT_EQ(owner.events, (std::vector<std::string>{kMessage3, "open " + log}));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

TEST_F(ApplyRun, HeaderWithoutRecordsShowsZeroAndStillRewrites) {
  WriteFile(log, "Log\n<EOH>\n");
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_EQ(ReadFile(log), "Log\r\n<EOH>\r\n");
  EXPECT_EQ(owner.events, std::vector<std::string>{"message Всего обработано 0 записей. | Norvane"});
}

TEST_F(ApplyRun, WithoutHeaderEndNothingIsRewrittenShownOrOpened) {
  const std::string noHeader = "<CALL:4>DL1X <MODE:2>CW <EOR>\n";
  WriteFile(log, noHeader);
  // No error is raised here, so the empty event list and the unchanged LF tell this run from a
  // successful one.
  EXPECT_EQ(RunOnce(log, owner, true, true), "");
  EXPECT_EQ(ReadFile(log), noHeader);
  EXPECT_EQ(ReadFile(bak), "<CALL:4>DL1X <MODE:2>CW <EOR>\r\n");  // the backup was already written
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

TEST_F(ApplyRun, BackupOffLeavesTheBakFileAlone) {
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_FALSE(Exists(bak));
  WriteFile(bak, "older backup");
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_EQ(ReadFile(bak), "older backup");
  EXPECT_EQ(ReadFile(log), kStamped);
}

TEST_F(ApplyRun, SecondRunBacksUpTheFirstRunsLines) {
  ASSERT_EQ(RunOnce(log, owner), "");
  ASSERT_EQ(RunOnce(log, owner), "");
  // The backup follows the latest run, so the unstamped lines are gone from it by now. The log
  // stays the same because 5, 10 and 7 are replaced by themselves.
  EXPECT_EQ(ReadFile(bak), kStamped);
  EXPECT_EQ(ReadFile(log), kStamped);
}

TEST_F(ApplyRun, LogNamedBakIsBackedUpOverItselfThenStamped) {
  const std::string named = dir / "old.bak";
  WriteFile(named, kLog);
  // The extension is already .bak, so log and backup share one path. The backup puts kLoaded
  // there, then the rewrite puts kStamped over it, and no unstamped copy remains.
  EXPECT_EQ(RunOnce(named, owner), "");
  EXPECT_EQ(ReadFile(named), kStamped);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "old.bak"}));
}

// Only the last dot of the last path component counts: field.day.adi loses just .adi, and the dots
// in 2026.logs and v1.2 are passed over. Without a dot the extension is appended; a trailing dot
// is replaced.
TEST(BackupPath, ReplacesTheFileNamesExtension) {
  using norvane::ReplaceExtension;
  EXPECT_EQ(ReplaceExtension("log.adi", ".bak"), "log.bak");
  EXPECT_EQ(ReplaceExtension("/home/op/2026.logs/field.day.adi", ".bak"), "/home/op/2026.logs/field.day.bak");
  EXPECT_EQ(ReplaceExtension("/home/op/v1.2/log", ".bak"), "/home/op/v1.2/log.bak");
  EXPECT_EQ(ReplaceExtension("log.", ".bak"), "log.bak");
  EXPECT_EQ(ReplaceExtension("./log", ".ini"), "./log.ini");
  EXPECT_EQ(ReplaceExtension("/opt/norvane/bin/norvane", ".ini"), "/opt/norvane/bin/norvane.ini");
}

// --- failures: the log is never touched ---

TEST_F(ApplyRun, LogThatCannotBeOpened) {
  // A missing path, a folder and a device. Reading /dev/zero to its end would never finish, so it
  // has to be refused up front.
  for (const std::string& path : {dir / "missing.adi", dir.Path(), std::string("/dev/zero")}) {
    TFakeOwner o;
    EXPECT_EQ(RunOnce(path, o), "Cannot open file " + path);
    EXPECT_TRUE(o.events.empty());
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

TEST_F(ApplyRun, BackupThatCannotBeCreated) {
  ASSERT_TRUE(std::filesystem::create_directory(bak));
  EXPECT_EQ(RunOnce(log, owner), "Cannot create file " + bak);
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

TEST_F(ApplyRun, ReadOnlyBackupIsNotReplaced) {
  WriteFile(bak, "read-only backup");
  // A rename over a file needs write permission on its folder only, so it could replace a
  // read-only backup. The folder is handed to the unprivileged user to leave that route open, and
  // the run must still refuse. Root would bypass the mode bits.
  chmod(bak.c_str(), 0444);
  testutil::GiveToUnprivileged(dir.Path());
  testutil::GiveToUnprivileged(log);
  testutil::GiveToUnprivileged(bak);
  EXPECT_EQ(RunUnprivileged(log), "error: Cannot create file " + bak);
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), "read-only backup");
}

TEST_F(ApplyRun, ReadOnlyLogIsReportedAfterTheCountAndStaysUntouched) {
  // A read-only log can still be read, so the backup and the count come before the error. No open
  // event follows, although RunUnprivileged asks for it.
  chmod(log.c_str(), 0444);
  testutil::GiveToUnprivileged(dir.Path());
  testutil::GiveToUnprivileged(log);
  EXPECT_EQ(RunUnprivileged(log), kMessage3 + "\nerror: Cannot create file " + log);
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), kLoaded);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

TEST_F(ApplyRun, FolderWithoutRoomForNewFilesFallsBackToWritingInPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder cannot be closed to new files by its attributes on Windows";
#else
  // Mode 0555 on the folder forbids new names, while 0666 lets the other user write into both
  // files. Overwriting the existing files is the only way left to succeed.
  WriteFile(bak, "older backup");
  chmod(log.c_str(), 0666);
  chmod(bak.c_str(), 0666);
  chmod(dir.Path().c_str(), 0555);
  EXPECT_EQ(RunUnprivileged(log), kMessage3 + "\nopen " + log + "\nerror: ");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), kLoaded);

  // Without a backup file to write over, the backup cannot be made there.
  chmod(dir.Path().c_str(), 0755);
  // Removing a name takes write permission on the folder, so it is opened for this step and closed
  // again before the run.
  unlink(bak.c_str());
  WriteFile(log, kLog);
  chmod(log.c_str(), 0666);
  chmod(dir.Path().c_str(), 0555);
  EXPECT_EQ(RunUnprivileged(log), "error: Cannot create file " + bak);
  EXPECT_EQ(ReadFile(log), kLog);
#endif
}

TEST_F(ApplyRun, FullDiskDuringTheRewriteLeavesTheLogAndNoStrayFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows: the FullDrive tests fill a real drive";
#else
  {
    TFileSizeLimit full(kLoaded.size() + 5);  // room for the backup, not for the stamped log
    // The limit admits kLoaded and stops the new log 18 bytes before its end. The error surfaces
    // only after the count, as the events below show.
    EXPECT_EQ(RunOnce(log, owner), "Stream write error");
  }
  EXPECT_EQ(owner.events, std::vector<std::string>{kMessage3});
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), kLoaded);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
#endif
}

TEST_F(ApplyRun, FullDiskDuringTheBackupStopsTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows: the FullDrive tests fill a real drive";
#else
  WriteFile(bak, "older backup");
  {
    // Five bytes too few for the backup itself, so the run ends before the count. The older backup
    // must not be emptied before the new one is complete.
    TFileSizeLimit full(kLoaded.size() - 5);
    EXPECT_EQ(RunOnce(log, owner), "Stream write error");
  }
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), "older backup");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
#endif
}

TEST_F(ApplyRun, FullDiskInPlaceLeavesTheLog) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows: the FullDrive tests fill a real drive";
#else
  const std::string other = dir / "other-name.adi";
  ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
  {
    // The second name makes the run write into the existing file instead of renaming over it. The
    // lack of room, 5 bytes here, must therefore not cost the log its old bytes.
    TFileSizeLimit full(kStamped.size() - 5);
    EXPECT_EQ(RunOnce(log, owner, false), "Stream write error");
  }
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "other-name.adi"}));
#endif
}

TEST_F(ApplyRun, KilledBeforeTheRewriteLeavesTheLogAndNoStrayFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows";
#else
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    owner.onMessage = [] { raise(SIGKILL); };  // the new log is complete but not in place yet
    RunOnce(log, owner);
    // Reached only if the message never came; the plain exit then fails the WIFSIGNALED check.
    // _exit also skips the destructors of objects the parent still uses.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), kLoaded);
  // SIGKILL lets no cleanup code run, so this listing shows that the pending new log had no name
  // in the folder.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
#endif
}

// --- the log changed while the count message was up ---

// The new log goes in place only over the file that was read, as it was
// read. Otherwise the run fails after the count, the log stays as it now
// stands and the backup holds the lines as read.
TEST_F(ApplyRun, LogChangedBeforeTheRewriteIsLeftAsItNowStands) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX links, renames over a file and times; Windows: LogWrittenToDuringTheCountIsLeftAsItNowStands";
#else
  const std::string qso = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";
  const std::string other = dir / "other.adi";
  std::string sameSize = kLog;
  sameSize[0] = 'c';
  struct {
    const char* what;
    std::function<void()> change;
    std::optional<std::string> now;  // the log after the change; nothing when deleted
    bool hardLinked = false;        // rewritten in place instead of by rename
  } cases[] = {
      {"a QSO appended", [&] { WriteFile(log, kLog + qso); }, kLog + qso},
      {"replaced by another file", [&] {
         WriteFile(other, kLog);
         rename(other.c_str(), log.c_str());
       }, kLog},
      {"deleted", [&] { unlink(log.c_str()); }, std::nullopt},
      {"rewritten to the same size", [&] {
         WriteFile(log, sameSize);
         // Explicit times make the change visible even if both writes fall within one tick of the
         // file system's clock, as the size is equal.
         const timespec times[2] = {{946684800, 0}, {946684800, 0}};
         utimensat(AT_FDCWD, log.c_str(), times, 0);
       }, sameSize},
      {"hard-linked log with a QSO appended", [&] { WriteFile(log, kLog + qso); }, kLog + qso, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts back the starting state for each case. other.adi must be gone before link, which fails
    // on an existing name.
    WriteFile(log, kLog);
    unlink(bak.c_str());
    unlink(other.c_str());
    if (c.hardLinked) {
      ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
    }
    TFakeOwner o;
    o.onMessage = c.change;
    EXPECT_EQ(RunOnce(log, o), "File changed while it was being processed: " + log);
    EXPECT_EQ(o.events, std::vector<std::string>{kMessage3});
    if (c.now) {
      EXPECT_EQ(ReadFile(log), *c.now);
    } else {
      EXPECT_FALSE(Exists(log));
    }
    EXPECT_EQ(ReadFile(bak), kLoaded);
    std::vector<std::string> names{"log.adi", "log.bak"};
    if (!c.now) names = {"log.bak"};
    if (c.hardLinked) names.push_back("other.adi");
    EXPECT_EQ(dir.List(), names);
  }
#endif
}

// The backup of a log named .bak goes over the log itself; that is no change.
TEST_F(ApplyRun, LogNamedBakChangedBeforeTheRewriteIsLeftAsItNowStands) {
  const std::string named = dir / "old.bak";
  WriteFile(named, kLog);
  // By now the backup has turned the file from kLog into kLoaded. The run must accept that as its
  // own doing and still notice the record added here.
  owner.onMessage = [&] { WriteFile(named, kLoaded + "<CALL:4>DL4X <EOR>\r\n"); };
  EXPECT_EQ(RunOnce(named, owner), "File changed while it was being processed: " + named);
  EXPECT_EQ(ReadFile(named), kLoaded + "<CALL:4>DL4X <EOR>\r\n");
}

// --- what the rewrite keeps ---

TEST_F(ApplyRun, HardLinkedLogIsRewrittenForAllItsNames) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX hard links (link, inode numbers)";
#else
  const std::string other = dir / "other-name.adi";
  ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
  struct stat before;
  stat(log.c_str(), &before);
  EXPECT_EQ(RunOnce(log, owner), "");
  struct stat after;
  stat(log.c_str(), &after);
  // A rename would have given log.adi a new inode and left the other name with the old lines.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ReadFile(other), kStamped);
  EXPECT_EQ(ReadFile(bak), kLoaded);
#endif
}

TEST_F(ApplyRun, LogReachedThroughALinkIsWrittenAtItsTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links are not followed on Windows: the name given is the name replaced";
#else
  testutil::TTempDir elsewhere;
  const std::string target = elsewhere / "real.adi";
  WriteFile(target, kLog);
  const std::string linkPath = dir / "link.adi";
  ASSERT_EQ(symlink(target.c_str(), linkPath.c_str()), 0);
  // The backup is named after the link and lies beside it, as link.bak, while the stamped lines go
  // to the target and the link stays a link.
  EXPECT_EQ(RunOnce(linkPath, owner), "");
  struct stat st;
  ASSERT_EQ(lstat(linkPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), kStamped);
  EXPECT_EQ(ReadFile(dir / "link.bak"), kLoaded);
  EXPECT_EQ(elsewhere.List(), std::vector<std::string>{"real.adi"});
#endif
}

TEST_F(ApplyRun, PermissionBitsOwnerAndGroupStay) {
#ifdef _WIN32
  GTEST_SKIP() << "owners, groups and permission bits are POSIX; Windows: TheRewriteKeepsTheLogsAttributes";
#else
  const mode_t mode = testutil::RunningAsRoot() ? 02640 : 0640;
  if (testutil::RunningAsRoot()) {
    ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
  }
  // Set after chown, because changing the owner can clear the set-group-ID bit.
  ASSERT_EQ(chmod(log.c_str(), mode), 0);
  struct stat before;
  stat(log.c_str(), &before);
  EXPECT_EQ(RunOnce(log, owner), "");
  struct stat after;
  stat(log.c_str(), &after);
  EXPECT_EQ(after.st_mode & 07777, mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadFile(log), kStamped);
#endif
}

}  // namespace

namespace {

// The streaming run and the line list must agree byte for byte, whatever the
// log holds: both go through the same stamping of one line.
TEST(ApplyRunMatchesTheLineList, OnRandomLogs) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  std::mt19937 rng(1215);
  const char* pieces[] = {"<EOH>", "<eoh>", "<EOR>", "<eor>", "<CALL:4>DL1X ", "<call:4>dl1x ", "<MODE:2>CW ",
                          "<mode:3>ssb ", "<MODE:3>FT8 ", "<TX_PWR:3>100 ", "<tx_pwr:1>5", "tx_pwr", "<",
                          ">", ":", " ", "\t", "\r", "\n", "\r\n", "", "x", "\xc8", "<NOTES:9>", "<A:2"};
  // The index of "" in pieces, counted from 0; a piece inserted before it must move this number. A
  // C string ends at a NUL, so the list cannot hold one directly.
  const std::size_t kNul = 20;  // the empty piece stands for a NUL byte
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      const std::size_t k = rng() % std::size(pieces);
      bytes += k == kNul ? std::string(1, '\0') : std::string(pieces[k]);
    }
    const TPowerValues values{std::to_string(rng() % 200), "", "7", rng() % 2 == 0};

    // ApplyTxPwr stamps these lines in place, so afterwards they are the expected log.
    norvane::TLineList lines = norvane::SplitLines(bytes);
    const auto expected = norvane::ApplyTxPwr(lines, values);

    WriteFile(log, bytes);
    TFakeOwner owner;
    const auto outcome = norvane::RunApply(log, values, norvane::TRunOptions{false, false, true}, owner);
    ASSERT_EQ(outcome.LeftAlone, expected.LeftAlone) << testing::PrintToString(bytes);
    if (expected.HeaderSeen) {
      ASSERT_EQ(ReadFile(log), norvane::JoinLines(lines)) << testing::PrintToString(bytes);
      ASSERT_EQ(owner.events, std::vector<std::string>{"message " + norvane::CountMessage(expected.RecordsSet) +
                                                       " | Norvane"});
    } else {
      // Without a header end not even the breaks may change, so the raw bytes are expected and not
      // the joined lines.
      ASSERT_EQ(ReadFile(log), bytes);
      ASSERT_TRUE(owner.events.empty());
    }
  }
}

}  // namespace
