// The exchange of two names on Windows (exchangenames.h): ReplaceFileW,
// then MoveFileExW.

#include <windows.h>

#include "errors.h"
#include "exchangenames.h"
#include "utf16_windows.h"

namespace norvane {

bool testhooks::exchangeInSteps = false;  // Windows has only its steps

void ExchangeNames(const std::string& a, const std::string& b) {
  std::string aside;
  for (int n = 0;; ++n) {
    aside = a + ".exchange" + (n == 0 ? std::string() : std::to_string(n));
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
