// A run over one log (TApplyRun) and its notes: what is written, the
// backup, the checks before a log is replaced, and every failure on the
// way, with what then stands.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#endif
#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <fcntl.h>
#ifndef _WIN32
#include <grp.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "adiflexer.h"
#include "applyrun.h"
#include "applytofile.h"
#include "errors.h"
#include "replacefile.h"
#include "runnotes.h"
#include "testutil.h"

using norvane::ApplyToFile;
using norvane::TPowerValues;
using testutil::Exists;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

#ifndef _WIN32
// The complete copies of in-place rewrites go to a private folder of these
// tests' own, never to the user's.
const testutil::TTempDir gCacheHome;
const bool gCacheHomeSet = setenv("XDG_CACHE_HOME", gCacheHome.Path().c_str(), 1) == 0;

// Nothing in the private folder (or no such folder yet).
bool PrivateFolderIsEmpty() {
  std::error_code ignored;
  return std::filesystem::directory_iterator(norvane::PrivateFolder(), ignored) ==
         std::filesystem::directory_iterator();
}

// The names in the private folder.
std::vector<std::string> PrivateFolderNames() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(norvane::PrivateFolder(), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Makes the syncs of files of one type (S_IFREG, S_IFDIR) fail with EIO:
// every one, or only the nth, counting from 1.
mode_t gFailSyncType = 0;
int gFailSyncAt = 0;
int gSyncsOfType = 0;
void FailSyncs(mode_t type, int nth = 0) {
  gFailSyncType = type;
  gFailSyncAt = nth;
  gSyncsOfType = 0;
  norvane::testhooks::sync = [](int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == gFailSyncType &&
        (++gSyncsOfType == gFailSyncAt || gFailSyncAt == 0)) {
      errno = EIO;
      return -1;
    }
    return fsync(fd);
  };
}

// Removes what a killed run left in the private folder.
void ClearPrivateFolder() {
  const std::string folder = norvane::PrivateFolder();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
}
#endif

const TPowerValues kValues{"5", "10", "7", false};

// LF breaks and no break after the last line.
const std::string kLog =
    "Contest log <ADIF_VER:5>3.1.0\n"
    "<EOH>\n"
    "<CALL:4>DL1X <MODE:2>CW <EOR>\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:3>100 <EOR>\n"
    "<CALL:4>DL3X <MODE:3>FT8 <EOR>";
const std::string kLoaded =
    "Contest log <ADIF_VER:5>3.1.0\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1X <MODE:2>CW <EOR>\r\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:3>100 <EOR>\r\n"
    "<CALL:4>DL3X <MODE:3>FT8 <EOR>\r\n";
const std::string kStamped =
    "Contest log <ADIF_VER:5>3.1.0\r\n"
    "<EOH>\r\n"
    "<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n"
    "<CALL:4>DL3X <MODE:3>FT8 <TX_PWR:1>7 <EOR>\r\n";
const std::string kMessage3 = "message Всего обработано 3 записей. | Norvane";

class TFakeOwner : public norvane::IApplyServices {
 public:
  std::vector<std::string> events;
  std::function<void()> onMessage;

  std::string Caption() const override { return "Norvane"; }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    events.push_back("message " + text + " | " + caption);
    if (onMessage) onMessage();
  }
  void OpenDocument(const std::string& path) override { events.push_back("open " + path); }
  // The answers to the line rule's question, in turn; Cancel when none is left.
  std::vector<norvane::TMisreadAnswer> answers;
  norvane::TMisreadAnswer AskMisread(const std::string& text, const std::string& caption,
                                     bool offerWriteAsIs) override {
    events.push_back(std::string(offerWriteAsIs ? "question " : "question without write-as-is ") + text + " | " + caption);
    if (answers.empty()) return norvane::TMisreadAnswer::Cancel;
    const norvane::TMisreadAnswer answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  bool AskPreview(const std::string& text, const std::string&) override {
    events.push_back("preview " + text);
    return true;
  }
  void CheckAdifRecords() override { events.push_back("check ADIF"); }
};

// The error text of a run, or "" when it went through.
std::string RunOnce(const std::string& path, TFakeOwner& owner, bool backup = true, bool openAfter = false,
                const TPowerValues& values = kValues) {
  try {
    ApplyToFile(path, values, backup, openAfter, owner);
    return "";
  } catch (const norvane::TFileError& e) {
    return e.what();
  }
}

// The steps of a run without the window's messages: stamp, backup, log.
norvane::TApplyOutcome RunSteps(const std::string& path, const TPowerValues& values, bool backup = true) {
  norvane::TApplyRun run(path, values, {.backup = backup});
  const norvane::TApplyOutcome outcome = run.Stamp();
  run.CommitBackup();
  if (outcome.HeaderSeen) run.CommitLog();
  return outcome;
}

// Runs `step` at one of the run's test hooks, for as long as it lives.
template <void (**Hook)()>
class TRunHook {
 public:
  explicit TRunHook(std::function<void()> step) {
    Step() = std::move(step);
    *Hook = [] { Step()(); };
  }
  ~TRunHook() {
    *Hook = nullptr;
    Step() = nullptr;
  }
  TRunHook(const TRunHook&) = delete;
  TRunHook& operator=(const TRunHook&) = delete;

 private:
  static std::function<void()>& Step() {
    static std::function<void()> step;
    return step;
  }
};
// Where a run that will write is about to put its files in place: after the
// stamping and any question, before the checks of the commit.
using TBeforeCommit = TRunHook<&norvane::testhooks::beforeCommit>;
// Once the backup is in place, before the log's own commit.
using TBetweenCommits = TRunHook<&norvane::testhooks::betweenCommits>;

// A run under the unprivileged user: what it showed, then its error text.
std::string RunUnprivileged(const std::string& path, bool backup = true) {
  return testutil::RunUnprivileged([&] {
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
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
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

// The process's umask, for as long as it lives.
class TUmask {
 public:
  explicit TUmask(mode_t mask) : old_(umask(mask)) {}
  ~TUmask() { umask(old_); }
  TUmask(const TUmask&) = delete;
  TUmask& operator=(const TUmask&) = delete;

 private:
  mode_t old_;
};

// Why no read lease can be had on `path` here (a file system without
// leases, leases switched off, not the file's owner), or "" when one can.
// The probe's own lease is given back at once.
std::string NoLeaseReason(const std::string& path) {
#ifdef __linux__
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + path + ": " + strerror(errno);
  std::string reason;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    reason = std::string("no read lease can be had here (") + strerror(errno) + ")";
  } else {
    (void)fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  close(fd);
  return reason;
#else
  (void)path;
  return "no leases on this system";
#endif
}

// Whether the kernel lists a lease on the file at `path` (/proc/locks).
bool LeaseListedOn(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  char file[64];
  std::snprintf(file, sizeof file, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("LEASE") != std::string::npos && line.find(file) != std::string::npos) return true;
  }
  return false;
}

// Whether SIGTERM is held back: the run is then overwriting the log in place.
bool OverwritingInPlace() {
  sigset_t held;
  return sigprocmask(SIG_BLOCK, nullptr, &held) == 0 && sigismember(&held, SIGTERM) == 1;
}

// From here on in this process fallocate fails as on a file system that
// cannot reserve space (EOPNOTSUPP). "" when so, else why not.
std::string RefuseFallocate() {
#if defined(__linux__) && defined(SECCOMP_RET_ERRNO)
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fallocate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    return std::string("no seccomp filter: ") + strerror(errno);
  }
  return "";
#else
  return "no seccomp here";
#endif
}

// A small tmpfs of its own, mounted on `folder` (made here) for as long as
// it lives: a disk that really fills up. Mounting needs the right to mount;
// Refused() says why it was not had.
class TSmallDisk {
 public:
  TSmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder) {
    if (mkdir(folder.c_str(), 0755) != 0) {
      refused_ = std::string("mkdir: ") + strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("norvane-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      refused_ = std::string("cannot mount a tmpfs here (") + strerror(errno) + ")";
      return;
    }
    mounted_ = true;
  }
  ~TSmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  const std::string& Refused() const { return refused_; }
  // Free blocks for an unprivileged writer, and their size.
  std::uint64_t FreeBlocks() const {
    struct statvfs vfs;
    return statvfs(folder_.c_str(), &vfs) == 0 ? vfs.f_bavail : 0;
  }
  std::uint64_t BlockSize() const {
    struct statvfs vfs;
    return statvfs(folder_.c_str(), &vfs) == 0 ? vfs.f_bsize : 0;
  }

 private:
  std::string folder_;
  std::string refused_;
  bool mounted_ = false;
};
#endif

class ApplyRun : public testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    ClearPrivateFolder();
#endif
    WriteFile(log, kLog);
  }

  testutil::TTempDir dir;
  std::string log = dir / "log.adi";
  std::string bak = dir / "log.bak";
  TFakeOwner owner;
};

// The count is shown once the log is in place: never for a log whose
// rewrite then fails.
TEST_F(ApplyRun, StampsBacksUpRewritesThenShowsTheCountAndOpens) {
  owner.onMessage = [&] {
    EXPECT_EQ(ReadFile(log), kStamped) << "the count was shown before the log was in place";
    EXPECT_EQ(ReadFile(bak), kLog);
  };
  EXPECT_EQ(RunOnce(log, owner, true, true), "");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(owner.events, (std::vector<std::string>{kMessage3, "open " + log}));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
}

TEST_F(ApplyRun, HeaderWithoutRecordsShowsZeroAndStillRewrites) {
  WriteFile(log, "Log\n<EOH>\n");
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_EQ(ReadFile(log), "Log\r\n<EOH>\r\n");
  EXPECT_EQ(owner.events, std::vector<std::string>{"message Всего обработано 0 записей. | Norvane"});
}

// Without a header end (by the line rule: <EOH> alone on its line; by
// ADIF's rules: a file with neither <EOH> nor <EOR> is no log) nothing is
// written, not even the backup, and nothing is opened; an earlier backup
// stays as it was; the window's run says so, and why. Where ADIF's tags
// show a header end, a run by lines asks first; written as is, nothing is
// there to write.
struct TNoHeaderCase {
  const char* name;
  std::string text;
  bool adifRecords;
  bool backup;
  bool asked;  // the question came first (answered: write as is)
  std::string message;
};

void PrintTo(const TNoHeaderCase& c, std::ostream* os) { *os << c.name; }

class NoHeaderEnd : public ApplyRun, public testing::WithParamInterface<TNoHeaderCase> {};

TEST_P(NoHeaderEnd, NothingIsWrittenOrOpenedAndTheMessageSaysWhy) {
  const TNoHeaderCase& c = GetParam();
  WriteFile(log, c.text);
  if (c.backup) WriteFile(bak, "earlier backup");
  TPowerValues values = kValues;
  values.AdifRecords = c.adifRecords;
  if (c.asked) owner.answers = {norvane::TMisreadAnswer::WriteAsIs};
  EXPECT_EQ(RunOnce(log, owner, c.backup, true, values), "");
  EXPECT_EQ(ReadFile(log), c.text);
  std::vector<std::string> shown = owner.events;
  if (c.asked) {
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind("question ", 0), 0u) << shown[0];
    shown.erase(shown.begin());
  }
  EXPECT_EQ(shown, std::vector<std::string>{"message " + c.message + " | Norvane"});
  if (c.backup) {
    EXPECT_EQ(ReadFile(bak), "earlier backup");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
  } else {
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
  }
  // The steps themselves tell it too.
  EXPECT_FALSE(RunSteps(log, values, false).HeaderSeen);
  EXPECT_EQ(ReadFile(log), c.text);
}

const std::string kNotAnAdifLog =
    "Файл не изменён: в нём нет ни тега <EOH>, ни тега <EOR>, это не журнал ADIF.";

INSTANTIATE_TEST_SUITE_P(
    ApplyRun, NoHeaderEnd,
    testing::Values(
        TNoHeaderCase{"HeaderEndSharingItsLine", "Log <EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR>\n", false, true, true,
                      "Файл не изменён: не найден конец заголовка (строка, в которой стоит только <EOH>).\n\n"
                      "Тег <EOH> стоит в одной строке с другим текстом. "
                      "Такой файл читается по тегам, если отметить «Читать файл по правилам ADIF»."},
        TNoHeaderCase{"AdifRecordsNeitherTag", "<CALL:4>DL1X\n", true, false, false, kNotAnAdifLog},
        TNoHeaderCase{"AdifRecordsNeitherTagWithBackup", "<CALL:4>DL1X <MODE:2>CW\n", true, true, false,
                      kNotAnAdifLog}),
    [](const auto& info) { return std::string(info.param.name); });

// What the count does not tell goes into a second paragraph of the window's
// count message; the first line stays as it is. The command line tells the
// same on standard error (see the Cli tests).
TEST_F(ApplyRun, CountMessageTellsWhatTheRunMet) {
  WriteFile(log,
            "<EOH>\n<CALL:4>DL1X\n<MODE:2>CW <EOR>\n<CALL:4>DL2X <EOR><CALL:4>DL3X <EOR>\n"
            "<CALL:4>DL4X <NOTES:99>x <EOR>\n");
  owner.answers = {norvane::TMisreadAnswer::WriteAsIs};  // asked first: see the table of run outcomes
  EXPECT_EQ(RunOnce(log, owner, false), "");
  ASSERT_EQ(owner.events.size(), 2u);
  EXPECT_EQ(owner.events[0].rfind("question ", 0), 0u);
  owner.events.erase(owner.events.begin());
  EXPECT_EQ(owner.events,
            std::vector<std::string>{"message Всего обработано 2 записей.\n\n"
                                     "Записей из нескольких строк: 1 (прочитана только строка с <EOR>).\n"
                                     "Строк с несколькими записями: 1 (поле добавлено только в последнюю запись строки).\n"
                                     "Такой файл читается по тегам, если отметить «Читать файл по правилам ADIF».\n"
                                     "Оставлено без изменений записей: 1 (новое поле могло их повредить). | Norvane"});

  // By ADIF's rules: no hint, and a record cut short by the end is told.
  WriteFile(log, "<EOH>\n<CALL:4>DL1X\n<MODE:2>CW <EOR>\n<CALL:4>DL2X <MODE:2>CW");
  owner.events.clear();
  TPowerValues values = kValues;
  values.AdifRecords = true;
  EXPECT_EQ(RunOnce(log, owner, false, false, values), "");
  EXPECT_EQ(owner.events, std::vector<std::string>{"message Всего обработано 1 записей.\n\n"
                                                   "Последняя запись оборвана концом файла и оставлена как есть. | Norvane"});
}

