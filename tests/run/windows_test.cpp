// What only Windows shows: paths beyond the ANSI code page, the sharing of
// a log being read, the read-only attribute, a full drive, and the version
// resource of the executables.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applyrun.h"
#include "applytofile.h"
#include "errors.h"
#include "paths.h"
#include "replacefile.h"
#include "runnotes.h"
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
  norvane::TMisreadAnswer AskMisread(const std::string& text, const std::string&, bool) override {
    events.push_back("question " + text);
    return norvane::TMisreadAnswer::WriteAsIs;
  }
  bool AskPreview(const std::string& text, const std::string&) override {
    events.push_back("preview " + text);
    return true;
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
  EXPECT_EQ(ReadFile(folder + "\\полевой день.bak"), kLog);  // the backup: the log as it was

  // An error names the path as given, and says why.
  const std::string missing = folder + "\\нет такого.adi";
  r = testutil::RunProgramRaw({NORVANE_CLI, missing});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: Cannot open file " + missing + ": " + norvane::SystemReason(ERROR_FILE_NOT_FOUND) +
                       "\r\n");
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
    EXPECT_EQ(ReadFile(dir / "log.bak"), kLog);  // the backup: the log as it was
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
  EXPECT_EQ(ReadFile(log + ".bak"), kLog);  // the backup: the log as it was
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
  // The log is as it was: the backup, waiting for the log's commit, is not
  // put in place.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi"}));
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
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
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
  EXPECT_EQ(r.err, "norvane-cli: " + log + ": Stream write error: " + norvane::SystemReason(ERROR_DISK_FULL) + "\n");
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

// A date written out by hand in a short-date pattern of the system's
// (d, dd, M, MM, yy, yyyy; text in quotes as it stands), to compare a
// whole version line with.
std::string DateByPattern(const std::wstring& pattern, int day, int month, int year) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    const wchar_t c = pattern[i];
    std::size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    auto two = [](int v) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%02d", v % 100);
      return std::string(digits);
    };
    if (c == L'\'') {
      const std::size_t close = pattern.find(L'\'', i + 1);
      for (std::size_t k = i + 1; k < close && k < pattern.size(); ++k) out += static_cast<char>(pattern[k]);
      i = close == std::wstring::npos ? pattern.size() : close + 1;
      continue;
    }
    if (c == L'd') out += n == 1 ? std::to_string(day) : two(day);
    else if (c == L'M') out += n == 1 ? std::to_string(month) : two(month);
    else if (c == L'y') out += n <= 2 ? two(year % 100) : std::to_string(year);
    else out += std::string(n, static_cast<char>(c));
    i += n;
  }
  return out;
}

