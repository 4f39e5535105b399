// Path helpers (see paths.h).
#include "paths.h"

namespace norvane {

namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "\\/";
constexpr bool kDrives = true;  // "C:" before a path
#else
constexpr const char* kSeparators = "/";
constexpr bool kDrives = false;
#endif

}  // namespace

std::string ReplaceExtension(const std::string& given, const std::string& extension) {
  std::string path = given;
  const auto nameStart = path.find_last_of(kDrives ? "\\/:" : kSeparators);
  const std::size_t from = nameStart == std::string::npos ? 0 : nameStart + 1;
  // Windows drops a name's trailing dots and spaces ("log.adi." is
  // "log.adi"), except in the "\\?\" form, which takes names as they are.
  if (kDrives && path.rfind("\\\\?\\", 0) != 0) {
    std::size_t end = path.size();
    while (end > from && (path[end - 1] == '.' || path[end - 1] == ' ')) --end;
    if (end > from) path.resize(end);
  }
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < from) return path + extension;
  return path.substr(0, dot) + extension;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of(kSeparators);
  const bool drive = kDrives && path.size() >= 2 && path[1] == ':';
  if (slash == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (slash == 0 || (kDrives && path[slash - 1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::filesystem::path FileSystemPath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(path);
#endif
}

}  // namespace norvane
