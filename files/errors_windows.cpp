// The system's reason for a failure on Windows (see errors.h): its own
// message for the error code, in the user's language, without the closing
// full stop and line break, so that it reads as Linux's reasons do.
#include <windows.h>

#include "errors.h"
#include "utf16_windows.h"

namespace norvane {

std::string SystemReason(int systemError) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' ' ||
                             reason.back() == L'.')) {
    reason.pop_back();
  }
  if (reason.empty()) return "system error " + std::to_string(systemError);
  return Utf8(reason);
}

bool IsNoSpace(int systemError) {
  return systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL;
}

}  // namespace norvane