// The version line of the program's own file: its resource's numbers and
// the day, month and year of its last change, in the user's short format.
// A copy of the program last changed at noon UTC on 5 March 2024 (the 5th
// in every time zone within eleven hours of Greenwich) prints that date, whole.
TEST(WindowsVersion, CommandLineVersionReadsItsOwnResource) {
  const testutil::TTempDir dir;
  const std::string copy = dir / "norvane-cli.exe";
  ASSERT_TRUE(CopyFileW(Utf16(Beside(NORVANE_CLI)).c_str(), Utf16(copy).c_str(), TRUE));
  SYSTEMTIME noon{
      .wYear = 2024, .wMonth = 3, .wDayOfWeek = 2, .wDay = 5, .wHour = 12, .wMinute = 0, .wSecond = 0, .wMilliseconds = 0};
  FILETIME written;
  ASSERT_TRUE(SystemTimeToFileTime(&noon, &written));
  {
    const HANDLE file = CreateFileW(Utf16(copy).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const bool set = SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    ASSERT_TRUE(set);
  }
  wchar_t pattern[80] = {};
  ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SSHORTDATE, pattern, 80), 0);

  auto r = testutil::RunProgram({copy, "--version"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Версия " + std::to_string(NORVANE_VERSION_MAJOR) + "." + std::to_string(NORVANE_VERSION_MINOR) +
                       "." + std::to_string(NORVANE_VERSION_RELEASE) + " (сборка " +
                       std::to_string(NORVANE_VERSION_BUILD) + ") от " + DateByPattern(pattern, 5, 3, 2024) + "\n");
  // The pattern itself is read, not assumed: the usual ones, written out.
  EXPECT_EQ(DateByPattern(L"M/d/yyyy", 5, 3, 2024), "3/5/2024");
  EXPECT_EQ(DateByPattern(L"dd.MM.yy", 5, 3, 2024), "05.03.24");
  EXPECT_EQ(DateByPattern(L"yyyy'-'MM'-'dd", 5, 3, 2024), "2024-03-05");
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


// --- One file under many names ---

namespace {

// Where Wine runs the tests: its own export that gives a path's Unix name.
std::optional<std::string> UnixNameUnderWine(const std::string& path) {
  using TUnixName = char*(__cdecl*)(const wchar_t*);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto unixName =
      reinterpret_cast<TUnixName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!unixName) return std::nullopt;
  char* name = unixName(Utf16(path).c_str());
  if (!name) return std::nullopt;
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// The log's folder under a second drive letter: one mapped to it for the
// test, or under Wine its Unix path on drive Z:.
std::optional<std::string> OnASecondDrive(const std::string& folder, const std::string& name) {
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    const std::wstring drive{letter, L':'};
    if (GetDriveTypeW((drive + L"\\").c_str()) != DRIVE_NO_ROOT_DIR) continue;
    if (DefineDosDeviceW(0, drive.c_str(), Utf16(folder).c_str()) && testutil::Exists(norvane::Utf8(drive) + "\\" + name)) {
      return norvane::Utf8(drive) + "\\" + name;
    }
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
    break;
  }
  if (const auto unix = UnixNameUnderWine(folder + "\\" + name)) {
    std::string path = "Z:" + *unix;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (testutil::Exists(path)) return path;
  }
  return std::nullopt;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

std::string WithSlashes(std::string s, char slash) {
  std::replace(s.begin(), s.end(), slash == '/' ? '\\' : '/', slash);
  return s;
}

std::string Full(const std::string& path) {
  wchar_t full[4096];
  const DWORD n = GetFullPathNameW(Utf16(path).c_str(), 4096, full, nullptr);
  return norvane::Utf8(std::wstring(full, n));
}

}  // namespace

// Named twice in one call, under whatever second name, a log is stamped
// once and its backup keeps the value it had.
TEST(WindowsNames, OneLogUnderAnyOfItsNamesIsStampedOnce) {
  struct TCase {
    const char* name;
    std::function<std::optional<std::string>(const std::string& folder, const std::string& log)> second;
  };
  const TCase cases[] = {
      {"other letter case", [](const std::string&, const std::string& log) { return Upper(log); }},
      {"forward slashes", [](const std::string&, const std::string& log) { return WithSlashes(log, '/'); }},
      {"\\\\?\\ form",
       [](const std::string&, const std::string& log) { return "\\\\?\\" + WithSlashes(Full(log), '\\'); }},
      {"short name",
       [](const std::string&, const std::string& log) -> std::optional<std::string> {
         wchar_t shortName[4096];
         const DWORD n = GetShortPathNameW(Utf16(log).c_str(), shortName, 4096);
         const std::string s = norvane::Utf8(std::wstring(shortName, n));
         if (n == 0 || Upper(s) == Upper(WithSlashes(log, '\\'))) return std::nullopt;
         return s;
       }},
      {"second drive letter",
       [](const std::string& folder, const std::string&) { return OnASecondDrive(folder, "Long log name.adi"); }},
      {"hard link",
       [](const std::string& folder, const std::string& log) -> std::optional<std::string> {
         const std::string link = folder + "\\link.adi";
         if (!CreateHardLinkW(Utf16(link).c_str(), Utf16(log).c_str(), nullptr)) return std::nullopt;
         return link;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TTempDir dir;
    const std::string folder = WithSlashes(dir.Path(), '\\');
    const std::string log = folder + "\\Long log name.adi";
    WriteFile(log, kLog);
    const auto second = c.second(folder, log);
    if (!second) {
      ADD_FAILURE() << "the second name could not be made";
      continue;
    }
    auto r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log, *second});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "norvane-cli: " + *second + ": named more than once: stamped once\n");
    EXPECT_EQ(ReadFile(log), kStamped);
    EXPECT_EQ(ReadFile(folder + "\\Long log name.bak"), kLog);  // the backup: the log as it was
  }
  // Every drive letter the test mapped goes again.
  for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter) {
    const std::wstring drive{letter, L':'};
    DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(), nullptr);
  }
}

// A log named as its own backup in another letter case is refused, not
// replaced by its backup.
TEST(WindowsNames, ABackupThatWouldBeTheLogInOtherLetterCaseIsRefused) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.BAK";
  WriteFile(log, kLog);
  auto r = testutil::RunProgram({NORVANE_CLI, log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: Cannot create file " + (dir / "log.bak") +
                       ": the backup would replace the log itself\n");
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.BAK"});
}

// Windows drops a trailing dot or space: the log and its backup keep
// belonging together.
TEST(WindowsNames, ATrailingDotOrSpaceNamesTheLogAndItsBackup) {
  for (const char* end : {".", " ", ". ."}) {
    SCOPED_TRACE(std::string("'") + end + "'");
    testutil::TTempDir dir;
    WriteFile(dir / "log.adi", kLog);
    auto r = testutil::RunProgram({NORVANE_CLI, "--digi=7", dir / "log.adi" + end});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "log.adi"), kStamped);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
  }
}

// --- No stray file ---

namespace {

// The names in `dir` that begin with `prefix`, sorted.
std::vector<std::string> NamesStartingWith(const testutil::TTempDir& dir, std::string_view prefix) {
  std::vector<std::string> found;
  for (const std::string& name : dir.List()) {
    if (name.starts_with(prefix)) found.push_back(name);
  }
  return found;
}

// The new files runs left beside the log.
std::vector<std::string> Leftovers(const testutil::TTempDir& dir) { return NamesStartingWith(dir, ".norvane-"); }

// Waits, at most 20 seconds, until no program holds any of the files
// `names` gives in `folder` (each one gone, or open to this test alone).
// The system closes an ended program's files, and so deletes those marked
// for it, after the program itself is seen to end: under Wine, a moment
// later on a busy machine. What stays then stays.
void WaitUntilNoneHeld(const std::string& folder, const std::function<std::vector<std::string>()>& names) {
  const auto held = [&] {
    for (const std::string& name : names()) {
      const THandle h(Open(folder + "\\" + name, GENERIC_READ, 0));
      if (!h.Valid() && GetLastError() != ERROR_FILE_NOT_FOUND) return true;
    }
    return false;
  };
  for (const ULONGLONG until = GetTickCount64() + 20000; held() && GetTickCount64() < until;) Sleep(1);
}

}  // namespace

