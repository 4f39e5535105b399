// The platform part of the file claims on Windows (see fileclaims_p.h):
// full paths in UTF-16, and names compared without letter case, as the
// file system compares them.
#include <windows.h>

#include "fileclaims_p.h"
#include "utf16_windows.h"

namespace norvane::claims {

namespace {

// The name the system itself gives an existing file or folder: its long
// names, letter case as stored, on the drive the system counts it on
// (a drive letter mapped to a folder of another drive names that drive).
std::optional<std::string> FinalPath(const std::wstring& wide) {
  const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  if (n >= final.size()) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  if (n == 0 || n >= final.size()) return std::nullopt;
  final.resize(n);
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\\\" + final.substr(8);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  return Utf8(final);
}

}  // namespace

std::optional<std::string> FullPath(const std::string& path) {
  if (const auto final = FinalPath(SystemPath(path))) return final;
  const std::wstring wide = Utf16(path);
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return std::nullopt;
  full.resize(got);
  return Utf8(full);
}

std::string NameKey(const std::string& path) {
  std::wstring wide = Utf16(path);
  if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return Utf8(wide);
}

}  // namespace norvane::claims
