// The file replacer on Windows (see replacefile.h for its promises and how
// they are kept here): the new file beside the old one, ReplaceFileW, and
// the in-place rewrite from memory; the new file deleted by the system
// should the program die before it takes its name, the backup staged as a
// file of its own under a waiting name (in a folder that takes no new
// file, as a recorded copy in the private folder), and the leftovers of
// older runs removed. Paths come in as UTF-8 and go to the wide functions as UTF-16.
// Not the buffered writing (replacefile.cpp), nor what the next run does
// about a run cut short (cutshort_windows.cpp).
#include <windows.h>

#include <random>

#include "cutshort.h"
#include "errors.h"
#include "filestate_windows.h"
#include "paths.h"
#include "replacefile.h"
#include "replacefile_p.h"
#include "replacefile_windows_p.h"
#include "systemfile.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':'))
    return folder + name;
  return folder + L"\\" + name;
}
using norvane::Join;  // and the same for UTF-8 paths (replacefile_windows_p.h)

// `count` letters and digits, for a new file's name.
std::wstring RandomLetters(int count) {
  static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device random;
  std::wstring letters;
  for (int i = 0; i < count; ++i) letters += kLetters[random() % (std::size(kLetters) - 1)];
  return letters;
}

bool Attributes(const std::wstring& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES;
}

int LastError() {
  const DWORD error = GetLastError();
  return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// A read-only file is refused with words of its own: Windows' reason for it
// ("Access is denied") would not say why.
TFileError ReadOnly(TFileError error) { return error.Because("the file is read-only"); }
TFileError Folder(TFileError error) { return error.Because("it is a folder"); }

// The system deletes a file whose handle is closed while this is set: the
// new file goes with the program should it die before the new file takes
// its name. False where the file system keeps no such mark.
bool DeleteWhenClosed(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Clears the mark DeleteWhenClosed set: 0, or the system's error where the
// file would still go with its handle (a file system that keeps no such
// mark has none to clear).
int KeepWhenClosed(HANDLE h) {
  if (DeleteWhenClosed(h, false)) return 0;
  const int error = LastError();
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) || !standard.DeletePending) {
    return 0;
  }
  return error != 0 ? error : ERROR_INVALID_FUNCTION;
}

// Held through the last steps of a replacement (the mark cleared, the
// handle closed, the new file put in place). The console's Ctrl+C,
// Ctrl+Break, closing of the window, logoff and shutdown wait for it, so
// that the program ends either before those steps, its new file deleted
// with its handle, or after them, with the new log in place: never with
// the new file left under its temporary name.
SRWLOCK lastSteps = SRWLOCK_INIT;

BOOL WINAPI OnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&lastSteps);  // kept: the program is ending
  return FALSE;                         // the system's own handling ends it
}

void WatchConsoleEvents() {
  static const bool installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
  (void)installed;
}

