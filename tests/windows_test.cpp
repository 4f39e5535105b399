// What only Windows shows: paths beyond the ANSI code page, the sharing of
// a log being read, the read-only attribute, a full drive, and the version
// resource of the executables.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applyrun.h"
#include "applytofile.h"
#include "errors.h"
#include "replacefile.h"
#include "testutil.h"
#include "utf16_windows.h"
#include "versionrecord.h"

using norvane::Utf16;
using testutil::Exists;
using testutil::ReadFile;
using testutil::WriteFile;

namespace {

const norvane::TPowerValues kValues{.CW = "5", .SSB = "10", .DIGI = "7"};
const std::string kLog = "Log\n<EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR>\n<CALL:4>DL2X <MODE:3>SSB <EOR>\n";
const std::string kStamped =
    "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n<CALL:4>DL2X <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n";
const std::string kLoaded = "Log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <EOR>\r\n<CALL:4>DL2X <MODE:3>SSB <EOR>\r\n";
const std::string kMessage2 = "Всего обработано 2 записей.";

class TOwner : public norvane::IApplyServices {
 public:
  std::vector<std::string> events;
  std::function<void()> onMessage;
  std::string Caption() const override { return "Norvane"; }
  void ShowMessage(const std::string& text, const std::string&) override {
    events.push_back(text);
    if (onMessage) onMessage();
  }
  void OpenDocument(const std::string& path) override { events.push_back("open " + path); }
  norvane::TMisreadAnswer AskMisread(const std::string& text, const std::string&) override {
    events.push_back("question " + text);
    return norvane::TMisreadAnswer::WriteAsIs;
  }
  void CheckAdifRecords() override { events.push_back("check ADIF"); }
};

// Runs `step` once the backup is in place, before the log's own commit,
// for as long as it lives.
class TBetweenCommits {
 public:
  explicit TBetweenCommits(std::function<void()> step) {
    Step() = std::move(step);
    norvane::testhooks::betweenCommits = [] { Step()(); };
  }
  ~TBetweenCommits() {
    norvane::testhooks::betweenCommits = nullptr;
    Step() = nullptr;
  }
  TBetweenCommits(const TBetweenCommits&) = delete;
  TBetweenCommits& operator=(const TBetweenCommits&) = delete;

 private:
  static std::function<void()>& Step() {
    static std::function<void()> step;
    return step;
  }
};

// The error text of a run, or "" when it went through.
std::string RunOnce(const std::string& path, TOwner& owner, bool backup = true) {
  try {
    norvane::ApplyToFile(path, kValues, backup, false, owner);
    return "";
  } catch (const norvane::TFileError& e) {
    return e.what();
  }
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Utf16(path).c_str()); }