// A run ended from outside (TerminateProcess, as the task manager and a
// logoff end it) while it writes its new files leaves none of them, but
// for one it had only just made: ended between a new file's creation and
// its mark for deletion, that file stays, empty, and the next run removes
// it and says so. The log stays whole and unchanged.
TEST(WindowsStray, ARunKilledWhileWritingLeavesNoFile) {
  testutil::TTempDir dir;
  const std::string log = WithSlashes(dir / "big.adi", '\\');
  std::string content = "Log\n<EOH>\n";
  const std::string record = "<CALL:4>DL1X <MODE:2>CW <QSO_DATE:8>20260101 <TIME_ON:4>1200 <EOR>\n";
  while (content.size() < (std::size_t{96} << 20)) content += record;
  WriteFile(log, content);

  std::wstring commandLine = L"\"" + Utf16(Beside(NORVANE_CLI)) + L"\" \"" + Utf16(log) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi));
  // Ended as soon as one of its new files is seen.
  bool seen = false;
  for (int i = 0; i < 60000 && !seen; ++i) {
    seen = !Leftovers(dir).empty();
    if (!seen && WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  TerminateProcess(pi.hProcess, 9);
  const DWORD ended = WaitForSingleObject(pi.hProcess, 60000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  ASSERT_EQ(ended, WAIT_OBJECT_0) << "the run did not end within a minute of being ended";
  ASSERT_TRUE(seen) << "the run ended before a new file of it was seen";
  WaitUntilNoneHeld(dir.Path(), [&] { return Leftovers(dir); });
  const std::vector<std::string> left = Leftovers(dir);
  EXPECT_LE(left.size(), 1u);
  for (const std::string& name : left) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExW(Utf16(dir / name).c_str(), GetFileExInfoStandard, &data)) << name;
    EXPECT_EQ(data.nFileSizeHigh, 0u) << name;
    EXPECT_EQ(data.nFileSizeLow, 0u) << name << ": a new file with content outlived the run";
  }
  EXPECT_TRUE(ReadFile(log) == content);

  auto r = testutil::RunProgram({NORVANE_CLI, log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const std::string& name : left) {
    EXPECT_NE(r.err.find(WithSlashes(dir / name, '\\') + ", a new file it had not put in place"), std::string::npos)
        << r.err;
  }
  if (left.empty()) {
    EXPECT_EQ(r.err.find("a new file it had not put in place"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
  EXPECT_TRUE(ReadFile(WithSlashes(dir / "big.bak", '\\')) == content);  // the backup: the log as it was
}

// The next run removes what an earlier run could not: a plain new file
// beside the log. What a running program still holds, and what is not such
// a file, stays.
TEST(WindowsStray, TheNextRunRemovesALeftoverFile) {
  testutil::TTempDir dir;
  WriteFile(dir / "log.adi", kLog);
  WriteFile(dir / ".norvane-k3x9q0ab", std::string(1000, 'x'));
  WriteFile(dir / ".norvane-held0001", "another run's");
  WriteFile(dir / ".norvane-complete-1-2", "kept");
  WriteFile(dir / ".norvane-notes.txt", "not ours");
  THandle held(Open(dir / ".norvane-held0001", GENERIC_WRITE, 0));
  ASSERT_TRUE(held.Valid());
  auto r = testutil::RunProgram({NORVANE_CLI, "--digi=7", dir / "log.adi"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "log.adi"), kStamped);
  EXPECT_EQ(Leftovers(dir),
            (std::vector<std::string>{".norvane-complete-1-2", ".norvane-held0001", ".norvane-notes.txt"}));
}

// --- A run ended at each step of its commit ---

namespace {

// The backups a run left waiting beside log.bak.
std::vector<std::string> WaitingBackups(const testutil::TTempDir& dir) {
  return NamesStartingWith(dir, "log.bak.norvane-backup-");
}

}  // namespace

// A run ended (TerminateProcess) at each step of putting its files in
// place: what the user finds then, and the next run, which finishes or
// undoes what was left, says so, and leaves the log stamped, its backup
// the log as it was, and nothing beside. At every step the log is whole,
// the old log stands under a name a run knows (the log's, the backup's or
// the backup's waiting name), and an earlier backup is replaced only by it.
TEST(WindowsKilled, AtEveryStepNothingIsLostAndTheNextRunFinishes) {
  const std::string kEarlier = "earlier backup\r\n";
  struct TCase {
    const char* step;
    bool logIsNew;          // the new log has the log's name
    bool backupIsOld;       // log.bak holds the old log (else the earlier backup, or none)
    std::size_t waiting;    // backups waiting beside log.bak, each the old log
    std::size_t leftovers;  // plain .norvane-XXXXXXXX files (the system deletes the marked ones)
    std::vector<std::string> nextSays;  // in what the next run says; none: nothing of a run cut short
  };
  const TCase cases[] = {
      {"reading", false, false, 0, 0, {}},
      {"staged", false, false, 1, 0, {"a copy of the log as it now is"}},
      // The backup's copy unmarked, not yet under its waiting name.
      {"rename-1", false, false, 0, 1, {"a new file it had not put in place"}},
      // The log's new file unmarked, not yet at the log's name.
      {"rename-2", false, false, 1, 1, {"a copy of the log as it now is", "a new file it had not put in place"}},
      {"rename-3", true, false, 1, 0, {"was put in place"}},
      {"none", true, true, 0, 0, {}},
  };
  for (const bool earlier : {true, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.step) + (earlier ? ", with an earlier backup" : ", without"));
      testutil::TTempDir dir;
      const std::string log = dir / "log.adi", bak = dir / "log.bak";
      WriteFile(log, kLog);
      if (earlier) WriteFile(bak, kEarlier);
      auto r = testutil::RunProgram({"norvane-killed-run.exe", c.step, log});
      EXPECT_EQ(r.exitCode, std::string(c.step) == "none" ? 0 : 9) << r.err;
      WaitUntilNoneHeld(dir.Path(), [&] { return Leftovers(dir); });
      EXPECT_EQ(Leftovers(dir).size(), c.leftovers);
      EXPECT_EQ(ReadFile(log), c.logIsNew ? kStamped : kLog);
      if (c.backupIsOld) {
        EXPECT_EQ(ReadFile(bak), kLog);
      } else if (earlier) {
        EXPECT_EQ(ReadFile(bak), kEarlier);
      } else {
        EXPECT_FALSE(Exists(bak));
      }
      const std::vector<std::string> waiting = WaitingBackups(dir);
      EXPECT_EQ(waiting.size(), c.waiting);
      for (const std::string& name : waiting) EXPECT_EQ(ReadFile(dir / name), kLog) << name;

      r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      if (!c.nextSays.empty()) {
        for (const std::string& name : waiting) {
          EXPECT_NE(r.err.find(norvane::FolderOf(bak) + "\\" + name), std::string::npos) << r.err;
        }
        for (const std::string& said : c.nextSays) EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
      }
      EXPECT_EQ(ReadFile(log), kStamped);
      EXPECT_EQ(ReadFile(bak), kLog);
      // (norvane-cli notes a run that wrote for an undo.)
      std::vector<std::string> left = {"log.adi", "log.bak"};
      if (!c.logIsNew) left.push_back("log.bak.undo");
      EXPECT_EQ(dir.List(), left);
    }
  }
}

namespace {

// The names in a folder, or none where it is not there.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(norvane::FileSystemPath(folder), ignored)) {
    names.push_back(norvane::Utf8(entry.path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// In a folder that takes no new file (a hook says so: Wine, run as root
// here, lets every folder take one), the log and its backup are rewritten
// in place: the backup's copy first waits, flushed and recorded, in the
// private folder (%LOCALAPPDATA%\norvane), and so does the log's complete
// new content before the log is written over. Ended at each step, the old
// log stands at the log's name or in that copy, whole, the new log in its
// complete copy wherever the log is half-written, and the earlier backup
// is replaced only by the old log; the next run finishes the log from its
// complete copy, writes the backup from its copy where the log is the new
// one, removes what repeats the log or the backup, says so, and leaves the
// log stamped, its backup the log as it was, and nothing beside, in either
// folder.
TEST(WindowsKilled, InAFolderThatTakesNoNewFileTheBackupWaitsAsACopy) {
  const std::string kEarlier = "earlier backup\r\n";
  // What a file holds; Half: the old one, with the part past its old end of
  // what it becomes written.
  enum TStands { Earlier, Old, New, Half };
  struct TCase {
    const char* step;
    TStands log;
    TStands backup;
    bool copy;                          // the backup's copy waits in the private folder (the old log, recorded)
    bool complete;                      // the log's complete new content waits there (recorded)
    std::size_t leftovers;              // plain .norvane-XXXXXXXX files in the private folder
    std::vector<std::string> nextSays;  // in what the next run says; none: nothing of a run cut short
  };
  const TCase cases[] = {
      {"reading", Old, Earlier, false, false, 0, {}},
      // The backup's copy unmarked, not yet under its name.
      {"rename-1", Old, Earlier, false, false, 1, {"a new file it had not put in place"}},
      {"staged", Old, Earlier, true, false, 0, {"a copy of the log as it now is"}},
      // The log's complete new content unmarked, not yet under its name.
      {"rename-2", Old, Earlier, true, false, 1,
       {"a copy of the log as it now is", "a new file it had not put in place"}},
      // (1: the log's part past its old end; 2: the rest of it.)
      {"inplace-1", Half, Earlier, true, true, 0,
       {"the log was finished from its complete new content", "was put in place"}},
      {"inplace-2", New, Earlier, true, true, 0, {"a copy of the log as it now is", "was put in place"}},
      // The backup's part past its old end written, not the rest.
      {"inplace-3", New, Half, true, false, 0, {"was put in place"}},
      {"inplace-4", New, Old, true, false, 0, {"a copy of the backup as it now is"}},
      {"none", New, Old, false, false, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step);
    testutil::TTempDir dir, appData;
    const std::string log = dir / "log.adi", bak = dir / "log.bak", priv = appData / "norvane";
    const std::vector<std::string> env = {"LOCALAPPDATA=" + appData.Path()};
    WriteFile(log, kLog);
    WriteFile(bak, kEarlier);
    const std::string stagedName = norvane::StagedBackupName(bak), completeName = norvane::CompleteCopyName(log);
    auto r = testutil::RunProgram({"norvane-killed-run.exe", c.step, log, "closed-folder"}, env);
    EXPECT_EQ(r.exitCode, std::string(c.step) == "none" ? 0 : 9) << r.err;
    const auto leftovers = [&] {
      std::size_t n = 0;
      for (const std::string& name : NamesIn(priv)) n += name != stagedName && name != completeName ? 1 : 0;
      return n;
    };
    WaitUntilNoneHeld(priv, [&] { return NamesIn(priv); });
    EXPECT_EQ(leftovers(), c.leftovers);
    const auto holds = [&](TStands what, const std::string& was, const std::string& becomes) {
      switch (what) {
        case Earlier: return kEarlier;
        case Old: return kLog;
        case New: return kStamped;
        case Half: break;
      }
      return was + becomes.substr(was.size());
    };
    EXPECT_EQ(ReadFile(log), holds(c.log, kLog, kStamped));
    EXPECT_EQ(ReadFile(bak), holds(c.backup, kEarlier, kLog));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));  // nothing new beside the log
    const std::string copy = priv + "/" + stagedName, complete = priv + "/" + completeName;
    EXPECT_EQ(Exists(copy), c.copy);
    EXPECT_EQ(Exists(complete), c.complete);
    // Their records first: the backup's full path; the log's, and its size
    // before the overwrite.
    if (c.copy) {
      EXPECT_EQ(ReadFile(copy), "norvane backup of " + WithSlashes(bak, '\\') + "\n" + kLog);
    }
    if (c.complete) {
      EXPECT_EQ(ReadFile(complete), "norvane new content of " + WithSlashes(log, '\\') + "\nold size " +
                                        std::to_string(kLog.size()) + "\n" + kStamped);
    }

    r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (!c.nextSays.empty()) {
      for (const std::string& said : c.nextSays) EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
      if (c.copy) {
        EXPECT_NE(r.err.find(stagedName), std::string::npos) << r.err;
      }
      if (c.complete) {
        EXPECT_NE(r.err.find(completeName), std::string::npos) << r.err;
      }
    } else {
      EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFile(log), kStamped);
    EXPECT_EQ(ReadFile(bak), kLog);
    std::vector<std::string> left = {"log.adi", "log.bak"};
    if (c.log == Old) left.push_back("log.bak.undo");
    EXPECT_EQ(dir.List(), left);
    EXPECT_EQ(NamesIn(priv), std::vector<std::string>{});
  }
}

// Without a private folder to keep the backup's copy in, a backup that
// would be written over its name in place is refused before anything is
// written: it would wait in memory only. So is one where an earlier copy
// for it still waits (never replaced: it may be the only copy of a log).
TEST(WindowsKilled, InAFolderThatTakesNoNewFileABackupWithoutItsCopyIsRefused) {
  testutil::TTempDir dir, appData;
  const std::string log = dir / "log.adi", bak = dir / "log.bak";
  WriteFile(log, kLog);
  WriteFile(bak, "earlier backup\r\n");
  auto r = testutil::RunProgram({"norvane-killed-run.exe", "none", log, "closed-folder"}, {"LOCALAPPDATA="});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Cannot create file " + bak + ": its folder takes no new file, and there is no private "
                       "folder (%LOCALAPPDATA%)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), "earlier backup\r\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));

  // A copy that differs from both the log and the backup, recorded for
  // another backup: not this run's to finish, and in the way.
  const std::string priv = appData / "norvane";
  ASSERT_TRUE(CreateDirectoryW(Utf16(priv).c_str(), nullptr));
  const std::string copy = priv + "/" + norvane::StagedBackupName(bak);
  const std::string other = "norvane backup of " + WithSlashes(dir / "other.bak", '\\') + "\nanother log\r\n";
  WriteFile(copy, other);
  r = testutil::RunProgram({"norvane-killed-run.exe", "none", log, "closed-folder"},
                           {"LOCALAPPDATA=" + appData.Path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("a copy of it left by a run cut short waits as "), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(ReadFile(bak), "earlier backup\r\n");
  EXPECT_EQ(ReadFile(copy), other);
}

// A backup that cannot be written over once the new log is whole (a
// program opened it meanwhile, letting no one write it): its copy waits in
// the private folder, the error says where, and the next run writes the
// backup from it and says so in the window.
TEST(WindowsKilled, InAFolderThatTakesNoNewFileABackupThatCannotBeWrittenWaitsAsACopy) {
  testutil::TTempDir dir, appData;
  static std::string bak, folder;
  static HANDLE held = INVALID_HANDLE_VALUE;
  const std::string log = dir / "log.adi";
  bak = dir / "log.bak";
  folder = norvane::FolderOf(log);
  WriteFile(log, kLog);
  WriteFile(bak, "earlier backup\r\n");
  // This program's own %LOCALAPPDATA%, given back however the test ends.
  struct TRestore {
    std::wstring was = std::wstring(32768, L'\0');
    bool had = false;
    TRestore() {
      const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", was.data(), static_cast<DWORD>(was.size()));
      had = n > 0 && n < was.size();
      was.resize(had ? n : 0);
    }
    ~TRestore() {
      SetEnvironmentVariableW(L"LOCALAPPDATA", had ? was.c_str() : nullptr);
      norvane::testhooks::refusesNewFiles = nullptr;
    }
  } restore;
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", Utf16(appData.Path()).c_str()));
  const std::string copy = norvane::PrivateFolder() + "\\" + norvane::StagedBackupName(bak);
  TOwner owner;
  std::string error;
  norvane::testhooks::refusesNewFiles = [](const std::string& f) { return f == folder; };
  {
    TBetweenCommits hold([] { held = Open(bak, GENERIC_READ, FILE_SHARE_READ); });
    error = RunOnce(log, owner);
  }
  norvane::testhooks::refusesNewFiles = nullptr;
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CloseHandle(held);
  EXPECT_NE(error.find("the backup waits as " + copy + "; the next run puts it in place"), std::string::npos)
      << error;
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), "earlier backup\r\n");
  EXPECT_TRUE(Exists(copy));

  owner.events.clear();
  EXPECT_EQ(RunOnce(log, owner), "");
  ASSERT_EQ(owner.events.size(), 1u);
  EXPECT_NE(owner.events[0].find(norvane::WindowCutShortStep({norvane::TCutShortStep::TKind::BackupPutInPlace, copy})),
            std::string::npos)
      << owner.events[0];
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_FALSE(Exists(copy));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

// A hard-linked log, rewritten in place (no rename of its own), killed
// once it is whole and before its backup takes its name: the backup waits,
// and the next run puts it in place.
TEST(WindowsKilled, AHardLinkedLogKilledBeforeItsBackupTakesItsName) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi", bak = dir / "log.bak";
  WriteFile(log, kLog);
  WriteFile(bak, "earlier backup\r\n");
  ASSERT_TRUE(CreateHardLinkW(Utf16(dir / "other.adi").c_str(), Utf16(log).c_str(), nullptr));
  // 1: the backup's waiting name; 2: the log's complete new content's name
  auto r = testutil::RunProgram({"norvane-killed-run.exe", "rename-3", log});
  ASSERT_EQ(r.exitCode, 9) << r.err;
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(dir / "other.adi"), kStamped);
  EXPECT_EQ(ReadFile(bak), "earlier backup\r\n");
  const std::vector<std::string> waiting = WaitingBackups(dir);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(ReadFile(dir / waiting[0]), kLog);
  r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("its backup " + norvane::FolderOf(bak) + "\\" + waiting[0] + " was put in place"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "other.adi"}));
}