// A new file left by a run that could not clean up: ".norvane-" and 6 or 8
// letters and digits. A copy kept on purpose (".norvane-complete-...",
// ".norvane-backup-...") is left.
bool IsLeftoverName(const std::wstring& name) {
  const std::wstring start = L".norvane-";
  if (name.rfind(start, 0) != 0) return false;
  const std::size_t letters = name.size() - start.size();
  if (letters != 6 && letters != 8) return false;
  for (std::size_t i = start.size(); i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> RemoveLeftovers(const std::string& folder) {
  std::vector<std::string> removed;
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW(SystemPath(Join(folder, ".norvane-*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return removed;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    if (!IsLeftoverName(found.cFileName)) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) continue;
    const std::string path = Join(folder, Utf8(found.cFileName));
    // A run that is still writing holds it open without sharing: the
    // deletion fails and the file stays.
    if (DeleteFileW(SystemPath(path).c_str())) removed.push_back(path);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return removed;
}

namespace {

constexpr char kRecordStart[] = "norvane backup of ";

// The full path of `path` (GetFullPathNameW), as the system resolves it.
std::wstring FullPath(const std::string& path) {
  const std::wstring given = Utf16(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return given;
    if (n < full.size()) return full.substr(0, n);
    full.resize(n);
  }
}

}  // namespace

// The user's local application data (%LOCALAPPDATA%, which Windows keeps
// for the user alone) with a folder of the program's; empty where the
// system gives none.
std::string PrivateFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), static_cast<DWORD>(folder.size()));
    if (n == 0) return {};
    if (n < folder.size()) return Join(Utf8(folder.substr(0, n)), "norvane");
    folder.resize(n);
  }
}

namespace {

// `prefix`, the file index of the file at `path` and a hash (FNV-1a) of
// its full path in capitals, as the system compares names: the name
// outlives the program and finds the copy of that very file again.
std::string NameAfter(const std::string& prefix, const std::string& path) {
  const auto state = StateOf(path);
  if (!state) return {};
  std::wstring full = FullPath(path);
  if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : Utf8(full)) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = prefix + std::to_string(state->index) + "-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xf];
  return name;
}

constexpr char kCompleteRecordStart[] = "norvane new content of ";
constexpr char kOldSizeStart[] = "old size ";

// Reads the first line of the file open as `h`: whether it is `start` and
// the full path of `path` (in any letter case, as the system compares
// names); `after` is then where the next line begins.
bool RecordNames(HANDLE h, std::string_view start, const std::string& path, std::string& read, std::size_t& after) {
  // A full path is at most 32767 characters, each at most 3 bytes in UTF-8.
  read.assign(start.size() + 3 * 32768 + 64, '\0');
  LARGE_INTEGER zero{};
  DWORD got = 0;
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) ||
      !ReadFile(h, read.data(), static_cast<DWORD>(read.size()), &got, nullptr)) {
    return false;
  }
  read.resize(got);
  const std::size_t end = read.find('\n');
  if (end == std::string::npos || read.rfind(start, 0) != 0) return false;
  const std::wstring recorded = Utf16(std::string_view(read).substr(start.size(), end - start.size()));
  const std::wstring full = FullPath(path);
  if (CompareStringOrdinal(recorded.c_str(), static_cast<int>(recorded.size()), full.c_str(),
                           static_cast<int>(full.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  after = end + 1;
  return true;
}

}  // namespace

std::string StagedBackupName(const std::string& backupPath) { return NameAfter(kWaitingBackup, backupPath); }

// The log's file index and a hash of its path, as a backup's copy is named.
std::string CompleteCopyName(const std::string& path) { return NameAfter(kCompleteCopy, path); }

std::string StagedBackupRecord(const std::string& backupPath) {
  return kRecordStart + Utf8(FullPath(backupPath)) + "\n";
}

bool StagedBackupRecordNames(HANDLE h, const std::string& backupPath, LONGLONG& bytesFrom) {
  std::string read;
  std::size_t after = 0;
  if (!RecordNames(h, kRecordStart, backupPath, read, after)) return false;
  bytesFrom = static_cast<LONGLONG>(after);
  return true;
}

std::string CompleteCopyRecord(const std::string& logPath, LONGLONG oldSize) {
  return kCompleteRecordStart + Utf8(FullPath(logPath)) + "\n" + kOldSizeStart + std::to_string(oldSize) + "\n";
}

bool CompleteCopyRecordNames(HANDLE h, const std::string& logPath, LONGLONG& oldSize, LONGLONG& bytesFrom) {
  std::string read;
  std::size_t after = 0;
  if (!RecordNames(h, kCompleteRecordStart, logPath, read, after)) return false;
  const std::size_t end = read.find('\n', after);
  const std::string_view line = std::string_view(read).substr(after, end == std::string::npos ? 0 : end - after);
  if (end == std::string::npos || line.rfind(kOldSizeStart, 0) != 0) return false;
  const std::string_view digits = line.substr(sizeof kOldSizeStart - 1);
  if (digits.empty() || digits.size() > 18) return false;
  LONGLONG size = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + (c - '0');
  }
  oldSize = size;
  bytesFrom = static_cast<LONGLONG>(end + 1);
  return true;
}

