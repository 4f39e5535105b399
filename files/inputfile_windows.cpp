// The input file on Windows (see inputfile.h): shared with readers only,
// so no other program writes the log while it is read; no lease. Paths
// come in as UTF-8 and go to the wide functions as UTF-16.
#include <windows.h>

#include "errors.h"
#include "filestate_windows.h"
#include "inputfile.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

HANDLE Handle(TSystemFile file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

TInputFile::TInputFile(const std::string& path, bool) : path_(path) {
  // Readers may share it; a writer may not, neither now nor while it is read.
  HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder, when opened as a file, is denied.
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw CannotOpen(path_).Because("it is a folder");
    }
    throw CannotOpen(path_, static_cast<int>(error));
  }
  BY_HANDLE_FILE_INFORMATION info;
  // Only files on a disk: no console, pipe or device.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    throw CannotOpen(path_, ERROR_BAD_FILE_TYPE);
  }
  file_ = reinterpret_cast<TSystemFile>(h);
  state_ = StateFrom(info);
  access_.attributes = info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
}

bool TInputFile::LeaseBroken() const { return false; }
bool TInputFile::BreakUnderway() const { return false; }

void TInputFile::ReleaseLease() {
  if (file_ != kNoFile) {
    CloseHandle(Handle(file_));
    file_ = kNoFile;
  }
}

TInputFile::~TInputFile() { ReleaseLease(); }

std::size_t TInputFile::Read(char* buffer, std::size_t size) {
  if (file_ == kNoFile) return 0;
  constexpr DWORD kMaxChunk = DWORD{1} << 30;  // one call takes a DWORD's worth
  const DWORD chunk = size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!ReadFile(Handle(file_), buffer, chunk, &n, nullptr)) throw CannotOpen(path_, static_cast<int>(GetLastError()));
  if (n == 0 && size > 0) ReleaseLease();  // read whole: the name is free again for the rewrite to take
  return n;
}

}  // namespace norvane