// A hard-linked log ended in the middle of its overwrite in place (its part
// past the old end written, not the rest): the log is half-written, its
// complete new content waits, recorded, in the private folder, and the
// next run finishes the log from it for all its names, says so, and
// removes it; the backup then takes its name. A log another program wrote
// to since (its size not what the run left) is refused, the copy kept and
// named; without a private folder the overwrite is refused before a byte
// is written.
TEST(WindowsKilled, AHardLinkedLogCutShortInItsOverwriteIsFinishedByTheNextRun) {
  const std::string kHalf = kLog + kStamped.substr(kLog.size());
  struct TCase {
    const char* name;
    std::string appended;  // written to the log after the kill
    bool finished;         // the next run finishes the log
  };
  const TCase cases[] = {
      {"left as the run left it", "", true},
      {"written to since", "<CALL:4>DL3X <MODE:2>CW <EOR>\n", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TTempDir dir, appData;
    const std::string log = dir / "log.adi", bak = dir / "log.bak", other = dir / "other.adi";
    const std::vector<std::string> env = {"LOCALAPPDATA=" + appData.Path()};
    WriteFile(log, kLog);
    WriteFile(bak, "earlier backup\r\n");
    ASSERT_TRUE(CreateHardLinkW(Utf16(other).c_str(), Utf16(log).c_str(), nullptr));
    // (as the run names it: %LOCALAPPDATA%, then \norvane\ and the name)
    const std::string complete = appData.Path() + "\\norvane\\" + norvane::CompleteCopyName(log);
    auto r = testutil::RunProgram({"norvane-killed-run.exe", "inplace-1", log}, env);
    ASSERT_EQ(r.exitCode, 9) << r.err;
    EXPECT_EQ(ReadFile(other), kHalf);
    ASSERT_TRUE(Exists(complete));
    const std::vector<std::string> waiting = WaitingBackups(dir);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(ReadFile(dir / waiting[0]), kLog);
    if (!c.appended.empty()) {
      std::FILE* f = _wfopen(Utf16(log).c_str(), L"ab");
      ASSERT_NE(f, nullptr);
      std::fputs(c.appended.c_str(), f);
      std::fclose(f);
    }

    r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log}, env);
    if (c.finished) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.err.find("the log was finished from its complete new content " + complete), std::string::npos)
          << r.err;
      EXPECT_EQ(ReadFile(log), kStamped);
      EXPECT_EQ(ReadFile(other), kStamped);
      EXPECT_EQ(ReadFile(bak), kLog);
      EXPECT_FALSE(Exists(complete));
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "other.adi"}));
    } else {
      EXPECT_NE(r.exitCode, 0);
      EXPECT_NE(r.err.find("a rewrite was cut short; its complete new content is in " + complete), std::string::npos)
          << r.err;
      EXPECT_EQ(ReadFile(log), kHalf + c.appended);
      EXPECT_TRUE(Exists(complete));
    }
  }

  // Without a private folder: refused, nothing written.
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  ASSERT_TRUE(CreateHardLinkW(Utf16(dir / "other.adi").c_str(), Utf16(log).c_str(), nullptr));
  const auto r = testutil::RunProgram({"norvane-killed-run.exe", "none", log}, {"LOCALAPPDATA="});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Cannot create file " + log + ": it is overwritten in place, and there is no private "
                       "folder (%LOCALAPPDATA%)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "other.adi"}));
}