// Read by ADIF's rules, the file keeps every byte but the power fields: its
// breaks, a header end sharing its line, records spread over lines or sharing
// one, no break at the end; the backup is the file as it was read. The order
// of backup, count and rewrite is the line rule's.
TEST_F(ApplyRun, AdifRecordsKeepTheBytesAndBackUpAByteCopy) {
  const std::string text =
      "Export<EOH>\r\n<CALL:4>DL1X\n<MODE:2>CW\n<TX_PWR:3>100\n<EOR>\n"
      "<CALL:4>DL2X <MODE:3>SSB <EOR><CALL:4>DL3X <EOR>";
  WriteFile(log, text);
  const std::string stamped =
      "Export<EOH>\r\n<CALL:4>DL1X\n<MODE:2>CW\n<TX_PWR:1>5 <EOR>\n"
      "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR><CALL:4>DL3X <TX_PWR:1>7 <EOR>";
  owner.onMessage = [&] {
    EXPECT_EQ(ReadFile(log), stamped) << "the count was shown before the log was in place";
    EXPECT_EQ(ReadFile(bak), text);
  };
  TPowerValues values = kValues;
  values.AdifRecords = true;
  EXPECT_EQ(RunOnce(log, owner, true, true, values), "");
  EXPECT_EQ(ReadFile(log), stamped);
  EXPECT_EQ(ReadFile(bak), text);
  EXPECT_EQ(owner.events, (std::vector<std::string>{kMessage3, "open " + log}));
}

// A file with neither <EOH> nor <EOR> is no ADIF log: as a log without a
// header end, it is neither backed up, rewritten nor opened.
TEST_F(ApplyRun, AdifRecordsWithoutHeaderEndOrRecordEndRewriteNothing) {
  const std::string text = "<CALL:4>DL1X <MODE:2>CW\n";
  WriteFile(log, text);
  TPowerValues values = kValues;
  values.AdifRecords = true;
  EXPECT_FALSE(RunSteps(log, values).HeaderSeen);
  EXPECT_EQ(ReadFile(log), text);
  // The window says so, and opens nothing.
  TFakeOwner owner;
  ApplyToFile(log, values, true, true, owner);
  ASSERT_EQ(owner.events.size(), 1u);
  EXPECT_EQ(owner.events[0].rfind("message ", 0), 0u) << owner.events[0];
  EXPECT_EQ(ReadFile(log), text);
  EXPECT_FALSE(Exists(bak));
}

// A line break that lies inside a field's declared data is written as it
// was read in the log; every other break becomes CR LF. The backup is the
// log as it was, byte for byte. The streaming run and the line list agree, and a second run
// changes nothing.
struct TBreakCase {
  const char* name;
  std::string text;
  std::string stamped;  // the log after the run
};

void PrintTo(const TBreakCase& c, std::ostream* os) { *os << c.name; }

class BreaksInValues : public testing::TestWithParam<TBreakCase> {};

TEST_P(BreaksInValues, StayAsRead) {
  const TBreakCase& c = GetParam();
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, c.text);
  RunSteps(log, kValues);
  EXPECT_EQ(ReadFile(log), c.stamped);
  EXPECT_EQ(ReadFile(dir / "log.bak"), c.text) << "the backup is the log as it was";

  norvane::TLineBreaks breaks;
  norvane::TLineList lines = norvane::SplitLines(c.text, &breaks);
  norvane::ApplyTxPwr(lines, kValues);
  EXPECT_EQ(norvane::JoinLines(lines, &breaks), c.stamped) << "the line list";

  RunSteps(log, kValues);
  EXPECT_EQ(ReadFile(log), c.stamped) << "a second run";
  EXPECT_EQ(ReadFile(dir / "log.bak"), c.text) << "a second run, which changes nothing, keeps the backup";
}

INSTANTIATE_TEST_SUITE_P(
    ApplyRun, BreaksInValues,
    testing::Values(
        TBreakCase{"LfInRecordValue", "<EOH>\n<CALL:4>DL1X <ADDRESS:9>Main\nCity <EOR>\n",
                   "<EOH>\r\n<CALL:4>DL1X <ADDRESS:9>Main\nCity <TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"CrInRecordValue", "<EOH>\r<CALL:4>DL1X <ADDRESS:9>Main\rCity <EOR>\r",
                   "<EOH>\r\n<CALL:4>DL1X <ADDRESS:9>Main\rCity <TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"CrLfInRecordValueAmongLfBreaks",
                   "<EOH>\n<CALL:4>DL1X <ADDRESS:16>Main\r\nCity\nState <EOR>\n",
                   "<EOH>\r\n<CALL:4>DL1X <ADDRESS:16>Main\r\nCity\nState <TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"LfAndCrInHeaderValue", "<PROGRAMID:5>a\nb\rc\n<EOH>\n<CALL:4>DL1X <EOR>",
                   "<PROGRAMID:5>a\nb\rc\r\n<EOH>\r\n<CALL:4>DL1X <TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"ValueEndingAtTheBreak", "<COMMENT:4>Test\n<EOH>\n<CALL:4>DL1X <NOTES:3>one\n<EOR>\n",
                   "<COMMENT:4>Test\r\n<EOH>\r\n<CALL:4>DL1X <NOTES:3>one\r\n<TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"ValueEndingInsideCrLf", "<COMMENT:5>Test\r\n<EOH>\n<CALL:4>DL1X <NOTES:4>one\r\n<EOR>\n",
                   "<COMMENT:5>Test\r\n<EOH>\r\n<CALL:4>DL1X <NOTES:4>one\r\n<TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"ValueOverABreakWithAnOldPowerField",
                   "<EOH>\n<CALL:4>DL1X <NOTES:7>one\ntwo <MODE:2>CW <TX_PWR:3>100 <EOR>\n",
                   "<EOH>\r\n<CALL:4>DL1X <NOTES:7>one\ntwo <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"},
        // The old power field is cut at its line's <EOR>: the break it ran
        // over is no longer data in the new log.
        TBreakCase{"PowerFieldOverABreakIsCut", "<EOH>\n<CALL:4>DL1X <TX_PWR:12>100 <EOR>\n<CALL:4>DL2X <EOR>\n",
                   "<EOH>\r\n<CALL:4>DL1X <TX_PWR:1>7 <EOR>\r\n<CALL:4>DL2X <TX_PWR:1>7 <EOR>\r\n"},
        TBreakCase{"FieldCutShortByTheEnd", "<EOH>\n<CALL:4>DL1X <EOR>\n<NOTES:20>cut\nshort",
                   "<EOH>\r\n<CALL:4>DL1X <TX_PWR:1>7 <EOR>\r\n<NOTES:20>cut\nshort"}),
    [](const testing::TestParamInfo<TBreakCase>& info) { return std::string(info.param.name); });

// A line over the limit goes through as it is, into the log and the
// backup, unstamped and counted as left alone; its break still follows the
// data read over it. A line of just the limit is stamped as ever.
TEST_F(ApplyRun, LineOverTheLimitGoesThroughAsItIs) {
  const std::size_t limit = norvane::TStamper::kMaxHeldRecord;
  const std::string over = std::string(limit, 'x');  // with the tag before it, one line over the limit
  const std::string spread = "<CALL:4>DL1X <NOTES:" + std::to_string(limit + 2) + ">" + over + "\ny";
  const std::string alone = "<CALL:4>DL2X " + std::string(limit - 18, 'z') + " <EOR>";  // limit + 1 bytes
  const std::string atLimit = "<CALL:4>DL3X " + std::string(limit - 19, 'w');  // with " <EOR>": the limit
  ASSERT_EQ(alone.size(), limit + 1);
  ASSERT_EQ((atLimit + " <EOR>").size(), limit);
  WriteFile(log, "<EOH>\n" + spread + " <EOR>\r\n" + alone + "\r" + atLimit + " <EOR>");
  const norvane::TApplyOutcome outcome = RunSteps(log, kValues);
  EXPECT_EQ(outcome.RecordsSet, 2);
  EXPECT_EQ(outcome.LeftAlone, 1);
  EXPECT_EQ(outcome.SpreadRecords, 1);
  EXPECT_TRUE(ReadFile(log) == "<EOH>\r\n" + spread + " <TX_PWR:1>7 <EOR>\r\n" + alone + "\r\n" + atLimit +
                                   " <TX_PWR:1>7 <EOR>\r\n");
  EXPECT_TRUE(ReadFile(dir / "log.bak") == "<EOH>\n" + spread + " <EOR>\r\n" + alone + "\r" + atLimit + " <EOR>");
}

TEST_F(ApplyRun, BackupOffLeavesTheBakFileAlone) {
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_FALSE(Exists(bak));
  WriteFile(bak, "older backup");
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_EQ(ReadFile(bak), "older backup");
  EXPECT_EQ(ReadFile(log), kStamped);
}

// A second run with the same values changes no byte: neither the log nor
// the backup is written, so the backup still holds the log as it first was.
// One with other values backs up the first run's lines.
TEST_F(ApplyRun, SecondRunBacksUpTheFirstRunsLinesOnlyWhenItChangesThem) {
  ASSERT_EQ(RunOnce(log, owner), "");
  ASSERT_EQ(RunOnce(log, owner), "");
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(ReadFile(log), kStamped);
  TPowerValues other = kValues;
  other.CW = "6";
  ASSERT_EQ(RunOnce(log, owner, true, false, other), "");
  EXPECT_EQ(ReadFile(bak), kStamped);
}

