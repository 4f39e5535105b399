// The file claims of one call of a front end (see fileclaims.h).
#include "fileclaims.h"

#include <climits>
#include <cstdlib>
#include <optional>

#include "filestate.h"

namespace norvane {

namespace {

#ifdef _WIN32
// Windows takes both slashes; a resolved path there uses backslashes.
constexpr const char* kSeparators = "/\\";
constexpr char kSeparator = '\\';
#else
constexpr const char* kSeparators = "/";
constexpr char kSeparator = '/';
#endif

// A folder and a name in it, no second separator after a root ("/", "C:\\").
std::string InFolder(const std::string& folder, const std::string& name) {
  const bool endsWithSeparator = !folder.empty() && std::string(kSeparators).find(folder.back()) != std::string::npos;
  return endsWithSeparator ? folder + name : folder + kSeparator + name;
}

// The path with symbolic links, "." and ".." resolved as far as it exists:
// a name not there yet is put after its resolved folder.
char* FullPath(const char* path) {
#ifdef _WIN32
  return _fullpath(nullptr, path, 0);
#else
  return realpath(path, nullptr);
#endif
}

std::string Resolved(const std::string& path) {
  if (char* full = FullPath(path.c_str())) {
    std::string result(full);
    std::free(full);
    return result;
  }
  const auto slash = path.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (char* full = FullPath(folder.c_str())) {
    std::string result(full);
    std::free(full);
    return InFolder(result, name);
  }
  return path;
}

// A backup replaces the name itself: only its folder is resolved.
std::string ResolvedName(const std::string& path) {
  const auto slash = path.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string resolved = Resolved(folder);
  return InFolder(resolved, name);
}

}  // namespace

TFileClaims::TVerdict TFileClaims::Claim(const std::string& path, const std::string& backupPath) {
  const std::string log = Resolved(path);
#ifdef _WIN32
  const std::optional<TFileState> file = std::nullopt;  // names only there
#else
  const std::optional<TFileState> file = StateOf(path);
#endif
  if (logs_.count(log) || (file && logFiles_.count({file->device, file->index}))) return TVerdict::AlreadyDone;
  if (backups_.count(log) || backups_.count(ResolvedName(path))) return TVerdict::IsABackup;
  std::string backup;
  if (!backupPath.empty()) {
    backup = ResolvedName(backupPath);
    if (backups_.count(backup) || logs_.count(backup) || logs_.count(Resolved(backupPath))) {
      return TVerdict::BackupTaken;
    }
  }
  logs_.insert(log);
  if (file) logFiles_.insert({file->device, file->index});
  if (!backup.empty()) backups_.insert(backup);
  return TVerdict::Go;
}

}  // namespace norvane