// The window says what the next run finished, in its count message.
TEST(WindowsKilled, TheWindowSaysTheBackupWasPutInPlace) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi", bak = dir / "log.bak";
  WriteFile(log, kLog);
  WriteFile(bak, "earlier backup\r\n");
  auto r = testutil::RunProgram({"norvane-killed-run.exe", "rename-3", log});
  ASSERT_EQ(r.exitCode, 9) << r.err;
  const std::vector<std::string> waiting = WaitingBackups(dir);
  ASSERT_EQ(waiting.size(), 1u);
  TOwner owner;
  EXPECT_EQ(RunOnce(log, owner), "");
  ASSERT_EQ(owner.events.size(), 1u);
  const std::string said = norvane::WindowCutShortStep(
      {norvane::TCutShortStep::TKind::BackupPutInPlace, norvane::FolderOf(bak) + "\\" + waiting[0]});
  EXPECT_NE(owner.events[0].find(said), std::string::npos) << owner.events[0];
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

// A backup that cannot take its name once the new log has its place (the
// earlier backup opened meanwhile by a program that lets no one rename
// it) waits under its name, which the error gives, and the next run puts
// it in place.
TEST(WindowsKilled, ABackupThatCannotTakeItsNameWaitsForTheNextRun) {
  testutil::TTempDir dir;
  static std::string bak;
  static HANDLE held = INVALID_HANDLE_VALUE;
  const std::string log = dir / "log.adi";
  bak = dir / "log.bak";
  WriteFile(log, kLog);
  WriteFile(bak, "earlier backup\r\n");
  TOwner owner;
  std::string error;
  {
    TBetweenCommits hold([] { held = Open(bak, GENERIC_READ, FILE_SHARE_READ); });
    error = RunOnce(log, owner);
  }
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  CloseHandle(held);
  const std::vector<std::string> waiting = WaitingBackups(dir);
  ASSERT_EQ(waiting.size(), 1u) << error;
  const std::string waitingPath = norvane::FolderOf(bak) + "\\" + waiting[0];
  EXPECT_NE(error.find("the backup waits as " + waitingPath + "; the next run puts it in place"), std::string::npos)
      << error;
  EXPECT_EQ(ReadFile(log), kStamped);
  EXPECT_EQ(ReadFile(bak), "earlier backup\r\n");
  EXPECT_EQ(ReadFile(dir / waiting[0]), kLog);

  owner.events.clear();
  EXPECT_EQ(RunOnce(log, owner), "");
  ASSERT_EQ(owner.events.size(), 1u);
  EXPECT_NE(owner.events[0].find(norvane::WindowCutShortStep({norvane::TCutShortStep::TKind::BackupPutInPlace,
                                                               waitingPath})),
            std::string::npos)
      << owner.events[0];
  EXPECT_EQ(ReadFile(bak), kLog);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak"}));
}