// The backup is always a new file put in place of the name: whatever stood
// there (a link to another file included) is replaced, never written through.
TEST_F(ApplyRun, BackupReplacesWhatStandsAtItsNameAndNeverWritesThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX symbolic and hard links (symlink, link, lstat)";
#else
  testutil::TTempDir elsewhere;
  const std::string victim = elsewhere / "victim.txt";
  struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a symbolic link to another file", [&] { ASSERT_EQ(symlink(victim.c_str(), bak.c_str()), 0); }},
      {"a symbolic link to a file not there yet", [&] {
         unlink(victim.c_str());
         ASSERT_EQ(symlink(victim.c_str(), bak.c_str()), 0);
       }},
      {"a hard link to another file", [&] { ASSERT_EQ(link(victim.c_str(), bak.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(log, kLog);
    unlink(bak.c_str());
    WriteFile(victim, "not a log");
    c.plant();
    TFakeOwner o;
    EXPECT_EQ(RunOnce(log, o), "");
    EXPECT_EQ(ReadFile(log), kStamped);
    struct stat st;
    ASSERT_EQ(lstat(bak.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(ReadFile(bak), kLog);
    if (Exists(victim)) {
      EXPECT_EQ(ReadFile(victim), "not a log");
    }
    EXPECT_EQ(elsewhere.List().size(), Exists(victim) ? 1u : 0u);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
  }
#endif
}

// The backup has the log's permission bits, owner and group, whatever the
// umask and whatever an older backup had.
TEST_F(ApplyRun, BackupHasTheLogsAccess) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits, umask, owners and groups are POSIX; Windows: TheRewriteKeepsTheLogsAttributes";
#else
  const TUmask mask(0);  // restored whatever an assertion below does
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    SCOPED_TRACE(mode);
    WriteFile(log, kLog);
    WriteFile(bak, "older backup");
    chmod(bak.c_str(), 0666);
    chmod(log.c_str(), mode);
    if (testutil::RunningAsRoot()) {
      ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
    }
    TFakeOwner o;
    EXPECT_EQ(RunOnce(log, o), "");
    struct stat st;
    ASSERT_EQ(stat(bak.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    if (testutil::RunningAsRoot()) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(ReadFile(bak), kLog);
  }
#endif
}

// A backup that would be the log itself (a log named .bak, or a .bak that is
// the log through a link) is refused before anything is written: it would
// leave no backup at all.
TEST_F(ApplyRun, BackupThatWouldBeTheLogItselfIsRefusedBeforeAnythingIsWritten) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX symbolic and hard links (symlink, link)";
#else
  const std::string named = dir / "old.bak";
  struct {
    const char* what;
    std::string path;  // the log as named
    std::string backup;
    std::function<void()> make;
  } cases[] = {
      {"a log named .bak", named, named, [&] { WriteFile(named, kLog); }},
      {"a .bak that is a symbolic link to the log", log, bak, [&] {
         WriteFile(log, kLog);
         ASSERT_EQ(symlink("log.adi", bak.c_str()), 0);
       }},
      {"a .bak that is a hard link to the log", log, bak, [&] {
         WriteFile(log, kLog);
         ASSERT_EQ(link(log.c_str(), bak.c_str()), 0);
       }},
      {"a log that is a symbolic link to its own .bak", log, bak, [&] {
         WriteFile(bak, kLog);
         ASSERT_EQ(symlink("log.bak", log.c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& name : dir.List()) unlink((dir / name).c_str());
    c.make();
    const auto names = dir.List();
    TFakeOwner o;
    EXPECT_EQ(RunOnce(c.path, o, true, true),
              "Cannot create file " + c.backup + ": the backup would replace the log itself");
    EXPECT_TRUE(o.events.empty());
    EXPECT_EQ(ReadFile(c.path), kLog);
    EXPECT_EQ(dir.List(), names);
    // Without a backup it is an ordinary log.
    EXPECT_EQ(RunOnce(c.path, o, false), "");
    EXPECT_EQ(ReadFile(c.path), kStamped);
  }
#endif
}

// --- failures: the log is never touched ---

TEST_F(ApplyRun, LogThatCannotBeOpened) {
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

// A run dropped once its backup is staged (its caller gone before the
// log's commit) leaves the log and the earlier backup as they were, and
// nothing beside them.
TEST_F(ApplyRun, RunDroppedOnceTheBackupIsStagedLeavesNothingBehind) {
  WriteFile(bak, "earlier backup");
  {
    norvane::TApplyRun run(log, kValues);
    run.Stamp();
    run.CommitBackup();
  }
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), "earlier backup");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

#ifndef _WIN32
// The new log is in place, but the backup cannot take its name (here a
// folder put there meanwhile): the backup waits under its own name, the
// box says where, and the next run puts it in place once the name is free.
TEST_F(ApplyRun, BackupThatCannotTakeItsNameWaitsForTheNextRun) {
  std::optional<norvane::TRunFailure> failure;
  {
    TBetweenCommits hook([&] {
      ASSERT_TRUE(std::filesystem::create_directories(bak + "/inside"));
    });
    try {
      ApplyToFile(log, kValues, true, false, owner);
    } catch (const norvane::TRunFailure& e) {
      failure.emplace(e);
    }
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(ReadFile(log), kStamped);
  std::string waiting;
  for (const auto& name : dir.List()) {
    if (name.rfind("log.bak.norvane-backup-", 0) == 0) waiting = dir / name;
  }
  ASSERT_FALSE(waiting.empty()) << "no backup waiting";
  EXPECT_EQ(ReadFile(waiting), kLog);
  EXPECT_NE(failure->Detail().find("Резервная копия ждёт под именем " + waiting), std::string::npos)
      << failure->Detail();
  std::filesystem::remove_all(bak);
  TFakeOwner next;
  EXPECT_EQ(RunOnce(log, next), "");
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}
#endif

// A second run on a log that another run is rewriting waits a moment, then
// refuses; the first goes on, and the backup is its own: one result.
TEST_F(ApplyRun, SecondRunOnTheLogRefusesWhileTheFirstRewritesIt) {
  WriteFile(bak, "earlier backup");
  std::string second;
  norvane::TFileErrorKind kind = norvane::TFileErrorKind::Other;
  TBetweenCommits hook([&] {
    std::thread([&] {
      try {
        norvane::TApplyRun other(log, kValues);
        other.Stamp();
        other.CommitBackup();
        other.CommitLog();
      } catch (const norvane::TFileError& e) {
        second = e.what();
        kind = e.Kind();
      }
    }).join();
  });
  EXPECT_EQ(RunOnce(log, owner), "");
  EXPECT_EQ(second, "Cannot open file " + log + ": another run is rewriting this log");
  EXPECT_EQ(kind, norvane::TFileErrorKind::AnotherRun);
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
}

#ifndef _WIN32
// Whatever stands at the backup's name that is not a file is named as what
// it is, and nothing is written.
TEST_F(ApplyRun, SpecialFileAtTheBackupsNameIsNamedAsWhatItIs) {
  const struct {
    const char* reason;
    std::function<bool()> make;
  } cases[] = {
      {"it is a folder", [&] { return mkdir(bak.c_str(), 0755) == 0; }},
      {"it is a named pipe (FIFO)", [&] { return mkfifo(bak.c_str(), 0644) == 0; }},
      {"it is a socket", [&] {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bak.c_str());
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(fd);
         return bound;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::filesystem::remove_all(bak);
    ASSERT_TRUE(c.make());
    std::string text;
    norvane::TFileErrorKind kind = norvane::TFileErrorKind::Other;
    try {
      norvane::TApplyRun run(log, kValues);
    } catch (const norvane::TFileError& e) {
      text = e.Text([](const std::string& p) { return p; }, true);
      kind = e.Kind();
    }
    EXPECT_EQ(text, "Cannot create file " + bak + ": " + c.reason);
    EXPECT_EQ(kind, norvane::TFileErrorKind::CannotCreate);
    EXPECT_EQ(ReadFile(log), kLog);
  }
}
#endif

// A read-only file the run would replace, under a user whom its bits bind:
// either stops the run before anything is written and without a count; the
// log and the backup that stood before stay as they were.
struct TReadOnlyCase {
  const char* name;
  bool backupReadOnly;  // else the log is
};

// Refused before the backup is put in place, and without a count.
TEST_F(ApplyRun, ReadOnlyLogIsReportedBeforeAnythingIsWrittenAndStaysUntouched) {
  chmod(log.c_str(), 0444);
  testutil::GiveToUnprivileged(dir.Path());
  testutil::GiveToUnprivileged(log);
  EXPECT_EQ(RunUnprivileged(log), "error: Cannot create file " + log);
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));
}

class ReadOnly : public ApplyRun, public testing::WithParamInterface<TReadOnlyCase> {};

TEST_P(ReadOnly, IsNotReplaced) {
  const TReadOnlyCase& c = GetParam();
  const std::string earlier = c.backupReadOnly ? "read-only backup" : "earlier backup";
  WriteFile(bak, earlier);
  chmod((c.backupReadOnly ? bak : log).c_str(), 0444);
  testutil::GiveToUnprivileged(dir.Path());
  testutil::GiveToUnprivileged(log);
  testutil::GiveToUnprivileged(bak);
  const std::string refused = c.backupReadOnly ? bak : log;
  EXPECT_EQ(RunUnprivileged(log), "error: Cannot create file " + refused);
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), earlier);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

INSTANTIATE_TEST_SUITE_P(ApplyRun, ReadOnly,
                         testing::Values(TReadOnlyCase{"Backup", true},
                                         TReadOnlyCase{"LogIsRefusedBeforeTheBackup", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyRun, FolderWithoutRoomForNewFilesFallsBackToWritingInPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder cannot be closed to new files by its attributes on Windows";
#else
  WriteFile(bak, "older backup");
  chmod(log.c_str(), 0666);
  chmod(bak.c_str(), 0666);
  chmod(dir.Path().c_str(), 0555);
  EXPECT_EQ(RunUnprivileged(log), kMessage3 + "\nopen " + log + "\nerror: ");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), kLog);

  // Without a backup file to write over, the backup cannot be made there.
  chmod(dir.Path().c_str(), 0755);
  unlink(bak.c_str());
  WriteFile(log, kLog);
  chmod(log.c_str(), 0666);
  chmod(dir.Path().c_str(), 0555);
  EXPECT_EQ(RunUnprivileged(log), "error: Cannot create file " + bak);
  EXPECT_EQ(ReadFile(log), kLog);
#endif
}

// A disk that fills up (here: the process's file-size limit) at one step
// of the run: found before the backup takes its place and without a count;
// the log and an earlier backup stay as they were and nothing stray is left.
struct TFileSizeLimitCase {
  const char* name;
  std::size_t limit;       // bytes a file may hold
  bool olderBackup;        // a backup from before stands at its name
  bool hardLinked;         // the log has a second name: written in place
  bool backup;             // the run makes a backup
    const char* backupAfter; // what stands at the backup's name after, or nullptr for none
};

class FullDisk : public ApplyRun, public testing::WithParamInterface<TFileSizeLimitCase> {};

TEST_P(FullDisk, LeavesTheLogAndNoStrayFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit on Windows: the FullDrive tests fill a real drive";
#else
  const TFileSizeLimitCase& c = GetParam();
  if (c.olderBackup) WriteFile(bak, "older backup");
  const std::string other = dir / "other-name.adi";
  if (c.hardLinked) {
    ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
  }
  {
    TFileSizeLimit full(c.limit);
    EXPECT_EQ(RunOnce(log, owner, c.backup), "Stream write error");
  }
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(ReadFile(log), kLog);
  std::vector<std::string> names{"log.adi"};
  if (c.backupAfter) {
    EXPECT_EQ(ReadFile(bak), c.backupAfter);
    names.push_back("log.bak");
  }
  if (c.hardLinked) names.push_back("other-name.adi");
  EXPECT_EQ(dir.List(), names);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    ApplyRun, FullDisk,
    testing::Values(
        // room for the backup, not for the stamped log
        TFileSizeLimitCase{"DuringTheRewrite", kLoaded.size() + 5, false, false, true, nullptr},
        TFileSizeLimitCase{"DuringTheRewriteKeepsAnEarlierBackup", kLoaded.size() + 5, true, false, true,
                           "older backup"},
        TFileSizeLimitCase{"DuringTheBackupStopsTheRun", kLoaded.size() - 5, true, false, true, "older backup"},
        TFileSizeLimitCase{"InPlace", kStamped.size() - 5, false, true, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplyRun, KilledBeforeTheRewriteLeavesTheLogAndNoStrayFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork on Windows";
#else
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TBeforeCommit kill([] { raise(SIGKILL); });  // the new log is complete but not in place yet
    RunOnce(log, owner);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));  // nor is the backup
#endif
}

// Without /proc the new file has a name from the start; a signal that ends
// the run takes it away.
TEST_F(ApplyRun, SignalWithoutProcLeavesNoStrayFile) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork, signals or /proc on Windows";
#else
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    WriteFile(log, kLog);
    unlink(bak.c_str());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      // A /proc of its own, empty: as on a system without it.
      const bool hidden = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                          mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
      const char answer = hidden ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1 || !hidden) _exit(0);
      // The new log and the new backup have names beside the log; if not,
      // the child ends with the number of names it saw instead of the signal.
      TBeforeCommit signal([&] {
        const std::size_t names = dir.List().size();
        if (names != 3) _exit(static_cast<int>(10 + names));
        raise(sig);
      });
      RunOnce(log, owner);
      _exit(1);
    }
    close(ready[1]);
    char answer = 'n';
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (answer != 'y') GTEST_SKIP() << "no mount namespace to hide /proc in";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child exited with " << WEXITSTATUS(status)
                                     << " (10 + the names in the folder before the commit; 1: the run went on)";
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(ReadFile(log), kLog);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));
  }
#endif
}

// In a folder whose entries cannot be removed (chattr +a), a new file could
// never be taken away: the log is written in place and nothing is left.
TEST_F(ApplyRun, AppendOnlyFolderIsWrittenInPlaceWithoutStrays) {
#ifdef _WIN32
  GTEST_SKIP() << "append-only folders (chattr +a) are Linux";
#else
  WriteFile(bak, "older backup");
  const std::string chattr = "/usr/bin/chattr";
  if (testutil::RunProgram({chattr, "+a", dir.Path()}).exitCode != 0) {
    GTEST_SKIP() << "no append-only folders here";
  }
  EXPECT_EQ(RunOnce(log, owner), "");
  // Again with another value, now over the backup the first run left.
  TPowerValues other = kValues;
  other.CW = "6";
  const std::string second = RunOnce(log, owner, true, false, other);
  testutil::RunProgram({chattr, "-a", dir.Path()});
  EXPECT_EQ(second, "");
  std::string stamped6 = kStamped;
  stamped6.replace(stamped6.find("<TX_PWR:1>5"), 11, "<TX_PWR:1>6");
  EXPECT_EQ(ReadFile(log), stamped6);
  EXPECT_EQ(ReadFile(bak), kStamped);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
#endif
}

// --- other writers ---

// A writer that has the log open when the run begins keeps it: the run
// refuses the log before writing anything.
TEST_F(ApplyRun, LogOpenForWritingElsewhereIsRefused) {
#ifndef _WIN32
  // (On Windows the log is opened with readers-only sharing instead.)
  if (const std::string reason = NoLeaseReason(log); !reason.empty()) GTEST_SKIP() << reason;
#endif
  const int writer = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  const std::string error = RunOnce(log, owner);
  close(writer);
  EXPECT_EQ(error, "Cannot open file " + log);
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

// A writer that opens the log while the run goes on (a logger adding a
// QSO) is let through at once; the run then leaves the log to it, and
// writes no backup either. Without
// the lease the new log would go in place over a file still being written.
TEST_F(ApplyRun, WriterOpeningTheLogDuringTheRunKeepsIt) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork and no leases on Windows: the log is read with readers-only sharing";
#else
  if (const std::string reason = NoLeaseReason(log); !reason.empty()) GTEST_SKIP() << reason;
  const std::string qso = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";
  for (const bool hardLinked : {false, true}) {
    SCOPED_TRACE(hardLinked ? "hard-linked" : "one name");
    const std::string other = dir / "other.adi";
    WriteFile(log, kLog);
    unlink(bak.c_str());
    unlink(other.c_str());
    if (hardLinked) {
      ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
    }
    int opened[2], go[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t writer = -1;
    TFakeOwner o;
    bool leased = false;
    TBeforeCommit arrive([&] {
      leased = LeaseListedOn(log);
      writer = fork();
      if (writer == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_APPEND);  // waits until the lease is given back
        char c = fd >= 0 ? 'y' : 'n';
        (void)!write(opened[1], &c, 1);
        (void)!read(go[0], &c, 1);  // writes once the run is over
        (void)!write(fd, qso.data(), qso.size());
        _exit(0);
      }
      char c = 'n';
      ASSERT_EQ(read(opened[0], &c, 1), 1);
      ASSERT_EQ(c, 'y');
    });
    const std::string error = RunOnce(log, o);
    ASSERT_GT(writer, 0);
    (void)!write(go[1], "g", 1);
    waitpid(writer, nullptr, 0);
    for (int fd : {opened[0], opened[1], go[0], go[1]}) close(fd);
    EXPECT_TRUE(leased) << "no lease on the log before the commit";
    EXPECT_EQ(error, "File changed while it was being processed: " + log);
    EXPECT_EQ(ReadFile(log), kLog + qso);
    EXPECT_TRUE(o.events.empty());
    EXPECT_EQ(dir.List(), hardLinked ? (std::vector<std::string>{"log.adi", "other.adi"})
                                     : (std::vector<std::string>{"log.adi"}));
  }
#endif
}

// A hard-linked log is written in place, from a complete copy. A signal
// that would end the run while it is written waits until the log is whole;
// a kill that cannot wait leaves the copy, and the next run names it.
#ifndef _WIN32
int signalInPlace = 0;
#endif

TEST_F(ApplyRun, KilledWhileWritingInPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork or signals on Windows";
#else
  const std::string other = dir / "other.adi";
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    for (const auto& name : dir.List()) unlink((dir / name).c_str());
    WriteFile(log, kLog);
    ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signalInPlace = sig;
      norvane::testhooks::whileWritingInPlace = [] { raise(signalInPlace); };
      RunOnce(log, owner, false);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    if (sig != SIGKILL) {
      EXPECT_EQ(ReadFile(log), kStamped);
      EXPECT_EQ(ReadFile(other), kStamped);
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
      continue;
    }
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    const std::string copy = norvane::PrivateFolder() + "/" + norvane::CompleteCopyName(log);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
    EXPECT_EQ(ReadFile(copy), kStamped);
    // Killed half way (here: the log cut in place), the log is refused
    // and the copy kept.
    const std::string whole = ReadFile(log);
    ASSERT_EQ(truncate(log.c_str(), 10), 0);
    TFakeOwner next;
    EXPECT_EQ(RunOnce(log, next), "Cannot open file " + log + ": a rewrite was cut short; its complete new content is in " +
                                      copy + ": restore the log from it, then remove it");
    EXPECT_TRUE(next.events.empty());
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
    EXPECT_TRUE(Exists(copy));
    // The log whole, as the kill left this one (a single piece): the next
    // run finds the copy repeats it, removes it and says so.
    WriteFile(log, whole);
    EXPECT_EQ(whole, kStamped);
    TFakeOwner after;
    EXPECT_EQ(RunOnce(log, after), "");
    EXPECT_FALSE(Exists(copy));
    ASSERT_EQ(after.events.size(), 1u);
    EXPECT_NE(after.events[0].find(copy), std::string::npos) << after.events[0];
    unlink(copy.c_str());
  }
