// A file's state on Windows (see filestate.h, filestate_windows.h).
#include "filestate_windows.h"

#include "utf16_windows.h"

namespace norvane {

TFileState StateFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  // FILETIME counts 100 ns steps from 1601.
  // Counted unsigned, so that no date wraps into undefined behaviour.
  constexpr std::uint64_t kFrom1601To1970 = 116444736000000000;
  const std::uint64_t written =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  TFileState s;
  s.device = info.dwVolumeSerialNumber;
  s.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  s.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  s.modified = static_cast<std::int64_t>((written - kFrom1601To1970) * 100);
  return s;
}

std::optional<TFileState> StateOf(const std::string& path) {
  int error = 0;
  return StateOf(path, error);
}

std::optional<TFileState> StateOf(const std::string& path, int& systemError) {
  systemError = 0;
  // No data access asked: this works while another program holds the file.
  const HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) systemError = static_cast<int>(error);
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  const DWORD error = known ? 0 : GetLastError();
  CloseHandle(h);
  if (!known) {
    systemError = static_cast<int>(error);
    return std::nullopt;
  }
  return StateFrom(info);
}

}  // namespace norvane
