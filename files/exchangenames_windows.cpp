// The exchange of two names on Windows (exchangenames.h): ReplaceFileW,
// then MoveFileExW.

#include <windows.h>

#include <random>

#include "errors.h"
#include "exchangenames.h"
#include "utf16_windows.h"

namespace norvane {

bool testhooks::exchangeInSteps = false;  // Windows has only its steps

void ExchangeNames(const std::string& a, const std::string& b) {
  // The file at `a` waits under a name that says it is to become `b`'s
  // (a backup waiting for its name), as a run's staged backup does.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string aside;
  for (int n = 0;; ++n) {
    aside = b + ".norvane-backup-";
    for (int i = 0; i < 8; ++i) aside += kLetters[random() % (sizeof kLetters - 1)];
    if (GetFileAttributesW(SystemPath(aside).c_str()) == INVALID_FILE_ATTRIBUTES) break;
    if (n == 99) throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, ERROR_ALREADY_EXISTS);
  }
  const std::wstring wa = SystemPath(a);
  const std::wstring wb = SystemPath(b);
  const std::wstring wAside = SystemPath(aside);
  if (!ReplaceFileW(wa.c_str(), wb.c_str(), wAside.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    const DWORD error = GetLastError();
    // ReplaceFileW may have moved the file at `a` aside and stopped.
    if (GetFileAttributesW(wa.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(wAside.c_str()) != INVALID_FILE_ATTRIBUTES) {
      MoveFileExW(wAside.c_str(), wa.c_str(), 0);
    }
    throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, static_cast<int>(error));
  }
  if (!MoveFileExW(wAside.c_str(), wb.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, static_cast<int>(error),
                     "the file that stood there is now at " + aside);
  }
}

}  // namespace norvane
