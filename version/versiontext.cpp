// The version line in standard C++ (see versiontext.h).
#include "versiontext.h"

#include "texts.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <sys/stat.h>

#include <clocale>
#include <ctime>
#endif

namespace norvane {

std::string VersionLineText(const TVersionNumbers& v, const std::string& date) {
  return TrFormat("Версия %1.%2.%3 (сборка %4) от %5",
                  {std::to_string(v.Major), std::to_string(v.Minor), std::to_string(v.Release),
                   std::to_string(v.Build), date});
}

#ifdef _WIN32

namespace {

std::string Utf8(const wchar_t* text, int length) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// The running executable: the file the system started.
std::wstring OwnExecutable() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) throw TVersionReadError();
    if (n < name.size()) return std::wstring(name.data(), n);
    name.resize(name.size() * 2);
  }
}

// The local date of the file's last modification, as the user's short date.
std::string ShortDate(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  SYSTEMTIME utc, local;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToSystemTime(&data.ftLastWriteTime, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    throw TVersionReadError();
  wchar_t text[80];
  const int n = GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, text,
                                static_cast<int>(std::size(text)), nullptr);
  if (n <= 1) throw TVersionReadError();
  return Utf8(text, n - 1);  // without the terminating NUL
}

}  // namespace

std::string ShortFileDate(const std::filesystem::path& file) { return ShortDate(file.wstring()); }

std::string OwnVersionLineText() {
  const std::wstring path = OwnExecutable();
  const TVersionNumbers v = ReadVersionNumbers(std::filesystem::path(path));
  return VersionLineText(v, ShortDate(path));
}

#else

std::string ShortFileDate(const std::filesystem::path& file) {
  struct stat st;
  struct tm local;
  if (stat(file.c_str(), &st) != 0 || !localtime_r(&st.st_mtime, &local)) throw TVersionReadError();
  std::setlocale(LC_TIME, "");
  char date[64];
  const std::size_t n = std::strftime(date, sizeof date, "%x", &local);
  return std::string(date, n);
}

std::string OwnVersionLineText() {
  // Opened and dated through the link, this is the running file even when
  // its name has been taken by a newer build meanwhile.
  const char* self = "/proc/self/exe";
  const TVersionNumbers v = ReadVersionNumbers(self);
  return VersionLineText(v, ShortFileDate(self));
}

#endif

}  // namespace norvane