class THandle {
 public:
  explicit THandle(HANDLE h) : h_(h) {}
  ~THandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

HANDLE Open(const std::string& path, DWORD access, DWORD share) {
  return CreateFileW(Utf16(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// --- Paths beyond the ANSI code page ---

TEST(Windows, LogInACyrillicFolderThroughTheCommandLine) {
  testutil::TTempDir dir;
  const std::string folder = dir / "Журнал связей";
  ASSERT_TRUE(CreateDirectoryW(Utf16(folder).c_str(), nullptr));
  const std::string log = folder + "\\полевой день.adi";
  WriteFile(log, kLog);

  auto r = testutil::RunProgramRaw({NORVANE_CLI, "--digi=7", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Redirected, the count message is UTF-8 bytes.
  EXPECT_EQ(r.out, kMessage2 + "\r\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(folder + "\\полевой день.bak"), kLoaded);

  // An error names the path as given.
  const std::string missing = folder + "\\нет такого.adi";
  r = testutil::RunProgramRaw({NORVANE_CLI, missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: Cannot open file " + missing + "\r\n");
}

// In one call, a log that is an earlier log's backup is refused, whichever
// slashes name it.
TEST(Windows, OneCallKnowsABackupByEitherSlash) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  for (const char* slash : {"\\", "/"}) {
    SCOPED_TRACE(slash);
    const std::string bak = dir.Path() + slash + "log.bak";
    auto r = testutil::RunProgramRaw({NORVANE_CLI, "--digi=7", log, bak});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "norvane-cli: Cannot open file " + bak + ": it is the backup of an earlier file of this call\r\n");
    EXPECT_EQ(ReadFile(dir / "log.bak"), kLoaded);
    WriteFile(log, kLog);
  }
}

TEST(Windows, LogInACyrillicFolderThroughTheRun) {
  testutil::TTempDir dir;
  const std::string folder = dir / "Мои логи.2026";
  ASSERT_TRUE(CreateDirectoryW(Utf16(folder).c_str(), nullptr));
  const std::string log = folder + "\\ёлка";  // no extension: ".bak" is appended
  WriteFile(log, kLog);
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner), "");
  EXPECT_EQ(owner.events, std::vector<std::string>{kMessage2});
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(log + ".bak"), kLoaded);
}

// --- Other programs' handles ---

TEST(Windows, LogHeldOpenForWritingByAnotherHandleCannotBeOpened) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  {
    // A logger that keeps its log open, sharing it with everyone.
    THandle logger(Open(log, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    ASSERT_TRUE(logger.Valid());
    TOwner owner;
    EXPECT_EQ(RunOnce(log, owner), "Cannot open file " + log);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
  }
  EXPECT_EQ(ReadFile(log), kLog);
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner), "");  // once it lets go
  EXPECT_EQ(ReadFile(log), kStamped);
}

TEST(Windows, WhileTheLogIsReadOtherWritersAreShutOutAndReadersNot) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  norvane::TInputFile in(log);
  {
    THandle writer(Open(log, GENERIC_WRITE, all));
    EXPECT_FALSE(writer.Valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    THandle reader(Open(log, GENERIC_READ, all));
    EXPECT_TRUE(reader.Valid());
  }
  char buffer[4096];
  std::string read;
  while (const std::size_t n = in.Read(buffer, sizeof buffer)) read.append(buffer, n);
  EXPECT_EQ(read, kLog);
  // Read to its end, the log is free again.
  THandle writer(Open(log, GENERIC_WRITE, all));
  EXPECT_TRUE(writer.Valid());
}

// Written to once the backup is in place: the log stays as it now stands,
// and the earlier backup is put back.
TEST(Windows, LogWrittenToDuringTheRunIsLeftAsItNowStands) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  WriteFile(dir / "log.bak", "older backup");
  const std::string qso = "<CALL:4>DL4X <MODE:2>CW <EOR>\r\n";
  TOwner owner;
  TBetweenCommits write([&] { WriteFile(log, kLog + qso); });
  EXPECT_EQ(RunOnce(log, owner), "File changed while it was being processed: " + log);
  EXPECT_TRUE(owner.events.empty());
  EXPECT_EQ(ReadFile(log), kLog + qso);
  EXPECT_EQ(ReadFile(dir / "log.bak"), "older backup");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

TEST(Windows, LogOpenedByAnotherProgramDuringTheRunIsNotReplaced) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  TOwner owner;
  std::optional<THandle> other;
  // A viewer that opens the log without letting it be deleted or renamed.
  TBetweenCommits open([&] { other.emplace(Open(log, GENERIC_READ, FILE_SHARE_READ)); });
  EXPECT_EQ(RunOnce(log, owner), "Cannot create file " + log);
  EXPECT_TRUE(owner.events.empty());
  ASSERT_TRUE(other && other->Valid());
  other.reset();
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(dir / "log.bak"), kLoaded);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

// A log with several names is rewritten in place, for all of them.
TEST(Windows, HardLinkedLogIsRewrittenForAllItsNames) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string other = dir / "other name.adi";
  WriteFile(log, kLog);
  ASSERT_TRUE(CreateHardLinkW(Utf16(other).c_str(), Utf16(log).c_str(), nullptr));
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(other), kStamped);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "other name.adi"}));
}

// --- Attributes ---

TEST(Windows, ReadOnlyAttributeRefusesTheRewriteAndTheBackup) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string bak = dir / "log.bak";
  WriteFile(log, kLog);
  ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_READONLY));
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner), "Cannot create file " + log);
  EXPECT_TRUE(owner.events.empty());  // refused before anything is written, without a count
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_TRUE(AttributesOf(log) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));

  ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_NORMAL));
  WriteFile(bak, "older backup");
  ASSERT_TRUE(SetFileAttributesW(Utf16(bak).c_str(), FILE_ATTRIBUTE_READONLY));
  TOwner second;
  EXPECT_EQ(RunOnce(log, second), "Cannot create file " + bak);
  EXPECT_TRUE(second.events.empty());
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), "older backup");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