#endif
}

// A complete copy left for the log's file under another device number (the
// system numbered its disks anew after a restart) still refuses the log,
// which may be half-written, and is kept.
TEST_F(ApplyRun, CompleteCopyUnderAnotherDeviceNumberStillRefusesTheLog) {
#ifdef _WIN32
  GTEST_SKIP() << "device numbers and the names earlier versions gave are POSIX; Windows names the copy by the "
                  "file index (tests/run/windows_test.cpp)";
#else
  ClearPrivateFolder();
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  const std::string folder = norvane::PrivateFolder();
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  const std::string copy =
      folder + "/.norvane-complete-" + std::to_string(st.st_dev + 7) + "-" + std::to_string(st.st_ino);
  WriteFile(copy, kStamped);
  TFakeOwner o;
  EXPECT_EQ(RunOnce(log, o), "Cannot open file " + log + ": a rewrite was cut short; its complete new content is in " +
                                 copy + ": restore the log from it, then remove it");
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_TRUE(Exists(copy));
  ClearPrivateFolder();
#endif
}

// A complete copy is found by the log's file and its own record of the
// log it was written for, not by the device number: one written under
// another name of the file (a hard link) refuses the log, with its record
// or without; one whose record names another log that stands does not,
// and is kept.
TEST_F(ApplyRun, CompleteCopyIsFoundByTheFileAndItsOwnRecord) {
#ifndef __linux__
  GTEST_SKIP() << "the record is a Linux extended attribute; Windows writes it in the copy "
                  "(tests/run/windows_test.cpp)";
#else
  struct TCase {
    const char* name;
    const char* madeFor;   // the name the copy was made under: "log", "other" (a second name), "else"
    const char* recorded;  // the record it keeps: nullptr for none
    bool refused;
  };
  const TCase cases[] = {
      {"ItsOwnName", "log", nullptr, true},
      {"ItsOwnNameAndRecord", "log", "log", true},
      {"AnotherNameOfTheFile", "other", nullptr, true},
      {"AnotherNameOfTheFileRecorded", "other", "other", true},
      {"RecordNamingAnotherLog", "other", "else", false},
  };
  const std::string other = dir / "other.adi";
  const std::string otherLog = dir / "else.adi";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPrivateFolder();
    for (const std::string& path : {log, other, otherLog, bak}) std::filesystem::remove(path);
    WriteFile(log, kLog);
    ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
    WriteFile(otherLog, kLog);
    const auto pathOf = [&](std::string_view which) {
      return which == "log" ? log : which == "other" ? other : otherLog;
    };
    const std::string folder = norvane::PrivateFolder();
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0700);
    const std::string copy = folder + "/" + norvane::CompleteCopyName(pathOf(c.madeFor));
    WriteFile(copy, kStamped);
    if (c.recorded) {
      const std::string recorded = std::filesystem::canonical(pathOf(c.recorded)).string();
      if (setxattr(copy.c_str(), "user.norvane.log", recorded.data(), recorded.size(), 0) != 0) {
        GTEST_SKIP() << "no user extended attributes on this file system";
      }
    }
    TFakeOwner o;
    const std::string said = RunOnce(log, o);
    if (c.refused) {
      EXPECT_EQ(said, "Cannot open file " + log + ": a rewrite was cut short; its complete new content is in " + copy +
                          ": restore the log from it, then remove it");
      EXPECT_EQ(ReadFile(log), kLog);
    } else {
      EXPECT_EQ(said, "");
      EXPECT_EQ(ReadFile(log), kStamped);
    }
    EXPECT_EQ(ReadFile(copy), kStamped) << "the copy is kept";
  }
  ClearPrivateFolder();
#endif
}

// The copy of a backup written over its name in place, left in the private
// folder by a run cut short: the next run removes one that repeats the
// backup and says it was a copy of the backup (not of the log), and writes
// the backup from one that differs from it (the log already the new one).
TEST_F(ApplyRun, BackupsCopyLeftInThePrivateFolderIsNamedForWhatItRepeats) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' copies are tested in tests/run/windows_test.cpp";
#else
  struct TCase {
    const char* name;
    std::string backup;  // what log.bak holds when the next run starts
    norvane::TCutShortStep::TKind step;
  };
  const TCase cases[] = {
      {"RepeatsTheBackup", kLog, norvane::TCutShortStep::TKind::BackupCopyRemoved},
      {"DiffersFromTheBackup", "earlier backup\n", norvane::TCutShortStep::TKind::BackupPutInPlace},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPrivateFolder();
    WriteFile(log, kStamped);
    WriteFile(bak, c.backup);
    const std::string folder = norvane::PrivateFolder();
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0700);
    const std::string copy = folder + "/" + norvane::StagedBackupName(bak);
    WriteFile(copy, kLog);
    // (its record, which says whose copy it is)
    const std::string recorded = std::filesystem::canonical(bak).string();
    if (setxattr(copy.c_str(), "user.norvane.log", recorded.data(), recorded.size(), 0) != 0) {
      GTEST_SKIP() << "no user extended attributes on this file system";
    }
    TFakeOwner o;
    EXPECT_EQ(RunOnce(log, o), "");
    ASSERT_FALSE(o.events.empty());
    EXPECT_NE(o.events[0].find(norvane::WindowCutShortStep({c.step, copy})), std::string::npos) << o.events[0];
    EXPECT_EQ(ReadFile(bak), kLog);
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
  EXPECT_EQ(norvane::ConsoleCutShortStep({norvane::TCutShortStep::TKind::BackupCopyRemoved, "x"}),
            "an earlier run was cut short: removed x, a copy of the backup as it now is");
  ClearPrivateFolder();
#endif
}

// A writer that finds the log in the very last steps (after the check, before
// the rename) waits for the lease; the run sees it waiting, puts the old log
// back under its name for it and fails.
#ifndef _WIN32
pid_t lateWriter = -1;
std::string lateLog;
bool lateWriterWaited = false;
#endif

TEST_F(ApplyRun, WriterArrivingBeforeTheRenameGetsTheOldLogBack) {
#ifdef _WIN32
  GTEST_SKIP() << "no fork and no leases on Windows";
#else
  if (const std::string reason = NoLeaseReason(log); !reason.empty()) GTEST_SKIP() << reason;
  const std::string qso = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";
  lateLog = log;
  lateWriterWaited = false;
  norvane::testhooks::beforeRename = [] {
    norvane::testhooks::beforeRename = nullptr;  // once
    lateWriter = fork();
    if (lateWriter == 0) {
      const int fd = open(lateLog.c_str(), O_WRONLY | O_APPEND);  // waits for the lease
      const std::string q = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";
      _exit(fd >= 0 && write(fd, q.data(), q.size()) == static_cast<ssize_t>(q.size()) ? 0 : 1);
    }
    // Until the writer waits: the signal telling of it is then held back.
    // Without a lease it never comes; the wait ends after ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGIO)) {
        lateWriterWaited = true;
        break;
      }
      sched_yield();
    }
  };
  const std::string error = RunOnce(log, owner, false);
  norvane::testhooks::beforeRename = nullptr;
  ASSERT_GT(lateWriter, 0);
  int status = -1;
  waitpid(lateWriter, &status, 0);
  EXPECT_TRUE(lateWriterWaited) << "the writer did not wait for a lease";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(error, "File changed while it was being processed: " + log);
  EXPECT_EQ(ReadFile(log), kLog + qso);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
#endif
}

// --- the paths where a failed rewrite costs most, run for real ---

#ifdef __linux__
// A log of `records` records, and what a run with kValues makes of it.
std::pair<std::string, std::string> BigLog(std::size_t records) {
  std::string log = "Big log <ADIF_VER:5>3.1.0\n<EOH>\n";
  std::string stamped = "Big log <ADIF_VER:5>3.1.0\r\n<EOH>\r\n";
  for (std::size_t i = 0; i < records; ++i) {
    log += "<CALL:4>DL1X <MODE:2>CW <EOR>\n";
    stamped += "<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n";
  }
  return {log, stamped};
}

// The error text of a run with the system's reason, or "".
std::string RunWithReason(const std::string& path, bool backup) {
  TFakeOwner owner;
  try {
    ApplyToFile(path, kValues, backup, false, owner);
    return "";
  } catch (const norvane::TFileError& e) {
    return e.Text([](const std::string& p) { return p; }, true);
  }
}

// The names in `folder`, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The name the complete copy of a log in place gets in `folder`.
std::string CompleteCopyIn(const std::string& folder, const std::string& log) {
  struct stat st;
  if (stat(log.c_str(), &st) != 0) return "(no log)";
  return folder + "/" + norvane::CompleteCopyName(log);
}
#endif

// A hard-linked log, written in place, on a small disk that holds the
// complete copy but not the log's whole new tail. Nothing of the log is
// overwritten and the space taken is given back: where the file system
// reserves space (fallocate) the reservation fails; where it cannot (here
// fallocate refused by a seccomp filter) writing the new tail first fails.
// With one block more, the same run goes through.
struct TFullDiskCase {
  const char* name;
  bool reserve;  // fallocate works
  bool room;     // the disk holds the new log
};

void PrintTo(const TFullDiskCase& c, std::ostream* os) { *os << c.name; }

#ifdef __linux__
// Whether `path` holds `bytes`, and if not, where they part: logs of a
// megabyte are not printed whole.
testing::AssertionResult Holds(const std::string& path, const std::string& bytes) {
  const std::string read = ReadFile(path);
  if (read == bytes) return testing::AssertionSuccess();
  const auto part = std::mismatch(read.begin(), read.end(), bytes.begin(), bytes.end());
  return testing::AssertionFailure() << path << " holds " << read.size() << " bytes, not the " << bytes.size()
                                     << " expected; they part at byte " << (part.first - read.begin());
}
#endif

class FullDiskInPlace : public testing::TestWithParam<TFullDiskCase> {};

TEST_P(FullDiskInPlace, OnARealDisk) {
#ifndef __linux__
  GTEST_SKIP() << "a tmpfs and seccomp filters are Linux";
#else
  const TFullDiskCase& c = GetParam();
  const testutil::TTempDir dir;
  const TSmallDisk disk(dir / "disk", 512 * 1024);
  if (!disk.Refused().empty()) GTEST_SKIP() << disk.Refused();
  const std::string log = dir / "disk/log.adi";
  const std::string other = dir / "disk/other.adi";
  const auto [bytes, stamped] = BigLog(2000);
  WriteFile(log, bytes);
  ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
  // The private folder, where the complete copy goes, on the same small disk.
  const std::string cache = dir / "disk/cache";
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((cache + "/norvane").c_str(), 0700), 0);
  const std::uint64_t block = disk.BlockSize();
  ASSERT_GT(block, 0u);
  const auto blocks = [&](std::size_t n) { return (n + block - 1) / block; };
  const std::uint64_t tail = blocks(stamped.size()) - blocks(bytes.size());
  ASSERT_GT(tail, 1u);
  // Free: the copy and the new tail, or the copy and all of the tail but one block.
  const std::uint64_t free = blocks(stamped.size()) + tail - (c.room ? 0 : 1);
  ASSERT_GT(disk.FreeBlocks(), free);
  WriteFile(dir / "disk/filler", std::string((disk.FreeBlocks() - free) * block, 'x'));
  ASSERT_EQ(disk.FreeBlocks(), free);

  const std::string result = testutil::RunInChild([&] {
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (!c.reserve) {
      if (const std::string why = RefuseFallocate(); !why.empty()) return "skip: " + why;
      const int probe = open((dir / "disk").c_str(), O_TMPFILE | O_WRONLY, 0600);
      const bool refused = probe >= 0 && fallocate(probe, 0, 0, 1) != 0 && errno == EOPNOTSUPP;
      if (probe >= 0) close(probe);
      if (!refused) return std::string("fallocate still works under the filter");
    }
    return RunWithReason(log, false);
  });
  if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
  if (c.room) {
    EXPECT_EQ(result, "");
    EXPECT_TRUE(Holds(log, stamped));
  } else {
    EXPECT_EQ(result, "Stream write error: " + std::string(strerror(ENOSPC)));
    EXPECT_TRUE(Holds(log, bytes));
    EXPECT_EQ(disk.FreeBlocks(), free) << "space taken for the new tail was not given back";
  }
  EXPECT_TRUE(ReadFile(other) == ReadFile(log)) << "the two names show different files";
  EXPECT_EQ(NamesIn(dir / "disk"), (std::vector<std::string>{"cache", "filler", "log.adi", "other.adi"}));
  EXPECT_TRUE(NamesIn(cache + "/norvane").empty());
#endif
}

