// Hands a file to the desktop (see desktop_open.h).
#include "desktop_open.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "utf16_windows.h"
#else
#include <spawn.h>
extern char** environ;
#endif

namespace norvane {

bool OpenWithDesktop(const std::string& path) {
  // An absolute path, so that a name starting with "-" is never taken for an
  // option of the opener.
  std::error_code ec;
#ifdef _WIN32
  const std::filesystem::path given = Utf16(path);  // UTF-8, never the ANSI code page
  std::filesystem::path full = std::filesystem::absolute(given, ec);
  if (ec) full = given;
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", full.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
#else
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) full = path;
#ifdef __APPLE__
  const char* opener = "open";
#else
  const char* opener = "xdg-open";
#endif
  std::string arg = full.string();
  char* argv[] = {const_cast<char*>(opener), arg.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
  // Not waited for: an opener may stay until its viewer closes, while the
  // remaining files still have to be done. It is reaped when we end.
  (void)pid;
  return true;
#endif
}

}  // namespace norvane
