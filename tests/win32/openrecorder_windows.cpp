// Stands in for the program Windows opens a log with: writes the arguments
// it was given, one a line in UTF-8, to the file named by its first
// argument with ".opened" added.
#include <windows.h>

#include <string>

#include "utf16_windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::string lines;
  for (int i = 1; i < argc; ++i) lines += norvane::Utf8(argv[i]) + "\n";
  const std::wstring record = std::wstring(argv[1]) + L".opened";
  const std::wstring partial = record + L".part";
  HANDLE h = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
  CloseHandle(h);
  // Appears whole or not at all.
  return ok && MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