// What the next run takes for a waiting backup is only the user's own
// plain file with that one name: a read-only one, a folder, a second name
// of another file, or a name not of the run's form is left as it is, and
// the backup keeps its place.
TEST(WindowsKilled, OnlyARunsOwnWaitingBackupIsTouched) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi", bak = dir / "log.bak";
  WriteFile(log, kStamped);
  WriteFile(bak, "earlier backup\r\n");
  WriteFile(dir / "other.txt", "another file");
  const std::string readOnly = "log.bak.norvane-backup-r0000001", linked = "log.bak.norvane-backup-l0000001",
                    folder = "log.bak.norvane-backup-d0000001", otherForm = "log.bak.norvane-backup-x1";
  WriteFile(dir / readOnly, kLog);
  ASSERT_TRUE(SetFileAttributesW(Utf16(dir / readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateHardLinkW(Utf16(dir / linked).c_str(), Utf16(dir / "other.txt").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(Utf16(dir / folder).c_str(), nullptr));
  WriteFile(dir / otherForm, kLog);
  const auto r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(bak), "earlier backup\r\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", folder, linked, readOnly, otherForm,
                                                  "other.txt"}));
  SetFileAttributesW(Utf16(dir / readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// --- The system's reasons ---

TEST(WindowsReasons, EveryFailureSaysWhy) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  // Missing.
  auto r = testutil::RunProgram({NORVANE_CLI, dir / "nothere.adi"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: Cannot open file " + (dir / "nothere.adi") + ": " +
                       norvane::SystemReason(ERROR_FILE_NOT_FOUND) + "\n");
  // Read-only.
  ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_READONLY));
  r = testutil::RunProgram({NORVANE_CLI, "--no-backup", log});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: Cannot create file " + log + ": the file is read-only\n");
  ASSERT_TRUE(SetFileAttributesW(Utf16(log).c_str(), FILE_ATTRIBUTE_NORMAL));
  // Held by another program that lets it be read but not replaced.
  {
    THandle viewer(Open(log, GENERIC_READ, FILE_SHARE_READ));
    ASSERT_TRUE(viewer.Valid());
    r = testutil::RunProgram({NORVANE_CLI, "--no-backup", log});
  }
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: Cannot create file " + log + ": " +
                       norvane::SystemReason(ERROR_SHARING_VIOLATION) + "\n");
  EXPECT_EQ(ReadFile(log), kLog);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"log.adi"});
}

