// What the next run does on Windows about what a run cut short left (see
// replacefile.h, cutshort.h): the backup waiting beside its name
// (NAME.bak.norvane-backup-XXXXXXXX), recognised by its name and its file
// identity (volume serial and file index; the user's own plain file with
// one name, not the log), put in place or removed; and the new files a run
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
#include "filestate_windows.h"
#include "paths.h"
#include "replacefile.h"
#include "replacefile_windows_p.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

// One open handle, closed on every way out.
class THandle {
 public:
  explicit THandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  void Close() {
    if (Valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':')) return folder + name;
  return folder + "\\" + name;
}

std::string NameIn(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// Whether the files open as `a` and `b` hold the same bytes, read from
// their starts.
TStagedBackupFound::TRepeats SameBytes(HANDLE a, HANDLE b) {
  using TRepeats = TStagedBackupFound::TRepeats;
  LARGE_INTEGER sizeA, sizeB, start{};
  if (!GetFileSizeEx(a, &sizeA) || !GetFileSizeEx(b, &sizeB) || !SetFilePointerEx(a, start, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(b, start, nullptr, FILE_BEGIN)) {
    return TRepeats::Unknown;
  }
  if (sizeA.QuadPart != sizeB.QuadPart) return TRepeats::No;
  constexpr DWORD kChunk = DWORD{1} << 20;
  const std::unique_ptr<char[]> x(new char[kChunk]), y(new char[kChunk]);
  for (LONGLONG left = sizeA.QuadPart; left > 0;) {
    const DWORD want = left < kChunk ? static_cast<DWORD>(left) : kChunk;
    if (!ReadWhole(a, x.get(), want) || !ReadWhole(b, y.get(), want)) return TRepeats::Unknown;
    if (std::memcmp(x.get(), y.get(), want) != 0) return TRepeats::No;
    left -= want;
  }
  return TRepeats::Yes;
}

}  // namespace

std::vector<TCutShortStep> FinishCutShortRun(const std::string& path, const std::string& backupPath,
                                             const TFileState& log) {
  std::vector<TCutShortStep> steps;
  // New files never put in place: a run ended between the mark for
  // deletion going and the file taking its name (the log then still the
  // old one), or a power cut.
  for (std::string& removed : RemoveLeftovers(FolderOf(path))) {
    steps.push_back({TCutShortStep::TKind::NewFileRemoved, std::move(removed)});
  }
  if (backupPath.empty()) return steps;
  const std::string folder = FolderOf(backupPath);
  const std::vector<std::string> names = WaitingNames(folder, NameIn(backupPath) + kWaitingBackup);
  if (names.empty()) return steps;
  // The log as read, for reading only beside the run's own reader; another
  // file at its name now cannot be compared with.
  THandle theLog(CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION logInfo;
  if (theLog.Valid() && !(GetFileInformationByHandle(theLog.Get(), &logInfo) && StateFrom(logInfo).SameFile(log))) {
    theLog.Close();
  }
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