TEST(Windows, TheRewriteKeepsTheLogsAttributes) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner, false), "");
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_TRUE(AttributesOf(log) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

// The backup is a new file with the log's attributes, whatever an older
// backup had; a read-only log gives no read-only backup, so that the next
// run can replace it.
TEST(Windows, TheBackupTakesTheLogsAttributes) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  const std::string bak = dir / "log.bak";
  struct {
    const char* what;
    bool olderBackup;
  } cases[] = {{"no backup yet", false}, {"over an older backup", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFileAttributesW(Utf16(bak).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Utf16(bak).c_str());
    if (c.olderBackup) WriteFile(bak, "older backup");
    WriteFile(log, kLog);
    ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    TOwner owner;
    EXPECT_EQ(RunOnce(log, owner), "");
    EXPECT_TRUE(AttributesOf(bak) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(AttributesOf(bak) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
  }
  // A read-only log is refused before the backup is made.
  WriteFile(log, kLog);
  ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_READONLY));
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner), "Cannot create file " + log);
  EXPECT_FALSE(AttributesOf(bak) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadFile(log), kLog);
  SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(RunOnce(log, owner), "");
  EXPECT_EQ(ReadFile(log), kStamped);
}

// --- A full drive ---

namespace {

// A folder on the small drive the test script fills (NORVANE_FULL_DRIVE),
// emptied again at the end.
class FullDrive : public testing::Test {
 protected:
  void SetUp() override {
    const char* drive = std::getenv("NORVANE_FULL_DRIVE");
    if (!drive || !*drive) GTEST_SKIP() << "no small drive to fill: NORVANE_FULL_DRIVE is not set";
    folder = std::string(drive) + "norvane-full-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(Utf16(folder).c_str(), nullptr)) << folder;
    log = folder + "\\log.adi";
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceExW(Utf16(std::string(drive)).c_str(), &free, nullptr, nullptr));
    // A log that takes more than half of the room left: there is no room
    // for a second copy of it.
    std::string text = "Log\n<EOH>\n";
    const std::string record = "<CALL:4>DL1X <MODE:2>CW <EOR>\n";
    while (text.size() < free.QuadPart * 6 / 10) text += record;
    content = text;
    WriteFile(log, content);
  }
  void TearDown() override {
    if (folder.empty()) return;
    for (const std::string& name : List()) {
      const std::wstring path = Utf16(folder + "\\" + name);
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.c_str());
    }
    RemoveDirectoryW(Utf16(folder).c_str());
  }
  std::vector<std::string> List() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(Utf16(folder + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(norvane::Utf8(name));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder, log, content;
};

}  // namespace

TEST_F(FullDrive, TheRewriteFailsWithTheLogIntactAndNoStrayFile) {
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner, false), "Stream write error");
  EXPECT_TRUE(owner.events.empty());  // no count for a run that fails
  EXPECT_TRUE(ReadFile(log) == content);
  EXPECT_EQ(List(), std::vector<std::string>{"log.adi"});
}

TEST_F(FullDrive, TheBackupFailsBeforeAnythingIsShownOrRewritten) {
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner, true), "Stream write error");
  EXPECT_TRUE(owner.events.empty());
  EXPECT_TRUE(ReadFile(log) == content);
  EXPECT_EQ(List(), std::vector<std::string>{"log.adi"});
}

// Rewritten in place, the room for the longer content is taken first.
TEST_F(FullDrive, AHardLinkedLogRewrittenInPlaceStaysWhole) {
  const std::string other = folder + "\\other.adi";
  ASSERT_TRUE(CreateHardLinkW(Utf16(other).c_str(), Utf16(log).c_str(), nullptr));
  // What is left of the room is less than the log grows by.
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(Utf16(folder).c_str(), &free, nullptr, nullptr));
  ASSERT_GT(free.QuadPart, 8192u);
  WriteFile(folder + "\\filler", std::string(free.QuadPart - 8192, 'x'));
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner, false), "Stream write error");
  EXPECT_TRUE(ReadFile(log) == content);
  EXPECT_TRUE(ReadFile(other) == content);
  EXPECT_EQ(List(), (std::vector<std::string>{"filler", "log.adi", "other.adi"}));
}