// --- The console ---

// A console gets the text as characters (WriteConsoleW), not as bytes in
// whatever code page it has: what it shows is what was meant.
TEST(WindowsConsole, AConsoleShowsTheCountInCyrillic) {
  if (!GetConsoleWindow() && !AllocConsole()) {
    // Wine without a display has a console only where it was started on a
    // terminal (scripts/windows.sh runs this test so, and asks for it).
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
      if (std::getenv("NORVANE_REQUIRE_CONSOLE")) FAIL() << "no console, though one was asked for";
      GTEST_SKIP() << "no console here: scripts/windows.sh runs this test on a terminal";
    }
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
  // A code page in which the UTF-8 bytes of Cyrillic letters are other letters.
  const UINT oldPage = GetConsoleOutputCP();
  SetConsoleOutputCP(437);

  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  std::wstring commandLine = L"\"" + Utf16(Beside(NORVANE_CLI)) + L"\" --no-backup \"" + Utf16(log) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = screen;
  si.hStdError = screen;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
  if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "norvane-cli did not end within a minute";
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 10000);
  }
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  SetConsoleOutputCP(oldPage);

  std::wstring shown(80, L' ');
  DWORD n = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, shown.data(), 80, COORD{0, 0}, &n));
  CloseHandle(screen);
  shown.resize(n);
  while (!shown.empty() && shown.back() == L' ') shown.pop_back();
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(norvane::Utf8(shown), kMessage2);
  EXPECT_EQ(ReadFile(log), kStamped);
}

