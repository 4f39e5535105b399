// What the next run does on Windows about what a run cut short left (see
// replacefile.h, cutshort.h): the backup waiting beside its name
// (NAME.bak.norvane-backup-XXXXXXXX), recognised by its name and its file
// identity (volume serial and file index; the user's own plain file with
// one name, not the log), put in place or removed; the copy of a backup
// written over its name in place, waiting in the private folder (named
// after the backup's file and path, recording the path), written over the
// backup or removed; the complete new content of a log written over in
// place, waiting in the private folder (named after the log's file and
// path, recording the path and the log's old size), written over the log
// or removed, and otherwise refusing the log; and the new files a run
// never put in place, where the system did not delete them with the
// program (RemoveLeftovers, replacefile_windows.cpp).
#include <windows.h>
// (after windows.h)
#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cutshort.h"
#include "errors.h"
#include "filestate_windows.h"
#include "inputfile.h"
#include "paths.h"
#include "replacefile.h"
#include "replacefile_windows_p.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

// The names in `folder` a backup waits under: `prefix` in any letter case
// (as the system compares names), then the run's letters and digits.
std::vector<std::string> WaitingNames(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  const std::wstring start = Utf16(prefix);
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW(SystemPath(Join(folder, prefix + "*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;  // the long name: the pattern matches short ones too
    if (name.size() != start.size() + kWaitingBackupLetters) continue;
    if (CompareStringOrdinal(name.c_str(), static_cast<int>(start.size()), start.c_str(),
                             static_cast<int>(start.size()), TRUE) != CSTR_EQUAL) {
      continue;
    }
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(), [](wchar_t c) {
          return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
        })) {
      continue;
    }
    names.push_back(Utf8(name));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the file open as `h` is the user's own: its owner is the user,
// or the owner the user's new files get (for an administrator, the
// Administrators group). Not known: not the user's.
bool OwnedByUser(HANDLE h) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, HLOCAL (*)(HLOCAL)> freed(descriptor, &LocalFree);
  HANDLE token = nullptr;
  if (!owner || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const THandle tokenHeld(token);
  bool own = false;
  for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    (void)GetTokenInformation(token, which, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, which, buffer.data(), size, &size)) continue;
    const PSID sid = which == TokenUser ? reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid
                                        : reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner;
    own = own || EqualSid(owner, sid);
  }
  return own;
}

bool ReadWhole(HANDLE h, char* to, DWORD size) {
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(h, to, size, &got, nullptr) || got == 0) return false;
    to += got;
    size -= got;
  }
  return true;
}

// Whether the files open as `a` (from its byte `fromA` on) and `b` (from
// its start) hold the same bytes.
TStagedBackupFound::TRepeats SameBytes(HANDLE a, HANDLE b, LONGLONG fromA = 0) {
  using TRepeats = TStagedBackupFound::TRepeats;
  LARGE_INTEGER sizeA, sizeB, startA{}, start{};
  startA.QuadPart = fromA;
  if (!GetFileSizeEx(a, &sizeA) || !GetFileSizeEx(b, &sizeB) || !SetFilePointerEx(a, startA, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(b, start, nullptr, FILE_BEGIN)) {
    return TRepeats::Unknown;
  }
  if (sizeA.QuadPart - fromA != sizeB.QuadPart) return TRepeats::No;
  constexpr DWORD kChunk = DWORD{1} << 20;
  const std::unique_ptr<char[]> x(new char[kChunk]), y(new char[kChunk]);
  for (LONGLONG left = sizeB.QuadPart; left > 0;) {
    const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
    if (!ReadWhole(a, x.get(), want) || !ReadWhole(b, y.get(), want)) return TRepeats::Unknown;
    if (std::memcmp(x.get(), y.get(), want) != 0) return TRepeats::No;
    left -= want;
  }
  return TRepeats::Yes;
}

// Writes the file open as `from` (from its byte `fromByte` on) over the
// file at `path` in place, flushed: whether it went.
bool OverwriteFrom(HANDLE from, LONGLONG fromByte, const std::string& path) {
  THandle to(CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER at{}, start{};
  at.QuadPart = fromByte;
  if (!to.Valid() || !SetFilePointerEx(from, at, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(to.Get(), start, nullptr, FILE_BEGIN)) {
    return false;
  }
  constexpr DWORD kChunk = DWORD{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, buffer.get(), kChunk, &got, nullptr)) return false;
    if (got == 0) break;
    DWORD wrote = 0;
    for (DWORD done = 0; done < got; done += wrote) {
      if (!WriteFile(to.Get(), buffer.get() + done, got - done, &wrote, nullptr) || wrote == 0) return false;
    }
  }
  return SetEndOfFile(to.Get()) && FlushFileBuffers(to.Get());
}

// Deletes the file open as `h` (that very file, whatever has its name now).
bool DeleteByHandle(THandle& h) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(h.Get(), FileDispositionInfo, &disposition, sizeof disposition)) return false;
  h.Close();
  return true;
}