bool (*testhooks::refusesNewFiles)(const std::string& folder) = nullptr;

// The new file, or in place the new content kept in memory.
struct TFileReplacer::TPlatform {
  HANDLE tempHandle = nullptr;
  std::string content;  // in place: the whole new content
  std::string waiting;  // where the staged backup waits for its name; empty while none does
  std::string staged;   // in place: where the backup's copy waits in the private folder; empty while none does
  // What stood at the name when the new file was closed to take it.
  bool targetExists = false;
  DWORD targetAttributes = 0;
  // The console's events held back (lastSteps) from the new file's close
  // until it has the name, or is gone.
  bool lastStepsHeld = false;
  void HoldLastSteps() {
    AcquireSRWLockExclusive(&lastSteps);
    lastStepsHeld = true;
  }
  void LetLastStepsGo() {
    if (!lastStepsHeld) return;
    lastStepsHeld = false;
    ReleaseSRWLockExclusive(&lastSteps);
  }
};

namespace {

// A copy kept in the private folder while a file is written over in place,
// and the words its refusals use.
struct TPrivateCopy {
  std::string forPath;     // the file it is a copy for, as errors name it
  std::string name;        // its name in the private folder
  std::string record;      // its first lines, before its bytes
  std::string noFolder;    // why it is refused where there is no private folder
  std::string cannotKeep;  // what cannot be kept in the folder, and while what (%1: the folder)
  std::string leftBefore;  // what a run cut short left under its name already
};

// A copy a file written over in place relies on, `bytes`, made a file of
// its own in the private folder before the file is touched: a new file
// there, marked for deletion while it is written, gets its record, then
// the bytes, is flushed, loses its mark and takes its name by MoveFileExW
// with MOVEFILE_WRITE_THROUGH, never over another file. Returns where it
// waits; throws "Cannot create file %s" or "Stream write error" (for the
// file it is a copy for), leaving nothing of its own, where it cannot be
// had: without a private folder the copy would be in memory only, and the
// file is refused.
std::string KeepInPrivateFolder(const TPrivateCopy& copy, const std::string& bytes) {
  const std::string folder = PrivateFolder();
  if (folder.empty()) throw CannotCreate(copy.forPath, 0, copy.noFolder);
  const auto refuse = [&](int error) {
    std::string words = copy.cannotKeep;
    words.replace(words.find("%1"), 2, folder);
    return CannotCreate(copy.forPath, error, words);
  };
  if (!CreateDirectoryW(SystemPath(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw refuse(LastError());
  }
  DWORD attributes;
  if (!Attributes(SystemPath(folder), attributes)) throw refuse(LastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    throw refuse(ERROR_DIRECTORY);
  }
  if (copy.name.empty()) throw CannotCreate(copy.forPath, LastError());
  const std::string staged = Join(folder, copy.name);
  HANDLE h = INVALID_HANDLE_VALUE;
  std::wstring temp;
  int error = 0;
  for (int tries = 0; tries < 100 && h == INVALID_HANDLE_VALUE; ++tries) {
    temp = SystemPath(Join(folder, ".norvane-" + Utf8(RandomLetters(8))));
    h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = LastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) throw refuse(error);
  (void)DeleteWhenClosed(h, true);
  if (!WriteAll(reinterpret_cast<TSystemFile>(h), copy.record.data(), copy.record.size(), error) ||
      !WriteAll(reinterpret_cast<TSystemFile>(h), bytes.data(), bytes.size(), error) || !FlushFileBuffers(h)) {
    if (error == 0) error = LastError();
    CloseHandle(h);  // and so deleted, where the file system keeps the mark
    (void)DeleteFileW(temp.c_str());
    throw StreamWriteError(copy.forPath, error);
  }
  // The console's events wait until the copy has its name.
  AcquireSRWLockExclusive(&lastSteps);
  struct TRelease {
    ~TRelease() { ReleaseSRWLockExclusive(&lastSteps); }
  } release;
  if ((error = KeepWhenClosed(h)) != 0) {
    CloseHandle(h);
    throw refuse(error);
  }
  if (!CloseHandle(h)) {
    error = LastError();
    (void)DeleteFileW(temp.c_str());
    throw StreamWriteError(copy.forPath, error);
  }
  if (testhooks::beforeRename) testhooks::beforeRename();
  if (!MoveFileExW(temp.c_str(), SystemPath(staged).c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = LastError();
    (void)DeleteFileW(temp.c_str());
    // A copy left by a run cut short that the next run could not finish:
    // never replaced, it may be the only copy of an older version.
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      throw CannotCreate(copy.forPath, error, copy.leftBefore + staged);
    }
    throw refuse(error);
  }
  return staged;
}

// The copy of a backup to be written over its name in place (its folder
// takes no new file), recorded (StagedBackupRecord) and named after the
// backup (StagedBackupName).
std::string StageInPrivateFolder(const std::string& backupPath, const std::string& target, const std::string& bytes) {
  return KeepInPrivateFolder(
      {.forPath = backupPath,
       .name = StagedBackupName(target),
       .record = StagedBackupRecord(target),
       .noFolder = "its folder takes no new file, and there is no private folder (%LOCALAPPDATA%) "
                   "to keep its copy in while the log is rewritten",
       .cannotKeep = "its copy cannot be kept in %1 while the log is rewritten",
       .leftBefore = "a copy of it left by a run cut short waits as "},
      bytes);
}

// The complete new content of the log at `path`, `oldSize` bytes now, to
// be written over it in place, recorded (CompleteCopyRecord) and named
// after the log (CompleteCopyName).
std::string KeepCompleteCopy(const std::string& path, const std::string& target, LONGLONG oldSize,
                             const std::string& bytes) {
  return KeepInPrivateFolder(
      {.forPath = path,
       .name = CompleteCopyName(target),
       .record = CompleteCopyRecord(target, oldSize),
       .noFolder = "it is overwritten in place, and there is no private folder (%LOCALAPPDATA%) "
                   "to keep its complete new content in meanwhile",
       .cannotKeep = "its complete new content cannot be kept in %1 while it is overwritten in place",
       .leftBefore = "the complete new content of a rewrite of it that was cut short waits as "},
      bytes);
}

}  // namespace
// The file being read is closed once read to its end (TInputFile), so the
// backup cannot be made from it later: its bytes are written while it is
// read, into the backup's new file, which the system deletes should the
// program die meanwhile. ReplaceFileW could keep the old file as the
// backup, but it puts it there only as the log is replaced, and when that
// fails half way it may leave the log gone and the backup in its place.
bool TFileReplacer::BackupWrittenWhileReading() { return true; }

// The backup staged: its new file, complete and flushed to the disk
// (FlushFileBuffers), with the log's attributes, loses its mark for
// deletion and takes a name beside the backup's that says it waits
// (NAME.bak.norvane-backup-XXXXXXXX), before the log's commit: from then
// on it outlives the program, so that a run ended between the new log
// taking the log's name and the backup taking its own leaves the old log
// there, and the next run puts it in place (FinishCutShortRun). Ended
// before the mark goes, the system deletes the new file; ended between the
// mark and the waiting name, it stays as a plain .norvane-XXXXXXXX file
// while the log is still the old one, which the next run removes
// (RemoveLeftovers, FinishCutShortRun). Only a complete file ever has a
// waiting name.
void TFileReplacer::BackUpOldFileTo(TFileReplacer& backup, const TInputFile&) {
  backup.backupKind_ = "copy";
  backup.FinishWriting();
  if (backup.done_) return;
  // In place (a folder that takes no new file): the copy waits, flushed
  // and recorded, in the private folder before the log is touched, and is
  // written over the backup's name once the log is done (PlaceBackup).
  if (backup.inPlace_) {
    TPlatform& b = *backup.platform_;
    try {
      b.staged = StageInPrivateFolder(backup.path_, backup.target_, b.content);
    } catch (TFileError&) {
      backup.Discard();
      throw;
    }
    return;
  }
  backup.FlushToDisk();
  TPlatform& b = *backup.platform_;
  // The console's events wait until the new file has its waiting name.
  AcquireSRWLockExclusive(&lastSteps);
  struct TRelease {
    ~TRelease() { ReleaseSRWLockExclusive(&lastSteps); }
  } release;
  HANDLE h = b.tempHandle;
  if (const int error = KeepWhenClosed(h)) {
    backup.Discard();
    throw CannotCreate(backup.path_, error);
  }
  b.tempHandle = nullptr;
  if (!CloseHandle(h)) {
    const int error = LastError();
    backup.Discard();
    throw StreamWriteError(backup.path_, error);
  }
  const std::wstring temp = SystemPath(backup.tempPath_);
  // The log's attributes (hidden, archive...), read-only left out, as the
  // backup has them once in place.
  const DWORD attributes = backup.access_ ? backup.access_->attributes : 0;
  (void)SetFileAttributesW(temp.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  if (testhooks::beforeRename) testhooks::beforeRename();
  const std::string folder = FolderOf(backup.target_);
  const std::string prefix = NameIn(backup.target_) + kWaitingBackup;
  int error = 0;
  for (int tries = 0; tries < 100 && b.waiting.empty(); ++tries) {
    const std::string waiting = Join(folder, prefix + Utf8(RandomLetters(kWaitingBackupLetters)));
    if (MoveFileExW(temp.c_str(), SystemPath(waiting).c_str(), MOVEFILE_WRITE_THROUGH)) {
      b.waiting = waiting;
    } else {
      error = LastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (b.waiting.empty()) {
    backup.Discard();  // the log is untouched: the new file would only repeat it
    throw CannotCreate(backup.path_, error);
  }
  backup.tempPath_.clear();
  backup.DropBuffer();
}

// The waiting backup takes the backup's name by one rename over whatever
// stands there (MoveFileExW with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH, in the same folder): the name holds the earlier
// backup or this one, never neither, and never a file written through a
// link. Not ReplaceFileW: it gives the new file the replaced one's identity
// (attributes, security, streams), the earlier backup's where the backup
// is to be the log as it was, and may fail half way with the replaced file
// moved away. A rename that fails leaves the backup waiting, named.
void TFileReplacer::PlaceBackup() {
  TPlatform& p = *platform_;
  if (!p.staged.empty()) {
    // In place, from memory; the copy in the private folder is the old
    // log's only one until the backup is whole, and goes only then (left
    // where its removal fails: it repeats the backup, and the next run
    // removes it).
    try {
      Commit();
    } catch (TFileError& e) {
      throw CannotCreate(path_, e.SystemError(), "the backup waits as " + p.staged + "; the next run puts it in place");
    }
    replaced_ = true;
    (void)DeleteFileW(SystemPath(p.staged).c_str());
    p.staged.clear();
    return;
  }
  if (p.waiting.empty()) {
    if (done_) return;
    Commit();  // in place, from memory
    replaced_ = true;
    return;
  }
  if (testhooks::beforeRename) testhooks::beforeRename();
  if (!MoveFileExW(SystemPath(p.waiting).c_str(), SystemPath(target_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int error = LastError();
    throw CannotCreate(path_, error, "the backup waits as " + p.waiting + "; the next run puts it in place");
  }
  p.waiting.clear();
  replaced_ = true;
  done_ = true;
}

void TFileReplacer::DropStagedBackup() {
  TPlatform& p = *platform_;
  if (!p.staged.empty()) {
    // It repeats the log, untouched: left where the removal fails, for the
    // next run to remove.
    (void)DeleteFileW(SystemPath(p.staged).c_str());
    p.staged.clear();
  }
  if (p.waiting.empty()) {
    Discard();
    return;
  }
  // Left where the removal fails: it repeats the log, and the next run
  // removes it.
  (void)DeleteFileW(SystemPath(p.waiting).c_str());
  p.waiting.clear();
}

std::string TFileReplacer::StagedBackupPath() const {
  return platform_->staged.empty() ? platform_->waiting : platform_->staged;
}

std::string TFileReplacer::KeepStagedBackup() {
  std::string waiting;
  waiting.swap(platform_->staged.empty() ? platform_->waiting : platform_->staged);
  return waiting;
}

TFileReplacer::TAtName TFileReplacer::AtName() const {
  const auto now = StateOf(target_);
  if (!expected_) return TAtName::Unknown;
  return now && now->SameFile(*expected_) ? TAtName::SameFile : TAtName::OtherFile;
}

// Runs are held apart by TRunLock's named mutex.
bool TFileReplacer::HoldNewFileAgainstOtherRuns() { return true; }

TFileReplacer::TFileReplacer(std::string path, TMode mode)
    : path_(std::move(path)), platform_(std::make_unique<TPlatform>()), mode_(mode) {
  target_ = path_;
  const std::wstring target = SystemPath(target_);
  DWORD attributes;
  const bool exists = Attributes(target, attributes);
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    unusable_ = true;  // CheckWritable and Commit say why
    unusableReason_ = "it is a folder";
    return;
  }
  if (exists && mode_ == TMode::InPlaceWhenNeeded) {
    THandle h(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                          nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (h.Valid() && GetFileInformationByHandle(h.Get(), &info) && info.nNumberOfLinks > 1) {
      inPlace_ = true;  // a new file would take the content away from the other names
      StartBuffer();
      return;
    }
  }
  WatchConsoleEvents();
  const std::wstring folder = SystemPath(FolderOf(target_));
  (void)RemoveLeftovers(FolderOf(target_));
  int error = 0;
  const bool refused = testhooks::refusesNewFiles && testhooks::refusesNewFiles(FolderOf(target_));
  if (refused) error = ERROR_ACCESS_DENIED;
  for (int tries = 0; tries < 100 && !refused; ++tries) {
    const std::wstring name = L".norvane-" + RandomLetters(8);
    const std::wstring temp = Join(folder, name);
    // Hidden, as a file that is only passing through.
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // Ended between the creation and the mark, the program leaves the
      // file, empty: the next run removes it (RemoveLeftovers).
      (void)DeleteWhenClosed(h, true);
      platform_->tempHandle = h;
      tempPath_ = Utf8(temp);
      StartBuffer();
      return;
    }
    error = LastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  // The folder takes no new file; the file itself may still be writable.
  if (exists && (mode_ == TMode::InPlaceWhenNeeded || mode_ == TMode::NewFileAtName)) {
    inPlace_ = true;
    StartBuffer();
  } else {
    unusable_ = true;
    unusableError_ = error;
  }
}

TFileReplacer::~TFileReplacer() { Discard(); }

// Steps beside the file go by its path here: no folder is held open.
TSystemFile TFileReplacer::HeldFolder() const { return kNoFile; }

void TFileReplacer::CheckWritable() const {
  if (unusable_) throw Unusable();
  const std::wstring target = SystemPath(target_);
  DWORD attributes;
  if (!Attributes(target, attributes)) return;  // to be created
  if (attributes & FILE_ATTRIBUTE_READONLY) throw ReadOnly(CannotCreate(path_));
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw Folder(CannotCreate(path_));
  THandle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr));
  // A file held open without sharing (this run may be reading it) is
  // decided on when it is replaced.
  if (!h.Valid()) {
    const int error = LastError();
    if (error != ERROR_SHARING_VIOLATION) throw CannotCreate(path_, error);
  }
}

void TFileReplacer::Send(std::string_view bytes) {
  if (writeError_ || bytes.empty()) return;
  if (inPlace_) {
    platform_->content.append(bytes);  // written over the file in Commit
    written_ += bytes.size();
    return;
  }
  if (WriteAll(reinterpret_cast<TSystemFile>(platform_->tempHandle), bytes.data(), bytes.size(), writeError_)) {
    written_ += bytes.size();
  }
}

// The log this run read lets others write it again: its handle goes
// before the new content takes its place.
void TFileReplacer::TSteps::BeforeCommit(TFileReplacer& r) {
  if (r.guard_) r.guard_->ReleaseLease();
}

// The attributes come with the name (ReplaceFileW), or after the close.
void TFileReplacer::TSteps::BeforeSync(TFileReplacer&) {}

int TFileReplacer::TSteps::SyncNewFile(TFileReplacer& r) {
  return FlushFileBuffers(r.platform_->tempHandle) ? 0 : static_cast<int>(GetLastError());
}

void TFileReplacer::TSteps::CloseNewFile(TFileReplacer& r) {
  TPlatform& p = *r.platform_;
  const std::wstring target = SystemPath(r.target_);
  const std::wstring temp = SystemPath(r.tempPath_);
  const auto now = StateOf(r.target_);
  if (r.expected_ && !(now && *now == *r.expected_)) {
    r.Discard();
    throw FileChanged(r.path_);
  }
  DWORD attributes = 0;
  const bool exists = Attributes(target, attributes);
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
    r.Discard();
    throw ReadOnly(CannotCreate(r.path_));
  }
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    r.Discard();
    throw Folder(CannotCreate(r.path_));
  }
  p.targetExists = exists;
  p.targetAttributes = attributes;
  // From here the console's events wait until the new file has its name
  // (PutInPlace), or it is gone (Discard).
  p.HoldLastSteps();
  HANDLE h = p.tempHandle;
  // The mark goes only now, just before the handle: a file system that
  // refuses to clear it would delete the new file on closing.
  if (const int error = KeepWhenClosed(h)) {
    r.Discard();
    throw CannotCreate(r.path_, error);
  }
  p.tempHandle = nullptr;
  if (!CloseHandle(h)) {
    const int error = LastError();
    r.Discard();
    throw StreamWriteError(r.path_, error);
  }
  if (!exists) (void)SetFileAttributesW(temp.c_str(), r.access_ ? r.access_->attributes : FILE_ATTRIBUTE_NORMAL);
}

void TFileReplacer::TSteps::PutInPlace(TFileReplacer& r) {
  TPlatform& p = *r.platform_;
  const std::wstring target = SystemPath(r.target_);
  const std::wstring temp = SystemPath(r.tempPath_);
  if (testhooks::beforeRename) testhooks::beforeRename();
  bool placed = false;
  if (p.targetExists) {
    // The new file takes the old one's attributes (hidden, archive...); its
    // security and streams come with the swap.
    const DWORD kept = r.access_ ? r.access_->attributes : p.targetAttributes & ~DWORD{FILE_ATTRIBUTE_TEMPORARY};
    (void)SetFileAttributesW(temp.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    placed = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
    const DWORD error = placed ? 0 : GetLastError();
    // The old file is held open, refused or gone: it stays as it is.
    if (!placed && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                    error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
                    error == ERROR_FILE_NOT_FOUND)) {
      r.Discard();
      throw CannotCreate(r.path_, static_cast<int>(error));
    }
    // A file system without ReplaceFileW: the new file takes the old one's
    // name.
  }
  if (!placed) {
    placed = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!placed) {
    const int error = LastError();
    r.Discard();
    throw CannotCreate(r.path_, error);
  }
  r.tempPath_.clear();
  r.DropBuffer();
  p.LetLastStepsGo();
}

// MOVEFILE_WRITE_THROUGH and ReplaceFileW have put the name on disk.
void TFileReplacer::TSteps::MakeNameDurable(TFileReplacer&) {}

// A log named by the user (not a backup, whose copy waits already, nor a
// file of the program's) first keeps its complete new content, flushed and
// recorded, in the private folder (KeepCompleteCopy): from the first byte
// written over until the log is whole and flushed, a run cut short leaves
// the next run able to finish the log from it (FinishCutShortRun). It goes
// once the log is whole, or where not one byte of the log was changed.
void TFileReplacer::CommitInPlace() {
  Flush();
  std::string content;
  content.swap(platform_->content);
  DropBuffer();
  done_ = true;
  const std::wstring target = SystemPath(target_);
  DWORD attributes;
  if (Attributes(target, attributes) && (attributes & FILE_ATTRIBUTE_READONLY)) throw ReadOnly(CannotCreate(path_));
  // Readers may look on; no one else writes while it is rewritten.
  THandle h(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) throw CannotCreate(path_, LastError());
  if (expected_ && !(StateFrom(info) == *expected_)) throw FileChanged(path_);
  const auto SetSize = [&](std::int64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    return SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.Get());
  };
  int error = 0;
  const auto WriteAt = [&](std::int64_t offset, const char* data, std::size_t size) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    const bool ok = SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) &&
                    WriteAll(reinterpret_cast<TSystemFile>(h.Get()), data, size, error);
    if (ok && testhooks::whileWritingInPlace) testhooks::whileWritingInPlace();
    return ok;
  };
  const std::int64_t oldSize = StateFrom(info).size;
  const auto newSize = static_cast<std::int64_t>(content.size());
  const std::string complete =
      mode_ == TMode::InPlaceWhenNeeded ? KeepCompleteCopy(path_, target_, oldSize, content) : std::string();
  // Where it fails to go, it repeats the log, or the log is whole from it:
  // the next run removes it.
  const auto dropComplete = [&] {
    if (!complete.empty()) (void)DeleteFileW(SystemPath(complete).c_str());
  };
  // Nothing is overwritten until the room for the whole new content is
  // taken: the part past the old end is written first (a longer size alone
  // may take no room), and a full disk fails there, with the file as it was.
  overwriteBegan_ = true;
  if (newSize > oldSize) {
    const auto tail = static_cast<std::size_t>(oldSize);
    if (!WriteAt(oldSize, content.data() + tail, content.size() - tail) || !FlushFileBuffers(h.Get())) {
      if (error == 0) error = LastError();
      if (SetSize(oldSize) || complete.empty()) {
        dropComplete();
        throw StreamWriteError(path_, error);
      }
      throw CutShort(path_, error, "the log can be restored from its complete new content in " + complete);
    }
  }
  const auto head = static_cast<std::size_t>(newSize < oldSize ? newSize : oldSize);
  const bool ok = WriteAt(0, content.data(), head) && SetSize(newSize) && FlushFileBuffers(h.Get());
  if (!ok) {
    if (error == 0) error = LastError();
    if (complete.empty()) throw StreamWriteError(path_, error);
    throw CutShort(path_, error, "the log can be restored from its complete new content in " + complete);
  }
  h.Close();
  dropComplete();
}

void TFileReplacer::Discard() {
  TPlatform& p = *platform_;
  if (p.tempHandle) {
    CloseHandle(p.tempHandle);
    p.tempHandle = nullptr;
  }
  if (!tempPath_.empty()) {
    DeleteFileW(SystemPath(tempPath_).c_str());
    tempPath_.clear();
  }
  DropBuffer();
  std::string().swap(p.content);
  done_ = true;
  p.LetLastStepsGo();
}

}  // namespace norvane