TEST_F(FullDrive, TheCommandLineSaysSoAndExitsWithOne) {
  auto r = testutil::RunProgram({NORVANE_CLI, "--no-backup", log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: " + log + ": Stream write error\n");
  EXPECT_TRUE(ReadFile(log) == content);
  EXPECT_EQ(List(), std::vector<std::string>{"log.adi"});
}

// --- The version resource ---

namespace {

std::string Beside(const char* name) {
  wchar_t self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  std::wstring path(self, n);
  return norvane::Utf8(path.substr(0, path.find_last_of(L"\\/") + 1)) + name;
}

norvane::TVersionNumbers Read(const std::string& path) {
  return norvane::ReadVersionNumbers(std::filesystem::path(Utf16(path)));
}

}  // namespace

TEST(WindowsVersion, ExecutablesCarryTheirVersionResource) {
  const norvane::TVersionNumbers project{NORVANE_VERSION_MAJOR, NORVANE_VERSION_MINOR, NORVANE_VERSION_RELEASE,
                                         NORVANE_VERSION_BUILD};
  EXPECT_EQ(Read(Beside(NORVANE_CLI)), project);
  EXPECT_EQ(Read(Beside(VERSION_FIXTURE_1234)), (norvane::TVersionNumbers{1, 2, 3, 4}));
  EXPECT_EQ(Read(Beside(VERSION_FIXTURE_BIG)), (norvane::TVersionNumbers{10, 20, 300, 4000}));
}

TEST(WindowsVersion, FilesWithoutAResourceFail) {
  testutil::TTempDir dir;
  WriteFile(dir / "text.txt", "Norvane 1.2.3.4\n");
  WriteFile(dir / "empty", "");
  for (const std::string& path :
       {Beside(VERSION_FIXTURE_NONE), dir / "text.txt", dir / "empty", dir / "missing", dir.Path()}) {
    try {
      Read(path);
      ADD_FAILURE() << path << " gave numbers";
    } catch (const norvane::TVersionReadError& e) {
      EXPECT_STREQ(e.what(), "Ошибка чтения файла") << path;
    }
  }
}

// The version line of the program's own file: its resource's numbers and
// the day, month and year of its last change, in the user's short format.
TEST(WindowsVersion, CommandLineVersionReadsItsOwnResource) {
  const std::string cli = Beside(NORVANE_CLI);
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(Utf16(cli).c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME utc, local;
  ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &utc));
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));

  auto r = testutil::RunProgram({NORVANE_CLI, "--version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string start = "Версия " + std::to_string(NORVANE_VERSION_MAJOR) + "." +
                            std::to_string(NORVANE_VERSION_MINOR) + "." + std::to_string(NORVANE_VERSION_RELEASE) +
                            " (сборка " + std::to_string(NORVANE_VERSION_BUILD) + ") от ";
  ASSERT_EQ(r.out.substr(0, start.size()), start) << r.out;
  const std::string date = r.out.substr(start.size());
  EXPECT_NE(date.find(std::to_string(local.wDay)), std::string::npos) << date;
  EXPECT_NE(date.find(std::to_string(local.wMonth)), std::string::npos) << date;
  EXPECT_NE(date.find(std::to_string(local.wYear % 100)), std::string::npos) << date;
  EXPECT_TRUE(date.ends_with("\n") && date.find('\n') == date.size() - 1) << date;
}

// --- The desktop's open ---

namespace {

// Files ending in ".norvanetest" open with the recorder, for as long as it
// lives (registered in the classes root: Wine reads associations there).
class TTestAssociation {
 public:
  explicit TTestAssociation(const std::string& recorder) {
    const std::wstring command = L"\"" + Utf16(recorder) + L"\" \"%1\"";
    Set(L".norvanetest", L"Norvane.TestLog");
    Set(L"Norvane.TestLog\\shell\\open\\command", command);
  }
  ~TTestAssociation() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Norvane.TestLog");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".norvanetest");
  }

 private:
  static void Set(const wchar_t* key, const std::wstring& value) {
    HKEY h;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
  }
};

// Waits for a file another process writes, as long as that takes.
bool AppearsWithin(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (Exists(path)) return true;
    Sleep(50);
  }
  return false;
}

}  // namespace

// The log goes to the shell's "open", which starts the program the user
// opens such files with, the path whole as its argument.
TEST(Windows, OpenHandsTheLogToTheShell) {
  testutil::TTempDir dir;
  const TTestAssociation association(Beside("norvane-openrecorder.exe"));
  const std::string log = dir / "мой лог & (2026).norvanetest";
  WriteFile(log, kLog);
  auto r = testutil::RunProgram({NORVANE_CLI, "--no-backup", "--open", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(AppearsWithin(log + ".opened", 60)) << "the shell did not start the opener";
  // The opener gets the full path, whole, in the system's own spelling.
  std::string expected = log + "\n";
  std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(ReadFile(log + ".opened"), expected);
  EXPECT_EQ(ReadFile(log), kStamped);

}