// The user's own plain file with one name, open as `h`: only such a file
// is a run's.
bool RunsOwnFile(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
  return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & notPlain) == 0 &&
         info.nNumberOfLinks == 1 && OwnedByUser(h);
}

// The copy of the backup at `backupPath` a run left in the private folder
// to write over it in place (see StageInPrivateFolder in
// replacefile_windows.cpp), found by its name after the backup's file and
// path, and taken for that backup's only where its record names it. One
// that repeats the log (cut short before the log was touched) or the
// backup (cut short after the backup was whole) goes; otherwise the log is
// the new one (or no longer the one it was made from) and the copy is the
// old log: written over the backup, flushed, and only then removed. One
// that cannot be compared or written over stays, named.
void FinishStagedCopy(const std::string& backupPath, HANDLE theLog, std::vector<TCutShortStep>& steps) {
  const std::string folder = PrivateFolder();
  const std::string name = StagedBackupName(backupPath);
  if (folder.empty() || name.empty()) return;
  const std::string file = Join(folder, name);
  // Held without sharing writes, so that what is compared stays.
  THandle copy(CreateFileW(SystemPath(file).c_str(), GENERIC_READ | DELETE | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  LONGLONG from = 0;
  if (!copy.Valid() || !RunsOwnFile(copy.Get(), info) || !StagedBackupRecordNames(copy.Get(), backupPath, from)) {
    return;
  }
  using TRepeats = TStagedBackupFound::TRepeats;
  const TRepeats repeatsLog = theLog != nullptr ? SameBytes(copy.Get(), theLog, from) : TRepeats::Unknown;
  TRepeats repeatsBackup = TRepeats::Unknown;
  if (repeatsLog != TRepeats::Yes) {
    const THandle backup(CreateFileW(SystemPath(backupPath).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (backup.Valid()) repeatsBackup = SameBytes(copy.Get(), backup.Get(), from);
  }
  if (repeatsLog == TRepeats::Yes || repeatsBackup == TRepeats::Yes) {
    if (DeleteByHandle(copy)) {
      steps.push_back({repeatsLog == TRepeats::Yes ? TCutShortStep::TKind::CopyRemoved
                                                   : TCutShortStep::TKind::BackupCopyRemoved,
                       file});
    }
    return;
  }
  if (repeatsLog == TRepeats::No && repeatsBackup == TRepeats::No && OverwriteFrom(copy.Get(), from, backupPath) &&
      DeleteByHandle(copy)) {
    steps.push_back({TCutShortStep::TKind::BackupPutInPlace, file});
    return;
  }
  steps.push_back({TCutShortStep::TKind::LeftAlone, file});
}

// Whether the files open as `a` (from its byte `fromA` on) and `b` hold
// the same bytes from `at` for `count` bytes.
bool SameRange(HANDLE a, LONGLONG fromA, HANDLE b, LONGLONG at, LONGLONG count) {
  LARGE_INTEGER startA, startB;
  startA.QuadPart = fromA + at;
  startB.QuadPart = at;
  if (!SetFilePointerEx(a, startA, nullptr, FILE_BEGIN) || !SetFilePointerEx(b, startB, nullptr, FILE_BEGIN)) {
    return false;
  }
  constexpr DWORD kChunk = DWORD{1} << 20;
  const std::unique_ptr<char[]> x(new char[kChunk]), y(new char[kChunk]);
  for (LONGLONG left = count; left > 0;) {
    const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
    if (!ReadWhole(a, x.get(), want) || !ReadWhole(b, y.get(), want)) return false;
    if (std::memcmp(x.get(), y.get(), want) != 0) return false;
    left -= want;
  }
  return true;
}

// The complete new content of the log at `path`, open as `copy`, that its
// record names: `oldSize` the log's size before the overwrite, the new
// content from byte `from` on.
struct TCompleteCopy {
  std::string file;
  THandle copy;
  LONGLONG oldSize = 0;
  LONGLONG from = 0;
};

// What stands under the name of the complete copy of the log at `path` in
// the private folder.
enum class TCompleteCopyFound {
  None,
  NotARuns,  // not the user's own plain file: named, never touched
  OtherLog,  // a run's, whose record names another log
  ThisLog,
};

// Opens the complete copy of the log at `path` in the private folder, held
// without sharing writes so that what is compared stays.
TCompleteCopyFound OpenCompleteCopy(const std::string& path, TCompleteCopy& c) {
  const std::string folder = PrivateFolder();
  const std::string name = CompleteCopyName(path);
  if (folder.empty() || name.empty()) return TCompleteCopyFound::None;
  c.file = Join(folder, name);
  c.copy.Reset(CreateFileW(SystemPath(c.file).c_str(), GENERIC_READ | DELETE | READ_CONTROL,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
  if (!c.copy.Valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TCompleteCopyFound::None
                                                                          : TCompleteCopyFound::NotARuns;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!RunsOwnFile(c.copy.Get(), info)) return TCompleteCopyFound::NotARuns;
  return CompleteCopyRecordNames(c.copy.Get(), path, c.oldSize, c.from) ? TCompleteCopyFound::ThisLog
                                                                        : TCompleteCopyFound::OtherLog;
}

// The complete new content of the log at `path` a run left in the private
// folder while it wrote the log over in place (KeepCompleteCopy in
// replacefile_windows.cpp). One that repeats the log goes (cut short after
// the log was whole). Otherwise the log is written over from it, flushed,
// and only then is it removed, where the log stands as a run cut short
// leaves it: its old size, or longer by a part of the new content's tail
// (written first), never more; the run's `reader` of the log is closed
// first (it shuts out writers). A log another program changed since, or
// one that cannot be compared or written, is left, with the copy, for
// CheckNoInterruptedRewrite to refuse.
void FinishCompleteCopy(const std::string& path, TInputFile* reader, std::vector<TCutShortStep>& steps) {
  TCompleteCopy c;
  if (OpenCompleteCopy(path, c) != TCompleteCopyFound::ThisLog) return;
  LARGE_INTEGER copySize, logSize;
  {
    const THandle theLog(CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!theLog.Valid() || !GetFileSizeEx(c.copy.Get(), &copySize) || !GetFileSizeEx(theLog.Get(), &logSize)) return;
    const LONGLONG newSize = copySize.QuadPart - c.from;
    using TRepeats = TStagedBackupFound::TRepeats;
    const TRepeats repeats = SameBytes(c.copy.Get(), theLog.Get(), c.from);
    if (repeats == TRepeats::Yes) {
      if (DeleteByHandle(c.copy)) steps.push_back({TCutShortStep::TKind::CopyRemoved, c.file});
      return;
    }
    const LONGLONG size = logSize.QuadPart;
    const bool asLeft = repeats == TRepeats::No &&
                        (size == c.oldSize || (c.oldSize < size && size <= newSize &&
                                               SameRange(c.copy.Get(), c.from, theLog.Get(), c.oldSize,
                                                         size - c.oldSize)));
    if (!asLeft) return;
  }
  if (reader) reader->ReleaseLease();
  if (OverwriteFrom(c.copy.Get(), c.from, path) && DeleteByHandle(c.copy)) {
    steps.push_back({TCutShortStep::TKind::LogFinished, c.file});
  }
}

}  // namespace

// What FinishCutShortRun could not finish of an overwrite in place: the
// log may be half-written, and is refused.
std::vector<std::string> CheckNoInterruptedRewrite(const std::string& path, const TFileState&) {
  TCompleteCopy c;
  switch (OpenCompleteCopy(path, c)) {
    case TCompleteCopyFound::ThisLog:
      throw CannotOpen(path, 0, "a rewrite was cut short; its complete new content is in " + c.file +
                                    ": restore the log from it, then remove it");
    case TCompleteCopyFound::NotARuns:
      return {c.file};
    case TCompleteCopyFound::None:
    case TCompleteCopyFound::OtherLog:
      break;
  }
  return {};
}

std::vector<TCutShortStep> FinishCutShortRun(const std::string& path, const std::string& backupPath,
                                             const TFileState& log, TInputFile* reader) {
  std::vector<TCutShortStep> steps;
  // First the log itself: an overwrite in place cut short is finished.
  FinishCompleteCopy(path, reader, steps);
  // New files never put in place: a run ended between the mark for
  // deletion going and the file taking its name (the log then still the
  // old one), or a power cut.
  // ... and the private folder's, made for a backup's copy (ended between
  // the copy's mark going and its name).
  std::vector<std::string> leftovers = RemoveLeftovers(FolderOf(path));
  if (const std::string folder = PrivateFolder(); !folder.empty()) {
    for (std::string& removed : RemoveLeftovers(folder)) leftovers.push_back(std::move(removed));
  }
  for (std::string& removed : leftovers) steps.push_back({TCutShortStep::TKind::NewFileRemoved, std::move(removed)});
  if (backupPath.empty()) return steps;
  // The log as read, for reading only beside the run's own reader; another
  // file at its name now cannot be compared with.
  THandle theLog(CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION logInfo;
  if (theLog.Valid() && !(GetFileInformationByHandle(theLog.Get(), &logInfo) && StateFrom(logInfo).SameFile(log))) {
    theLog.Close();
  }
  FinishStagedCopy(backupPath, theLog.Valid() ? theLog.Get() : nullptr, steps);
  const std::string folder = FolderOf(backupPath);
  const std::vector<std::string> names = WaitingNames(folder, NameIn(backupPath) + kWaitingBackup);
  if (names.empty()) return steps;
  struct TWaiting {
    std::string file;
    std::unique_ptr<THandle> handle;
  };
  std::vector<TWaiting> waiting;
  std::vector<TStagedBackupFound> found;
  for (const std::string& name : names) {
    TWaiting w{Join(folder, name), nullptr};
    // Held without sharing writes, so that what is compared stays; the
    // rename below still may go (FILE_SHARE_DELETE).
    w.handle = std::make_unique<THandle>(CreateFileW(SystemPath(w.file).c_str(), GENERIC_READ | DELETE | READ_CONTROL,
                                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    TStagedBackupFound f;
    BY_HANDLE_FILE_INFORMATION info;
    if (w.handle->Valid() && GetFileInformationByHandle(w.handle->Get(), &info)) {
      const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
      f.runs = (info.dwFileAttributes & notPlain) == 0 && info.nNumberOfLinks == 1 && !StateFrom(info).SameFile(log) &&
               OwnedByUser(w.handle->Get());
      if (f.runs && theLog.Valid()) f.repeatsTheLog = SameBytes(w.handle->Get(), theLog.Get());
    }
    found.push_back(f);
    waiting.push_back(std::move(w));
  }
  const std::vector<TStagedBackupStep> decided = DecideStagedBackups(found);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    TWaiting& w = waiting[i];
    switch (decided[i]) {
      case TStagedBackupStep::Ignore:
        break;
      case TStagedBackupStep::Remove: {
        // Through the handle it was compared by: that very file goes.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (SetFileInformationByHandle(w.handle->Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
          w.handle->Close();
          steps.push_back({TCutShortStep::TKind::CopyRemoved, w.file});
        }
        break;
      }
      case TStagedBackupStep::PutInPlace: {
        // The step the run did not get to: one rename over the earlier
        // backup (see TFileReplacer::PlaceBackup).
        const bool placed = MoveFileExW(SystemPath(w.file).c_str(), SystemPath(backupPath).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        steps.push_back({placed ? TCutShortStep::TKind::BackupPutInPlace : TCutShortStep::TKind::LeftAlone, w.file});
        break;
      }
      case TStagedBackupStep::LeaveAlone:
        steps.push_back({TCutShortStep::TKind::LeftAlone, w.file});
        break;
    }
  }
  return steps;
}

}  // namespace norvane