INSTANTIATE_TEST_SUITE_P(, FullDiskInPlace,
                         testing::Values(TFullDiskCase{"ReservedSpaceRunsOut", true, false},
                                         TFullDiskCase{"NewTailRunsOutWithoutFallocate", false, false},
                                         TFullDiskCase{"ReservedSpaceSuffices", true, true},
                                         TFullDiskCase{"NewTailFitsWithoutFallocate", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails in the middle of overwriting the log in place (here
// the file-size limit, lowered once the first piece is written over) leaves
// the log half-new; the error names the complete copy, which holds the
// whole new log, and the next run refuses the log, naming it too.
TEST_F(ApplyRun, FailureInTheMiddleOfTheOverwriteNamesTheCompleteCopy) {
#ifndef __linux__
  GTEST_SKIP() << "fork, file-size limits and signal masks are POSIX";
#else
  constexpr rlim_t kFirstPiece = rlim_t{1} << 20;  // what one step of the overwrite writes
  const auto [bytes, stamped] = BigLog(60000);
  ASSERT_GT(bytes.size(), kFirstPiece + 100);
  WriteFile(log, bytes);
  const std::string other = dir / "other.adi";
  ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
  const std::string copy = CompleteCopyIn(norvane::PrivateFolder(), log);
  const std::string error = testutil::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    norvane::testhooks::whileWritingInPlace = [] {
      if (!OverwritingInPlace()) return;  // the new tail, before the overwrite
      rlimit limit;
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = kFirstPiece;
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    return RunWithReason(log, false);
  });
  EXPECT_EQ(error, "Stream write error: the log can be restored from its complete new content in " + copy + ": " +
                       strerror(EFBIG));
  const std::string half = ReadFile(log);
  EXPECT_TRUE(half.compare(0, kFirstPiece, stamped, 0, kFirstPiece) == 0) << "the first piece is not the new log's";
  EXPECT_EQ(half.substr(kFirstPiece, 100), bytes.substr(kFirstPiece, 100));  // the rest was never written over
  EXPECT_TRUE(Holds(copy, stamped));
  EXPECT_TRUE(Holds(other, half));
  TFakeOwner next;
  EXPECT_EQ(RunOnce(log, next), "Cannot open file " + log + ": a rewrite was cut short; its complete new content is in " +
                                    copy + ": restore the log from it, then remove it");
  EXPECT_TRUE(next.events.empty());
  EXPECT_TRUE(Holds(log, half));
  unlink(copy.c_str());
#endif
}

// A log in a folder that takes no new file is written in place from a copy
// in the user's private folder. A kill while it is overwritten leaves that
// copy; the next run, with the same private folder, finds it and names it.
TEST_F(ApplyRun, KilledWhileWritingInPlaceInAClosedFolder) {
#ifndef __linux__
  GTEST_SKIP() << "fork, signals and folder permission bits are POSIX";
#else
  const std::string closed = dir / "closed";
  const std::string temp = dir / "temp";
  ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  const std::string closedLog = closed + "/log.adi";
  WriteFile(closedLog, kLog);
  for (const std::string& path : {closed, temp, closedLog}) testutil::GiveToUnprivileged(path);
  ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
  const std::string copy = CompleteCopyIn(temp + "/norvane", closedLog);

  const std::string killed = testutil::RunInChild([&] {
    setenv("XDG_CACHE_HOME", temp.c_str(), 1);
    const pid_t pid = fork();
    if (pid == 0) {
      if (testutil::RunningAsRoot() &&
          (setgroups(0, nullptr) != 0 || setgid(testutil::kUnprivilegedId) != 0 ||
           setuid(testutil::kUnprivilegedId) != 0)) {
        _exit(3);
      }
      norvane::testhooks::whileWritingInPlace = [] {
        if (OverwritingInPlace()) raise(SIGKILL);
      };
      TFakeOwner o;
      RunOnce(closedLog, o, false);
      _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                               : "exited with " + std::to_string(WEXITSTATUS(status));
  });
  EXPECT_EQ(killed, strsignal(SIGKILL));
  const bool copied = Exists(copy);
  EXPECT_TRUE(copied) << "no complete copy in the private folder";
  if (copied) {
    EXPECT_EQ(ReadFile(copy), kStamped);
  }
  const auto next = [&] {
    return testutil::RunUnprivileged([&] {
      setenv("XDG_CACHE_HOME", temp.c_str(), 1);
      TFakeOwner o;
      return RunOnce(closedLog, o, false);
    });
  };
  // The log cut in place: refused, the copy kept.
  const std::string whole = ReadFile(closedLog);
  ASSERT_EQ(truncate(closedLog.c_str(), 10), 0);
  EXPECT_EQ(next(), "Cannot open file " + closedLog + ": a rewrite was cut short; its complete new content is in " +
                        copy + ": restore the log from it, then remove it");
  EXPECT_EQ(NamesIn(closed), std::vector<std::string>{"log.adi"});
  // The log whole, as the kill left it: the copy repeats it and goes.
  WriteFile(closedLog, whole);
  EXPECT_EQ(next(), "");
  EXPECT_FALSE(Exists(copy));
  chmod(closed.c_str(), 0755);
#endif
}

// --- the overwrite in place and what may come in its way ---

#ifdef __linux__
// A file of `bytes` bytes: `head`, then `unit` over and over, then `tail`.
std::string Repeated(const std::string& head, const std::string& unit, std::size_t bytes, const std::string& tail) {
  std::string text = head;
  text.reserve(bytes);
  while (text.size() + unit.size() + tail.size() <= bytes) text += unit;
  return text + tail;
}

// The peak memory of norvane-cli stamping `path`, in bytes, or why it
// could not be measured. /usr/bin/time starts it: a process forked from
// this one would count this one's memory in its peak.
std::string PeakMemoryOfCli(const std::string& path, bool adifRecords, long& bytes) {
  const std::string time = "/usr/bin/time";
  if (access(time.c_str(), X_OK) != 0) return "skip: no " + time;
  const std::string report = path + ".peak";
  std::vector<std::string> argv = {time, "-f", "%M", "-o", report, NORVANE_CLI, "--no-backup", "--cw=5", "--ssb=5",
                                   "--digi=5"};
  if (adifRecords) argv.push_back("--adif-records");
  argv.push_back(path);
  const testutil::TProcessResult result = testutil::RunProgram(argv);
  if (result.exitCode > 1) return "norvane-cli ended with " + std::to_string(result.exitCode);
  std::ifstream in(report);
  long kilobytes = 0;
  if (!(in >> kilobytes)) return "no peak reported";
  bytes = kilobytes * 1024L;
  return "";
}

// What a row finds: set up by the table's test, each row goes its own way.
struct TOverwriteSetup {
  std::string log;    // hard-linked: it is rewritten in place
  std::string other;  // its other name
  std::string bak;
  testutil::TTempDir& dir;
};

struct TOverwriteCase {
  const char* name;
  void (*check)(TOverwriteSetup& s);
};

const std::string kWaitingQso = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";

// The writer's side of "append waits": how its first try at the log went.
int writerAnswer[2] = {-1, -1};
std::string writerLog;
pid_t overwriteWriter = -1;

// The row's bodies.
void AppendWaitsAndIsKept(TOverwriteSetup& s) {
  if (const std::string reason = NoLeaseReason(s.log); !reason.empty()) GTEST_SKIP() << reason;
  ASSERT_EQ(pipe(writerAnswer), 0);
  writerLog = s.log;
  overwriteWriter = -1;
  // Once the log is being overwritten, a logger appends a QSO. Its first
  // open does not wait: it tells whether the log was open to it then. It
  // then opens the log as a logger does, waiting if it must.
  norvane::testhooks::whileWritingInPlace = [] {
    if (!OverwritingInPlace() || overwriteWriter >= 0) return;
    overwriteWriter = fork();
    if (overwriteWriter == 0) {
      int fd = open(writerLog.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
      const char answer = fd >= 0 ? 'o' : errno == EWOULDBLOCK ? 'w' : 'e';
      if (fd >= 0) (void)!write(fd, kWaitingQso.data(), kWaitingQso.size());
      (void)!write(writerAnswer[1], &answer, 1);
      if (fd < 0) fd = open(writerLog.c_str(), O_WRONLY | O_APPEND);
      _exit(fd >= 0 && write(fd, kWaitingQso.data(), kWaitingQso.size()) == static_cast<ssize_t>(kWaitingQso.size()) ? 0 : 1);
    }
    char answer = 'e';
    (void)!read(writerAnswer[0], &answer, 1);
    (void)!write(writerAnswer[1], &answer, 1);  // kept for the test to read
  };
  const std::string error = RunWithReason(s.log, false);
  norvane::testhooks::whileWritingInPlace = nullptr;
  ASSERT_GT(overwriteWriter, 0) << "no overwrite in place";
  int status = -1;
  waitpid(overwriteWriter, &status, 0);
  char answer = 'e';
  (void)!read(writerAnswer[0], &answer, 1);
  close(writerAnswer[0]);
  close(writerAnswer[1]);
  EXPECT_EQ(answer, 'w') << "the logger was let in during the overwrite ('o') or failed ('e')";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadFile(s.log), kStamped + kWaitingQso);
  EXPECT_EQ(ReadFile(s.other), kStamped + kWaitingQso);
}

// A writer the kernel let in before the overwrite ended (here: the time
// the kernel allows, told through the hook, is over at once) fails the run
// with the complete copy named and no count; the writer then appends to the
// new content. A program holding the log open when the overwrite would
// begin (a reader) makes the run refuse it before it is touched.
void WriterLetInOrAReaderFailsTheRun(TOverwriteSetup& s) {
  if (const std::string reason = NoLeaseReason(s.log); !reason.empty()) GTEST_SKIP() << reason;
  ASSERT_EQ(pipe(writerAnswer), 0);
  writerLog = s.log;
  overwriteWriter = -1;
  norvane::testhooks::leaseBreakTime = [](long) { return 0L; };
  norvane::testhooks::whileWritingInPlace = [] {
    if (!OverwritingInPlace() || overwriteWriter >= 0) return;
    overwriteWriter = fork();
    if (overwriteWriter == 0) {
      int fd = open(writerLog.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
      const char answer = fd >= 0 ? 'o' : 'w';
      (void)!write(writerAnswer[1], &answer, 1);
      if (fd < 0) fd = open(writerLog.c_str(), O_WRONLY | O_APPEND);
      _exit(fd >= 0 && write(fd, kWaitingQso.data(), kWaitingQso.size()) == static_cast<ssize_t>(kWaitingQso.size()) ? 0 : 1);
    }
    char answer = 'e';
    // The signal telling of the writer came before the answer (it is
    // taken on the way back from the read).
    (void)!read(writerAnswer[0], &answer, 1);
  };
  TFakeOwner o;
  const std::string copy = CompleteCopyIn(norvane::PrivateFolder(), s.log);
  const std::string error = RunOnce(s.log, o, false);
  norvane::testhooks::whileWritingInPlace = nullptr;
  norvane::testhooks::leaseBreakTime = nullptr;
  ASSERT_GT(overwriteWriter, 0) << "no overwrite in place";
  int status = -1;
  waitpid(overwriteWriter, &status, 0);
  close(writerAnswer[0]);
  close(writerAnswer[1]);
  EXPECT_EQ(error, "File changed while it was being processed: " + s.log + ": its complete new content is in " + copy);
  EXPECT_TRUE(o.events.empty()) << "a count was shown";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(s.log), kStamped + kWaitingQso);
  EXPECT_EQ(ReadFile(copy), kStamped);
  unlink(copy.c_str());

  WriteFile(s.log, kLog);
  const int reader = open(s.log.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  const std::string refused = RunWithReason(s.log, false);
  close(reader);
  EXPECT_EQ(refused, "Cannot create file " + s.log + ": another program has it open");
  EXPECT_EQ(ReadFile(s.log), kLog);
  EXPECT_EQ(s.dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
}

// A file system that copies on write (as told through the hook) with less
// free space than the overwrite takes: refused before the log is touched,
// the complete new content kept and named. With the space, it goes through.
bool cowRoom = false;
void TooLittleSpaceRefusesBeforeWriting(TOverwriteSetup& s) {
  norvane::testhooks::fileSystemSpace = [](norvane::testhooks::TFileSystemSpace& told) {
    told.copyOnWrite = true;
    if (!cowRoom) told.freeBytes = kLog.size() - 1;
  };
  cowRoom = false;
  ClearPrivateFolder();
  const std::string refused = RunWithReason(s.log, false);
  const std::vector<std::string> names = PrivateFolderNames();
  cowRoom = true;
  const std::string copy =
      names.size() == 1 ? norvane::PrivateFolder() + "/" + names.front() : "(" + std::to_string(names.size()) + " copies)";
  const std::string keptBytes = names.size() == 1 ? ReadFile(copy) : "";
  const std::string logBefore = ReadFile(s.log);
  if (names.size() == 1) unlink(copy.c_str());
  const std::string roomy = RunWithReason(s.log, false);
  norvane::testhooks::fileSystemSpace = nullptr;
  EXPECT_EQ(refused, "Cannot create file " + s.log +
                         ": too little free space to overwrite it in place; its complete new content is in " + copy +
                         ": " + strerror(ENOSPC));
  EXPECT_EQ(logBefore, kLog);
  EXPECT_EQ(keptBytes, kStamped);
  EXPECT_EQ(roomy, "");
  EXPECT_EQ(ReadFile(s.log), kStamped);
  EXPECT_EQ(s.dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));

  // A sparse log where no space can be reserved (fallocate refused): its
  // holes take new blocks when written over.
  const std::string holeAt = "Contest log ";
  const std::string afterHole = kLog.substr(holeAt.size());
  constexpr off_t kHole = off_t{4} << 20;
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room ? "room for the holes" : "no room for the holes");
    unlink(s.log.c_str());
    unlink(s.other.c_str());
    const int fd = open(s.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, holeAt.data(), holeAt.size(), 0), static_cast<ssize_t>(holeAt.size()));
    ASSERT_EQ(pwrite(fd, afterHole.data(), afterHole.size(), static_cast<off_t>(holeAt.size()) + kHole),
              static_cast<ssize_t>(afterHole.size()));
    close(fd);
    ASSERT_EQ(link(s.log.c_str(), s.other.c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(s.log.c_str(), &before), 0);
    if (before.st_blocks * 512 >= before.st_size) GTEST_SKIP() << "no sparse files here";
    cowRoom = room;
    const std::string result = testutil::RunInChild([&] {
      if (const std::string why = RefuseFallocate(); !why.empty()) return "skip: " + why;
      norvane::testhooks::fileSystemSpace = [](norvane::testhooks::TFileSystemSpace& told) {
        if (!cowRoom) told.freeBytes = kHole / 2;
      };
      return RunWithReason(s.log, false);
    });
    if (result.starts_with("skip: ")) GTEST_SKIP() << result.substr(6);
    const std::vector<std::string> kept = PrivateFolderNames();
    EXPECT_EQ(s.dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
    const std::string bytes = ReadFile(s.log);
    if (room) {
      EXPECT_EQ(result, "");
      EXPECT_TRUE(bytes.starts_with(holeAt + std::string(kHole, '\0')));
      EXPECT_TRUE(bytes.ends_with(kStamped.substr(kStamped.find("\r\n<EOH>"))));
    } else {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(result, "Cannot create file " + s.log +
                            ": too little free space to overwrite it in place; its complete new content is in " +
                            norvane::PrivateFolder() + "/" + kept.front() + ": " + strerror(ENOSPC));
      EXPECT_EQ(bytes, holeAt + std::string(kHole, '\0') + afterHole);
      struct stat after;
      ASSERT_EQ(stat(s.log.c_str(), &after), 0);
      EXPECT_EQ(after.st_blocks, before.st_blocks) << "the holes were written over";
      ClearPrivateFolder();
    }
  }
}

// Signals that end the program wait until the log is whole, whether they
// come to the thread that overwrites it or to another one.
int heldSignal = 0;
void EndingSignalsAreHeld(TOverwriteSetup& s) {
  for (const int sig : {SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGPWR}) {
    for (const bool otherThread : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (otherThread ? ", to another thread" : ""));
      unlink(s.other.c_str());
      WriteFile(s.log, kLog);
      ASSERT_EQ(link(s.log.c_str(), s.other.c_str()), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        heldSignal = sig;
        if (otherThread) {
          // A thread that takes every signal: the kernel hands it one the
          // overwriting thread holds back.
          std::thread([] {
            for (;;) pause();
          }).detach();
          norvane::testhooks::whileWritingInPlace = [] {
            if (OverwritingInPlace()) kill(getpid(), heldSignal);
          };
        } else {
          norvane::testhooks::whileWritingInPlace = [] {
            if (OverwritingInPlace()) raise(heldSignal);
          };
        }
        TFakeOwner o;
        RunOnce(s.log, o, false);
        _exit(0);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      EXPECT_EQ(ReadFile(s.log), kStamped);
      EXPECT_EQ(ReadFile(s.other), kStamped);
      EXPECT_EQ(s.dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
    }
  }
}

// A second run on the log while the first overwrites it is told so.
std::string secondRun;
std::string secondLog;
void SecondRunIsToldOfTheFirst(TOverwriteSetup& s) {
  if (const std::string reason = NoLeaseReason(s.log); !reason.empty()) GTEST_SKIP() << reason;
  secondLog = s.log;
  secondRun = "(never ran)";
  norvane::testhooks::whileWritingInPlace = [] {
    if (OverwritingInPlace() && secondRun == "(never ran)") secondRun = RunWithReason(secondLog, false);
  };
  const std::string first = RunWithReason(s.log, false);
  norvane::testhooks::whileWritingInPlace = nullptr;
  EXPECT_EQ(secondRun, "Cannot open file " + s.log + ": another run is rewriting this log");
  EXPECT_EQ(first, "");
  EXPECT_EQ(ReadFile(s.log), kStamped);
}

// An immutable log or backup (chattr +i) is refused with the system's own
// reason: not permitted, not "Permission denied".
void ImmutableFilesAreNotPermitted(TOverwriteSetup& s) {
  const std::string chattr = "/usr/bin/chattr";
  WriteFile(s.bak, "older backup");
  for (const std::string& file : {s.log, s.bak}) {
    SCOPED_TRACE(file);
    if (testutil::RunProgram({chattr, "+i", file}).exitCode != 0) GTEST_SKIP() << "no immutable files here";
    const std::string error = RunWithReason(s.log, true);
    testutil::RunProgram({chattr, "-i", file});
    EXPECT_EQ(error, "Cannot create file " + file + ": " + strerror(EPERM));
    EXPECT_EQ(ReadFile(s.log), kLog);
    EXPECT_EQ(ReadFile(s.bak), "older backup");
  }
}

// Hostile records take no more memory than the held-record limit allows,
// by lines and by ADIF's rules: 16 MiB of "<A:0>" tags in a record and in
// the header, and 16 MB of old power fields to cut.
void MemoryStaysBounded(TOverwriteSetup& s) {
  if (testutil::kSanitized) GTEST_SKIP() << "the sanitizer's runtime takes memory of its own";
  constexpr std::size_t kSize = std::size_t{16} << 20;
  constexpr long kMost = 64L << 20;
  const std::string head = "Log\n<EOH>\n";
  const struct {
    const char* name;
    std::string bytes;
  } shapes[] = {
      {"empty fields in a record", Repeated(head + "<CALL:4>DL1X ", "<A:0>", kSize - 64, "<EOR>\n")},
      {"empty fields in the header", Repeated("", "<A:0>", kSize - 64, "\n<EOH>\n<CALL:4>DL1X <EOR>\n")},
      {"old power fields to cut", Repeated(head + "<CALL:4>DL1X ", "<TX_PWR:0>", kSize - 64, "<EOR>\n")},
  };
  const std::string file = s.dir / "hostile.adi";
  for (const auto& shape : shapes) {
    for (const bool adifRecords : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (adifRecords ? ", by ADIF's rules" : ", by lines"));
      WriteFile(file, shape.bytes);
      long peak = 0;
      const std::string failed = PeakMemoryOfCli(file, adifRecords, peak);
      if (failed.starts_with("skip: ")) GTEST_SKIP() << failed.substr(6);
      ASSERT_EQ(failed, "");
      EXPECT_LT(peak, kMost) << "peak memory " << (peak >> 20) << " MiB";
    }
  }
}

class OverwriteInPlace : public ApplyRun, public testing::WithParamInterface<TOverwriteCase> {};

TEST_P(OverwriteInPlace, KeepsEveryQso) {
  TOverwriteSetup setup{log, dir / "other.adi", bak, dir};
  ASSERT_EQ(link(log.c_str(), setup.other.c_str()), 0);
  GetParam().check(setup);
}

INSTANTIATE_TEST_SUITE_P(, OverwriteInPlace,
                         testing::Values(TOverwriteCase{"AppendWaitsAndIsKept", AppendWaitsAndIsKept},
                                         TOverwriteCase{"WriterLetInOrAReaderFailsTheRun",
                                                        WriterLetInOrAReaderFailsTheRun},
                                         TOverwriteCase{"TooLittleSpaceRefusesBeforeWriting",
                                                        TooLittleSpaceRefusesBeforeWriting},
                                         TOverwriteCase{"EndingSignalsAreHeld", EndingSignalsAreHeld},
                                         TOverwriteCase{"SecondRunIsToldOfTheFirst", SecondRunIsToldOfTheFirst},
                                         TOverwriteCase{"ImmutableFilesAreNotPermitted",
                                                        ImmutableFilesAreNotPermitted},
                                         TOverwriteCase{"MemoryStaysBounded", MemoryStaysBounded}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// Where no lease can be had (here: not the log's owner, in a folder that is
// the runner's) the log is read without one and the run goes through.
TEST_F(ApplyRun, LogReadWithoutALease) {
#ifndef __linux__
  GTEST_SKIP() << "leases are Linux";
#else
  if (!testutil::RunningAsRoot()) GTEST_SKIP() << "giving the log another owner needs root";
  testutil::GiveToUnprivileged(dir.Path());
  chmod(log.c_str(), 0666);  // root's, writable by all
  const std::string shown = testutil::RunUnprivileged([&] {
    std::string why = NoLeaseReason(log);
    if (why.empty()) return std::string("a lease could be had after all");
    bool leased = true;
    TFakeOwner o;
    TBeforeCommit probe([&] { leased = LeaseListedOn(log); });
    const std::string error = RunOnce(log, o, false);
    std::string shown = leased ? "leased" : "not leased";
    for (const auto& e : o.events) shown += " | " + e;
    return shown + " | error: " + error;
  });
  EXPECT_EQ(shown, "not leased | " + kMessage3 + " | error: ");
  EXPECT_EQ(ReadFile(log), kStamped);
#endif
}

// --- the log changed while the run went on ---

// The new log goes in place only over the file that was read, as it was
// read. Otherwise the run fails before anything is written and without a
// count, and the log stays as it now stands.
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
    bool backupStays = true;        // after the backup: it stays
  } cases[] = {
      {"a QSO appended", [&] { WriteFile(log, kLog + qso); }, kLog + qso, false, false},
      {"replaced by another file", [&] {
         WriteFile(other, kLog);
         rename(other.c_str(), log.c_str());
       }, kLog},
      {"deleted", [&] { unlink(log.c_str()); }, std::nullopt},
      {"rewritten to the same size", [&] {
         WriteFile(log, sameSize);
         const timespec times[2] = {{946684800, 0}, {946684800, 0}};
         utimensat(AT_FDCWD, log.c_str(), times, 0);
       }, sameSize, false, false},
      {"hard-linked log with a QSO appended", [&] { WriteFile(log, kLog + qso); }, kLog + qso, true, false},
  };
  // Met by the run's checks before the backup is staged, or by the log's
  // own commit after it. A log replaced or deleted meanwhile leaves the
  // staged backup, the log as read, as the backup; a log written to in
  // place still holds what was read and more: the staged backup goes, and
  // the log keeps its one name.
  for (const bool afterBackup : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (afterBackup ? ", after the backup" : ""));
      WriteFile(log, kLog);
      unlink(bak.c_str());
      unlink(other.c_str());
      if (c.hardLinked) {
        ASSERT_EQ(link(log.c_str(), other.c_str()), 0);
      }
      TFakeOwner o;
      std::optional<TBeforeCommit> before;
      std::optional<TBetweenCommits> between;
      if (afterBackup) {
        between.emplace(c.change);
      } else {
        before.emplace(c.change);
      }
      EXPECT_EQ(RunOnce(log, o), "File changed while it was being processed: " + log);
      EXPECT_TRUE(o.events.empty());
      if (c.now) {
        EXPECT_EQ(ReadFile(log), *c.now);
      } else {
        EXPECT_FALSE(Exists(log));
      }
      std::vector<std::string> names{"log.adi"};
      if (!c.now) names.clear();
      if (afterBackup && c.backupStays) {
        EXPECT_EQ(ReadFile(bak), kLog);
        names.push_back("log.bak");
      }
      if (c.hardLinked) names.push_back("other.adi");
      EXPECT_EQ(dir.List(), names);
    }
  }
#endif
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
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(ReadFile(other), kStamped);
  EXPECT_EQ(ReadFile(bak), kLog);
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
  EXPECT_EQ(RunOnce(linkPath, owner), "");
  struct stat st;
  ASSERT_EQ(lstat(linkPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), kStamped);
  EXPECT_EQ(ReadFile(dir / "link.bak"), kLog);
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

// The new log and the backup keep the log's ACLs and extended attributes:
// a user given access by an ACL keeps it, and the ACL's mask stays its own
// (here rw-, while the owning group's entry is r--).
TEST_F(ApplyRun, AclsAndExtendedAttributesStay) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX ACLs and extended attributes; Windows: TheRewriteKeepsTheLogsAttributes";
#else
  ASSERT_EQ(chmod(log.c_str(), 0640), 0);
  const auto acl = testutil::RunProgram({"/usr/bin/setfacl", "-m", "u:nobody:rw-,g::r--,m::rw-", log});
  if (acl.exitCode != 0) GTEST_SKIP() << "no ACLs here: " << acl.err;
  const std::string note = "contest";
  if (setxattr(log.c_str(), "user.norvane.note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here";
  }
  auto attribute = [](const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? std::string("none") : value.substr(0, static_cast<std::size_t>(n));
  };
  const std::string before = attribute(log, "system.posix_acl_access");
  const auto shown = testutil::RunProgram({"/usr/bin/getfacl", "-cp", log});
  const std::string hardLinked = dir / "other.adi";
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "written in place" : "replaced");
    if (inPlace) {
      ASSERT_EQ(link(log.c_str(), hardLinked.c_str()), 0);
    }
    WriteFile(log, kLog);
    EXPECT_EQ(RunOnce(log, owner), "");
    EXPECT_EQ(ReadFile(log), kStamped);
    for (const std::string& path : {log, bak}) {
      SCOPED_TRACE(path);
      EXPECT_EQ(attribute(path, "system.posix_acl_access"), before);
      EXPECT_EQ(attribute(path, "user.norvane.note"), note);
      EXPECT_EQ(testutil::RunProgram({"/usr/bin/getfacl", "-cp", path}).out, shown.out);
    }
    // The user the ACL names may still write the log.
    testutil::GiveToUnprivileged(dir.Path());
    EXPECT_EQ(testutil::RunUnprivileged([&] {
                const int fd = open(log.c_str(), O_WRONLY);
                if (fd >= 0) close(fd);
                return std::string(fd >= 0 ? "writable" : "refused");
              }),
              "writable");
  }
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
  const std::size_t kNul = 20;  // the empty piece stands for a NUL byte
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const int count = static_cast<int>(rng() % 60);
    for (int i = 0; i < count; ++i) {
      const std::size_t k = rng() % std::size(pieces);
      bytes += k == kNul ? std::string(1, '\0') : std::string(pieces[k]);
    }
    const TPowerValues values{std::to_string(rng() % 200), "", "7", rng() % 2 == 0};

    norvane::TLineBreaks breaks;
    norvane::TLineList lines = norvane::SplitLines(bytes, &breaks);
    const auto expected = norvane::ApplyTxPwr(lines, values);

    WriteFile(log, bytes);
    const auto outcome = RunSteps(log, values, false);
    ASSERT_EQ(outcome.LeftAlone, expected.LeftAlone) << testing::PrintToString(bytes);
    ASSERT_EQ(outcome.HeaderSeen, expected.HeaderSeen) << testing::PrintToString(bytes);
    ASSERT_EQ(outcome.RecordsSet, expected.RecordsSet) << testing::PrintToString(bytes);
    if (expected.HeaderSeen) {
      ASSERT_EQ(ReadFile(log), norvane::JoinLines(lines, &breaks)) << testing::PrintToString(bytes);
    } else {
      ASSERT_EQ(ReadFile(log), bytes);
    }
  }
}

}  // namespace