// --- Windows' conventions ---

TEST(WindowsConventions, WildcardsAreExpandedByTheProgram) {
  testutil::TTempDir dir;
  for (const char* name : {"a.adi", "b.adi", "c.adi"}) WriteFile(dir / name, kLog);
  WriteFile(dir / "notes.txt", kLog);
  const std::string folder = WithSlashes(dir.Path(), '\\');
  auto r = testutil::RunProgram({NORVANE_CLI, "--digi=7", folder + "\\*.adi"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, folder + "\\a.adi: " + kMessage2 + "\n" + folder + "\\b.adi: " + kMessage2 + "\n" + folder +
                       "\\c.adi: " + kMessage2 + "\n");
  for (const char* name : {"a.adi", "b.adi", "c.adi"}) EXPECT_EQ(ReadFile(dir / name), kStamped) << name;
  EXPECT_EQ(ReadFile(dir / "notes.txt"), kLog);
  // A pattern that matches nothing says so; the other files are done.
  r = testutil::RunProgram({NORVANE_CLI, "--no-backup", "--cw=3", folder + "\\*.xyz", folder + "\\a.ad?"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "norvane-cli: " + folder + "\\*.xyz: no file matches\n");
  EXPECT_EQ(r.out, folder + "\\a.adi: " + kMessage2 + "\n");
}

TEST(WindowsConventions, SlashQuestionMarkShowsTheHelp) {
  const auto help = testutil::RunProgram({NORVANE_CLI, "--help"});
  auto r = testutil::RunProgram({NORVANE_CLI, "/?"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, help.out);
  EXPECT_NE(r.out.find("--no-backup"), std::string::npos);
}

// The program says it takes long paths (its manifest), and one past
// MAX_PATH is stamped with its backup beside it.
TEST(WindowsConventions, LongPathsWork) {
  const HMODULE exe = LoadLibraryExW(Utf16(Beside(NORVANE_CLI)).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(exe);
  const HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_TRUE(found);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(exe, found))),
                             SizeofResource(exe, found));
  FreeLibrary(exe);
  EXPECT_NE(manifest.find("<longPathAware"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;

  testutil::TTempDir dir;
  std::string folder = WithSlashes(dir.Path(), '\\');
  while (folder.size() < 300) {
    folder += "\\a folder with a rather long name";
    ASSERT_TRUE(CreateDirectoryW(Utf16("\\\\?\\" + folder).c_str(), nullptr)) << folder;
  }
  const std::string log = folder + "\\log.adi";
  WriteFile("\\\\?\\" + log, kLog);
  auto r = testutil::RunProgram({NORVANE_CLI, "--digi=7", log});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile("\\\\?\\" + log), kStamped);
  EXPECT_EQ(ReadFile("\\\\?\\" + folder + "\\log.bak"), kLog);  // the backup: the log as it was
}
