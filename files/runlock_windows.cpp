// One run per log on Windows (see runlock.h): a named mutex of the session
// for the log's full path, in lower case.
#include <windows.h>

#include <cstdint>
#include <cwctype>

#include "errors.h"
#include "runlock.h"
#include "utf16_windows.h"

namespace norvane {

TRunLock::~TRunLock() {
  if (mutex_) {
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
  }
}

bool TRunLock::Hold(const std::string& path, const TInputFile&) {
  HoldFile(path);
  return true;
}

// The mutex of the path: nothing is opened, so the name stays free to be
// renamed and replaced.
void TRunLock::HoldFile(const std::string& path) {
  const std::wstring given = Utf16(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n > full.size()) {
    full.resize(n);
    n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(n && n < full.size() ? n : 0);
  if (full.empty()) full = given;
  // A name of the path's hash (FNV-1a): a mutex's name is short, and takes no backslash.
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : full) {
    hash ^= static_cast<std::uint64_t>(std::towlower(c));
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  wsprintfW(name, L"Local\\norvane-run-%08lx%08lx", static_cast<unsigned long>(hash >> 32),
            static_cast<unsigned long>(hash & 0xffffffffu));
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return;  // no hold to be had: the run goes on as before
  const DWORD waited = WaitForSingleObject(mutex, kWaitMilliseconds);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    throw AnotherRun(path);
  }
  mutex_ = mutex;
}

void TRunLock::HoldNewLog(const std::string&, TFileReplacer&) {}

}  // namespace norvane