namespace {

// The run learns how each line reads by ADIF's tags from the stamping's own
// walk over it, and reads a line with the tag lexer only where it cannot
// (a line that begins inside a field's data, a tag longer than the lexer
// takes a tag to be). Both ways must give every break as the line list
// writes it in the log: the line list reads every byte
// with the lexer. The backup is the log as it was, byte for byte.
TEST(ApplyRunMatchesTheLineList, WhereTheLexerReadsItself) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string bak = dir / "log.bak";
  std::mt19937 rng(1217);
  const auto tag = [](std::size_t nameSize, const char* rest) {
    std::string t(1, '<');
    t.append(nameSize, 'N');
    return t.append(rest);
  };
  const std::size_t kMax = norvane::TAdifLexer::kMaxTag;
  const std::string pieces[] = {"<EOH>\r\n", "<EOR>", "<eor>", "<CALL:4>DL1X ", "<MODE:2>CW ", "<mode:3>ssb ",
                                "<TX_PWR:3>100 ", "<tx_pwr:1>5", "\r", "\n", "\r\n", "x", " ",
                                "<NOTES:3>", "<NOTES:12>", "<COMMENT:40>", "<A:2",
                                // a field the stamping reads and the lexer, its tag being too long, does not
                                tag(kMax, ":4>"), tag(kMax - 6, ":2>"),
                                "<TX_PWR:" + std::string(norvane::TAdifLexer::kMaxTag, '0') + "3>100 "};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const int count = static_cast<int>(rng() % 50);
    for (int i = 0; i < count; ++i) bytes += pieces[rng() % std::size(pieces)];
    const TPowerValues values{.CW = "5", .SSB = "<eor>", .DIGI = "7", .OnlyNew = rng() % 3 == 0};

    norvane::TLineBreaks breaks;
    const norvane::TLineList read = norvane::SplitLines(bytes, &breaks);
    norvane::TLineList stamped = read;
    const auto expected = norvane::ApplyTxPwr(stamped, values);

    WriteFile(log, bytes);
    unlink(bak.c_str());
    const norvane::TApplyOutcome outcome = RunSteps(log, values);
    const std::string after = expected.HeaderSeen ? norvane::JoinLines(stamped, &breaks) : bytes;
    ASSERT_EQ(ReadFile(log), after) << "round " << round;
    // Only a run that changes some byte writes, and backs up what it read.
    ASSERT_EQ(outcome.Changed && outcome.HeaderSeen, after != bytes) << "round " << round;
    if (after != bytes) {
      ASSERT_EQ(ReadFile(bak), bytes) << "round " << round;
    } else {
      ASSERT_FALSE(Exists(bak)) << "round " << round;
    }
  }
}

// --- the window's run, outcome by outcome ---

// Each outcome of a window run over a log with an earlier backup beside it:
// the boxes shown, in order, each with its icon ("info", "question",
// "error"), and the log's and the backup's bytes after it. Where nothing is
// written, the earlier backup is still there as it was; no file is ever
// left beside them.
struct TOutcomeCase {
  const char* name;
  std::string log;
  std::vector<norvane::TMisreadAnswer> answers{};
  bool onlyNew = false;
  bool readOnly = false;            // the log read-only, the run unprivileged
  int changeLog = 0;                // a QSO appended: 1 before the commit's checks, 2 once the backup is in place
  int failFolderSync = 0;           // which sync of a folder fails (EIO), counting from 1; 0: none
  std::vector<std::string> boxes{};   // "%LOG%" stands for the log's path
  std::string logAfter{};
  std::string backupAfter{};
};

void PrintTo(const TOutcomeCase& c, std::ostream* os) { *os << c.name; }

const std::string kEarlierBackup = "earlier backup";
const std::string kQso = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";
// One field a line, an SSB record and an old power field among them: by
// lines only the <EOR> line is read, so the SSB record would get the value
// for other modes and keep its old field beside the new one.
const std::string kSpread = "Log\n<EOH>\n<CALL:4>DL1X\n<MODE:3>SSB\n<TX_PWR:3>100\n<EOR>\n";
const std::string kSpreadQuestion =
    "question: Всего обработано 1 записей.\n\n"
    "Записей из нескольких строк: 1 (прочитана только строка с <EOR>).\n\n"
    "По строкам такой файл читается неверно. Файл ещё не записан.\n"
    "«Читать по правилам ADIF»: прочитать его заново по тегам <EOH> и <EOR>.\n"
    "«Записать как есть»: записать прочитанное по строкам.\n"
    "«Отмена»: ничего не записывать.";
const std::string kAllOld = "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n";

class RunOutcomes : public testing::TestWithParam<TOutcomeCase> {};

TEST_P(RunOutcomes, BoxesLogAndBackup) {
  const TOutcomeCase& c = GetParam();
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string bak = dir / "log.bak";
  WriteFile(log, c.log);
  WriteFile(bak, kEarlierBackup);
  TPowerValues values = kValues;
  values.OnlyNew = c.onlyNew;
  const auto run = [&] {
    TFakeOwner owner;
    owner.answers = c.answers;
    std::optional<TBeforeCommit> before;
    std::optional<TBetweenCommits> between;
    const auto append = [&] { WriteFile(log, c.log + kQso); };
    if (c.changeLog == 1) before.emplace(append);
    if (c.changeLog == 2) between.emplace(append);
#ifndef _WIN32
    if (c.failFolderSync) FailSyncs(S_IFDIR, c.failFolderSync);
#endif
    std::vector<std::string> boxes;
    try {
      ApplyToFile(log, values, true, false, owner);
    } catch (const norvane::TRunFailure& e) {
      owner.events.push_back(std::string("error ") + e.what() + " | " + e.Detail());
    }
#ifndef _WIN32
    norvane::testhooks::sync = nullptr;
#endif
    std::string shown;
    for (std::string e : owner.events) {
      if (const auto bar = e.rfind(" | Norvane"); bar != std::string::npos && bar + 10 == e.size()) e.resize(bar);
      const auto space = e.find(' ');
      if (e.compare(0, space, "message") == 0) e = "info" + e.substr(space);
      shown += e.insert(e.find(' '), ":") + "\n";
    }
    return shown;
  };
  std::string shown;
  if (c.readOnly) {
    chmod(log.c_str(), 0444);
    testutil::GiveToUnprivileged(dir.Path());
    testutil::GiveToUnprivileged(log);
    testutil::GiveToUnprivileged(bak);
    shown = testutil::RunUnprivileged(run);
  } else {
    shown = run();
  }
  std::string expected;
  for (std::string box : c.boxes) {
    for (auto at = box.find("%LOG%"); at != std::string::npos; at = box.find("%LOG%")) box.replace(at, 5, log);
    expected += box + "\n";
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(ReadFile(log), c.logAfter);
  EXPECT_EQ(ReadFile(bak), c.backupAfter);
  std::vector<std::string> names = dir.List();
  const bool noted = std::erase(names, std::string("log.bak.undo")) > 0;
  EXPECT_EQ(names, (std::vector<std::string>{"log.adi", "log.bak"}));
  if (noted) {  // the note of an undo stands only beside a run's new log and its backup
    EXPECT_NE(c.logAfter, c.backupAfter);
  }
}

// The cases, apart from the macro: some hold only on POSIX systems.
const TOutcomeCase kRunOutcomeCases[] = {
        TOutcomeCase{.name = "CleanLog",
                     .log = kLog,
                     .boxes = {"info: Всего обработано 3 записей."},
                     .logAfter = kStamped,
                     .backupAfter = kLog},
        TOutcomeCase{.name = "MisreadReadByAdifRules",
                     .log = kSpread,
                     .answers = {norvane::TMisreadAnswer::ReadByAdifRules},
                     .boxes = {kSpreadQuestion, "check: ADIF", "info: Всего обработано 1 записей."},
                     .logAfter = "Log\n<EOH>\n<CALL:4>DL1X\n<MODE:3>SSB\n<TX_PWR:2>10 <EOR>\n",
                     .backupAfter = kSpread},
        TOutcomeCase{.name = "MisreadWrittenAsIs",
                     .log = kSpread,
                     .answers = {norvane::TMisreadAnswer::WriteAsIs},
                     .boxes = {kSpreadQuestion,
                               "info: Всего обработано 1 записей.\n\n"
                               "Записей из нескольких строк: 1 (прочитана только строка с <EOR>).\n"
                               "Такой файл читается по тегам, если отметить «Читать файл по правилам ADIF»."},
                     .logAfter = "Log\r\n<EOH>\r\n<CALL:4>DL1X\r\n<MODE:3>SSB\r\n<TX_PWR:3>100\r\n<TX_PWR:1>7 <EOR>\r\n",
                     .backupAfter = kSpread},
        TOutcomeCase{.name = "MisreadCancelled",
                     .log = kSpread,
                     .answers = {norvane::TMisreadAnswer::Cancel},
                     .boxes = {kSpreadQuestion},
                     .logAfter = kSpread,
                     .backupAfter = kEarlierBackup},
        TOutcomeCase{.name = "EveryRecordSkipped",
                     .log = kAllOld,
                     .onlyNew = true,
                     .boxes = {"info: Всего обработано 0 записей.\n\n"
                               "Пропущено записей, в которых уже есть TX_PWR: 1 («Пропускать прежние значения»).\n\n"
                               "Файл оставлен как был: новых значений в нём нет, ни он, ни резервная копия не "
                               "записаны."},
                     .logAfter = kAllOld,
                     .backupAfter = kEarlierBackup},
        TOutcomeCase{.name = "NoHeaderEnd",
                     .log = "Notes\n<CALL:4>DL1X <MODE:2>CW\n",
                     // Neither <EOH> nor <EOR>: ADIF's rules find no log either.
                     .boxes = {"info: Файл не изменён: в нём нет ни тега <EOH>, ни тега <EOR>, это не журнал ADIF."},
                     .logAfter = "Notes\n<CALL:4>DL1X <MODE:2>CW\n",
                     .backupAfter = kEarlierBackup},
#ifndef _WIN32  // Windows: ReadOnlyAttributeRefusesTheRewriteAndTheBackup
        TOutcomeCase{.name = "ReadOnlyLog",
                     .log = kLog,
                     .readOnly = true,
                     .boxes = {"error: Cannot create file %LOG% | Причина: нет доступа.\nЖурнал не изменён."},
                     .logAfter = kLog,
                     .backupAfter = kEarlierBackup},
        // The backup's folder sync goes through; the one after the log took
        // its name fails: the log is written, and the box says so.
        TOutcomeCase{.name = "SyncFailsOnceTheLogIsInPlace",
                     .log = kLog,
                     .failFolderSync = 2,
                     .boxes = {"error: Stream write error | Файл: %LOG%\nПричина: ошибка ввода-вывода."
                               "\nЖурнал записан, но система не подтвердила, что он сохранён на диске."},
                     .logAfter = kStamped,
                     .backupAfter = kLog},
#endif
        TOutcomeCase{.name = "LogChangedDuringTheRun",
                     .log = kLog,
                     .changeLog = 1,
                     .boxes = {"error: File changed while it was being processed: %LOG% | "
                               "Журнал не записан: его изменила другая программа."},
                     .logAfter = kLog + kQso,
                     .backupAfter = kEarlierBackup},
        TOutcomeCase{.name = "LogsOwnCommitFailsAfterTheBackups",
                     .log = kLog,
                     .changeLog = 2,
                     .boxes = {"error: File changed while it was being processed: %LOG% | "
                               "Журнал не записан: его изменила другая программа. Прежняя резервная копия "
                               "осталась на месте."},
                     .logAfter = kLog + kQso,
                     .backupAfter = kEarlierBackup}};

INSTANTIATE_TEST_SUITE_P(ApplyRun, RunOutcomes, testing::ValuesIn(kRunOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#ifndef _WIN32
namespace {

// --- the backup: the old log itself where it can be, else a copy ---

// Each kind of log, and what stands beside it, with the backup it gets:
// its bytes (always the log as it was), whether it is the old log's own
// file (same inode) or a copy, the log's bytes after the run, and the
// failure text where the run fails.
struct TBackupCase {
  const char* name;
  std::string log = kLog;           // the log's bytes
  bool adifRecords = false;
  // Makes the log at `path` (and may name another); "" or why it cannot be had here.
  std::function<std::string(testutil::TTempDir& dir, std::string& path, std::unique_ptr<TSmallDisk>& disk)> setup{};
  std::string kind{};                  // "same file" or "copy"
  std::string error{};                 // the failure text ("%BAK%" the backup's path), "" when it goes through
  std::optional<std::string> logAfter{};     // default: stamped
  std::optional<std::string> backupAfter{};  // default: the log as it was; nullopt with an error: no backup
};

const std::string kCrLfLog = "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <EOR>\r\n<CALL:4>DL2X <MODE:3>SSB <EOR>\r\n";
const std::string kCrLfStamped =
    "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n";
const std::string kLfByAdif =
    "Contest log <ADIF_VER:5>3.1.0\n<EOH>\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\n"
    "<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR>\n<CALL:4>DL3X <MODE:3>FT8 <TX_PWR:1>7 <EOR>";

void PrintTo(const TBackupCase& c, std::ostream* os) { *os << c.name; }

class Backup : public testing::TestWithParam<TBackupCase> {};

TEST_P(Backup, BytesKindLogAndFailure) {
  const TBackupCase& c = GetParam();
  ClearPrivateFolder();
  testutil::TTempDir dir;
  std::unique_ptr<TSmallDisk> disk;  // unmounted before the folder goes
  std::string path = dir / "log.adi";
  if (c.setup) {
    if (const std::string why = c.setup(dir, path, disk); !why.empty()) GTEST_SKIP() << why;
  }
  if (!Exists(path)) WriteFile(path, c.log);
  const std::string bak = norvane::ReplaceExtension(path, ".bak");
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  TPowerValues values = kValues;
  values.AdifRecords = c.adifRecords;
  std::string error;
  std::string kind;
  bool counted = false;
  try {
    norvane::TApplyRun run(path, values);
    run.Stamp();
    ASSERT_TRUE(run.WillWrite());
    run.CommitBackup();
    kind = run.BackupKind();
    run.CommitLog();
    counted = true;
  } catch (const norvane::TFileError& e) {
    error = e.what();
  }
  norvane::testhooks::betweenCommits = nullptr;
  std::string expectedError = c.error;
  if (const auto at = expectedError.find("%BAK%"); at != std::string::npos) expectedError.replace(at, 5, bak);
  if (const auto at = expectedError.find("%LOG%"); at != std::string::npos) expectedError.replace(at, 5, path);
  EXPECT_EQ(error, expectedError);
  EXPECT_EQ(counted, c.error.empty());
  if (!c.kind.empty()) {
    EXPECT_EQ(kind, c.kind);
  }
  EXPECT_EQ(ReadFile(path), c.logAfter ? *c.logAfter : c.adifRecords ? kLfByAdif : c.log == kCrLfLog ? kCrLfStamped : kStamped);
  const std::optional<std::string> backupAfter = c.error.empty() && !c.backupAfter ? c.log : c.backupAfter;
  if (backupAfter && !c.error.empty()) {
    EXPECT_EQ(ReadFile(bak), *backupAfter);
  } else if (backupAfter) {
    EXPECT_EQ(ReadFile(bak), *backupAfter);
    struct stat st;
    ASSERT_EQ(lstat(bak.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u) << "the backup shares its file with another name";
    EXPECT_EQ(st.st_dev == before.st_dev && st.st_ino == before.st_ino, c.kind == "same file")
        << "the backup is the old log's own file only where it says so";
    EXPECT_EQ(st.st_mode & 06000, 0u) << "set-id bits on the backup";
  } else if (c.error.empty() || c.error.find("%BAK%") == std::string::npos) {
    EXPECT_FALSE(Exists(bak));
  }
  EXPECT_TRUE(PrivateFolderIsEmpty()) << "a complete copy stayed";
}

INSTANTIATE_TEST_SUITE_P(
    ApplyRun, Backup,
    testing::Values(
        TBackupCase{.name = "CrLfLog", .log = kCrLfLog, .kind = "same file"},
        TBackupCase{.name = "LfLog", .kind = "same file"},
        TBackupCase{.name = "LfLogByAdifRecords", .adifRecords = true, .kind = "same file"},
        TBackupCase{.name = "SetIdLog",
                    .setup = [](testutil::TTempDir&, std::string& path, auto&) {
                      WriteFile(path, kLog);
                      chmod(path.c_str(), 02644);
                      return std::string();
                    },
                    .kind = "copy"},
        TBackupCase{.name = "HardLinkedLog",
                    .setup = [](testutil::TTempDir& dir, std::string& path, auto&) {
                      WriteFile(path, kLog);
                      return std::string(link(path.c_str(), (dir / "other.adi").c_str()) == 0 ? "" : "no hard links");
                    },
                    .kind = "copy"},
        TBackupCase{.name = "LinkPlantedAtTheBackupsName",
                    .setup = [](testutil::TTempDir& dir, std::string&, auto&) {
                      WriteFile(dir / "victim.txt", "not a log");
                      (void)symlink((dir / "victim.txt").c_str(), (dir / "log.bak").c_str());
                      return std::string();
                    },
                    .kind = "same file"},
        TBackupCase{.name = "BackupThatWouldBeTheLog",
                    .setup = [](testutil::TTempDir& dir, std::string& path, auto&) {
                      WriteFile(path, kLog);
                      (void)link(path.c_str(), (dir / "log.bak").c_str());
                      return std::string();
                    },
                    .error = "Cannot create file %BAK%: the backup would replace the log itself",
                    .logAfter = kLog,
                    .backupAfter = kLog},
        TBackupCase{.name = "LogAppendedToOnceTheBackupIsTheOldFile",
                    .setup = [](testutil::TTempDir&, std::string& path, auto&) {
                      static std::string log;
                      log = path;
                      norvane::testhooks::betweenCommits = [] {
                        norvane::testhooks::betweenCommits = nullptr;
                        WriteFile(log, kLog + kQso);
                      };
                      return std::string();
                    },
                    .error = "File changed while it was being processed: " "%LOG%",
                    .logAfter = kLog + kQso},
        // The link cannot cross to the other file system: a copy.
        TBackupCase{.name = "LogThroughALinkFromAnotherFileSystem",
                    .setup = [](testutil::TTempDir& dir, std::string& path, std::unique_ptr<TSmallDisk>& disk) {
                      disk = std::make_unique<TSmallDisk>(dir / "disk", 1 << 20);
                      if (!disk->Refused().empty()) return disk->Refused();
                      WriteFile(dir / "disk/real.adi", kLog);
                      path = dir / "link.adi";
                      (void)symlink((dir / "disk/real.adi").c_str(), path.c_str());
                      return std::string();
                    },
                    .kind = "copy"}),
    [](const auto& info) { return std::string(info.param.name); });


// --- what the run trusts beside the log ---

// The run works in the folder it opened with the log, puts the new log in
// place only over the file it read, checks every sync, and trusts only its
// own complete copies. Each row sets a log in dir/logs up, may change
// something at one of the run's hooks (no sleeps), and says what the run
// reports and what stands after it; "other" stands for a folder the log's
// folder could be swapped for (a root-only one), which must stay untouched.

// Tells every change to a folder's entries and their files since it was
// made (inotify): a file moved away and back again shows, though the folder
// looks the same after.
class TFolderWatch {
 public:
  explicit TFolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(),
                                              IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE | IN_CREATE |
                                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF) >= 0;
  }
  ~TFolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  bool Watching() const { return watching_; }
  // The names changed, one per change ("" for the folder itself).
  std::vector<std::string> Changes() const {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.emplace_back(event->len ? event->name : "");
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int fd_;
  bool watching_ = false;
};

struct TGuardEnv {
  testutil::TTempDir dir;
  std::string logs = dir / "logs";
  std::string log = logs + "/log.adi";
  std::string bak = logs + "/log.bak";
  std::string other = dir / "other";
  std::string moved = dir / "moved";
  std::vector<std::string> planted;  // files the run must name as suspicious
  std::optional<TFolderWatch> otherWatch;  // where a row looks for a change undone again
};

struct TGuardCase {
  const char* name;
  bool backup = true;
  bool hardLinked = false;                 // rewritten in place
  std::function<void(TGuardEnv&)> arrange{};  // before the run: hooks, planted files
  std::string error{};                       // with the system's reason; "%LOG%" the log's path
  std::function<void(TGuardEnv&)> check{};   // what stands after it
};

void PrintTo(const TGuardCase& c, std::ostream* os) { *os << c.name; }

TGuardEnv* gGuard = nullptr;

// Swaps the log's folder for a link to another folder.
void SwapTheFolder() {
  rename(gGuard->logs.c_str(), gGuard->moved.c_str());
  (void)symlink(gGuard->other.c_str(), gGuard->logs.c_str());
}

// The folder standing in for a root-only one is as it was.
void OtherUntouched(TGuardEnv& e) {
  EXPECT_EQ(NamesIn(e.other), (std::vector<std::string>{"log.adi", "log.bak"}));
  EXPECT_EQ(ReadFile(e.other + "/log.adi"), "root's log");
  EXPECT_EQ(ReadFile(e.other + "/log.bak"), "root's backup");
}

class RunGuards : public testing::TestWithParam<TGuardCase> {};

TEST_P(RunGuards, ReportAndWhatStands) {
  const TGuardCase& c = GetParam();
  ClearPrivateFolder();
  TGuardEnv e;
  gGuard = &e;
  ASSERT_EQ(mkdir(e.logs.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(e.other.c_str(), 0700), 0);
  WriteFile(e.other + "/log.adi", "root's log");
  WriteFile(e.other + "/log.bak", "root's backup");
  WriteFile(e.log, kLog);
  if (c.hardLinked) {
    ASSERT_EQ(link(e.log.c_str(), (e.logs + "/other.adi").c_str()), 0);
  }
  if (c.arrange) c.arrange(e);
  std::string error;
  bool counted = false;
  std::vector<std::string> suspicious;
  try {
    norvane::TApplyRun run(e.log, kValues, {.backup = c.backup});
    suspicious = run.SuspiciousCopies();
    run.Stamp();
    run.CommitBackup();
    run.CommitLog();
    counted = true;
  } catch (const norvane::TFileError& x) {
    error = x.Text([](const std::string& p) { return p; }, true);
  }
  norvane::testhooks::beforeCommit = nullptr;
  norvane::testhooks::beforeRename = nullptr;
  norvane::testhooks::betweenCommits = nullptr;
  norvane::testhooks::sync = nullptr;
  gGuard = nullptr;
  std::string expected = c.error;
  if (const auto at = expected.find("%LOG%"); at != std::string::npos) expected.replace(at, 5, e.log);
  EXPECT_EQ(error, expected);
  EXPECT_EQ(counted, c.error.empty()) << "a count only for a run that went through";
  std::sort(suspicious.begin(), suspicious.end());
  std::sort(e.planted.begin(), e.planted.end());
  EXPECT_EQ(suspicious, e.planted);
  OtherUntouched(e);
  if (c.check) c.check(e);
}

INSTANTIATE_TEST_SUITE_P(
    ApplyRun, RunGuards,
    testing::Values(
        TGuardCase{.name = "FolderSwappedBeforeTheBackup",
                   .arrange = [](TGuardEnv&) { norvane::testhooks::beforeCommit = SwapTheFolder; },
                   .error = "File changed while it was being processed: %LOG%",
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(NamesIn(e.moved), std::vector<std::string>{"log.adi"});
                     EXPECT_EQ(ReadFile(e.moved + "/log.adi"), kLog);
                   }},
        // The backup is already in place; the exchange goes to the folder
        // first opened, finds it no longer at its path, and is undone.
        TGuardCase{.name = "FolderSwappedBeforeTheRename",
                   .arrange = [](TGuardEnv&) { norvane::testhooks::beforeRename = SwapTheFolder; },
                   .error = "File changed while it was being processed: %LOG%",
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(NamesIn(e.moved), std::vector<std::string>{"log.adi"});
                     EXPECT_EQ(ReadFile(e.moved + "/log.adi"), kLog);
                   }},
        // The backup is staged in the folder first opened, never in the one
        // now at its path; the run fails, the staged backup goes and the
        // earlier one is untouched.
        TGuardCase{.name = "FolderSwappedOnceTheBackupIsStaged",
                   .arrange = [](TGuardEnv& e) {
                     WriteFile(e.bak, "the earlier backup");
                     e.otherWatch.emplace(e.other);
                     ASSERT_TRUE(e.otherWatch->Watching());
                     norvane::testhooks::betweenCommits = SwapTheFolder;
                   },
                   .error = "File changed while it was being processed: %LOG%",
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(e.otherWatch->Changes(), std::vector<std::string>{})
                         << "a file in the folder swapped in was moved or changed";
                     EXPECT_EQ(NamesIn(e.moved), (std::vector<std::string>{"log.adi", "log.bak"}));
                     EXPECT_EQ(ReadFile(e.moved + "/log.adi"), kLog);
                     EXPECT_EQ(ReadFile(e.moved + "/log.bak"), "the earlier backup");
                   }},
        // An editor's save by rename in the last moment: the exchange brings
        // it back, and it gets its name again; the backup holds the log read.
        TGuardCase{.name = "ExchangeWithAReplacedFileKeepsTheReplacement",
                   .arrange = [](TGuardEnv&) {
                     norvane::testhooks::beforeRename = [] {
                       WriteFile(gGuard->logs + "/save.tmp", "the editor's save");
                       rename((gGuard->logs + "/save.tmp").c_str(), gGuard->log.c_str());
                     };
                   },
                   .error = "File changed while it was being processed: %LOG%",
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(ReadFile(e.log), "the editor's save");
                     EXPECT_EQ(ReadFile(e.bak), kLog);
                     EXPECT_EQ(NamesIn(e.logs), (std::vector<std::string>{"log.adi", "log.bak"}));
                   }},
        TGuardCase{.name = "SyncErrorOnTheLogsNewFile",
                   .arrange = [](TGuardEnv&) { FailSyncs(S_IFREG); },
                   .error = "Stream write error: " + std::string(strerror(EIO)),
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(ReadFile(e.log), kLog);
                     EXPECT_EQ(NamesIn(e.logs), std::vector<std::string>{"log.adi"}) << "the backup stays a second name";
                   }},
        TGuardCase{.name = "SyncErrorOnTheFolder",
                   .arrange = [](TGuardEnv&) { FailSyncs(S_IFDIR); },
                   .error = "Stream write error: " + std::string(strerror(EIO)),
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(ReadFile(e.log), kLog);
                     if (Exists(e.bak)) {
                       EXPECT_EQ(ReadFile(e.bak), kLog);
                     }
                   }},
        TGuardCase{.name = "SyncErrorOnTheCompleteCopysFolder",
                   .backup = false,
                   .hardLinked = true,
                   .arrange = [](TGuardEnv&) { FailSyncs(S_IFDIR); },
                   .error = "Stream write error: " + std::string(strerror(EIO)),
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(ReadFile(e.log), kLog);
                     EXPECT_EQ(ReadFile(e.logs + "/other.adi"), kLog);
                     EXPECT_TRUE(PrivateFolderIsEmpty());
                   }},
        // Files under a complete copy's name that this user's run did not
        // leave in its private folder: beside the log, a link in the
        // private folder, and (as root) one owned by another user there.
        TGuardCase{.name = "PlantedCopiesAreNotTrusted",
                   .hardLinked = true,
                   .arrange = [](TGuardEnv& e) {
                     struct stat st;
                     ASSERT_EQ(stat(e.log.c_str(), &st), 0);
                     const std::string name = norvane::CompleteCopyName(e.log);
                     const std::string folder = norvane::PrivateFolder();
                     std::filesystem::create_directories(folder);
                     chmod(folder.c_str(), 0700);
                     WriteFile(e.logs + "/" + name, "another user's bytes");
                     e.planted.push_back(e.logs + "/" + name);
                     if (testutil::RunningAsRoot()) {
                       WriteFile(folder + "/" + name, "another user's bytes");
                       ASSERT_EQ(chown((folder + "/" + name).c_str(), 65534, 65534), 0);
                     } else {
                       ASSERT_EQ(symlink((e.logs + "/" + name).c_str(), (folder + "/" + name).c_str()), 0);
                     }
                     e.planted.push_back(folder + "/" + name);
                   },
                   .check = [](TGuardEnv& e) {
                     EXPECT_EQ(ReadFile(e.log), kStamped);
                     EXPECT_EQ(ReadFile(e.bak), kLog);
                     for (const std::string& planted : e.planted) {
                       if (planted.rfind(e.logs, 0) == 0) {
                         EXPECT_EQ(ReadFile(planted), "another user's bytes");
                       }
                     }
                     // The window names those still there after its count (the one in the
                     // private folder was replaced by the run's own copy, then removed).
                     TFakeOwner window;
                     EXPECT_EQ(RunOnce(e.log, window), "");
                     ASSERT_EQ(window.events.size(), 1u);
                     for (const std::string& planted : e.planted) {
                       if (!Exists(planted)) continue;
                       EXPECT_NE(window.events[0].find(norvane::WindowSuspiciousCopy(planted)), std::string::npos)
                           << window.events[0];
                     }
                     ClearPrivateFolder();
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
#endif
