// The file claims of one call of a front end (see fileclaims.h): names
// compared once resolved, files by their identity.
#include "fileclaims.h"

#include <optional>

#include "fileclaims_p.h"
#include "filestate.h"

namespace norvane {

namespace {

using claims::kSeparator;
using claims::kSeparators;

// A folder and a name in it, no second separator after a root ("/", "C:\\").
std::string InFolder(const std::string& folder, const std::string& name) {
  const bool endsWithSeparator = !folder.empty() && std::string(kSeparators).find(folder.back()) != std::string::npos;
  return endsWithSeparator ? folder + name : folder + kSeparator + name;
}

// The path resolved as far as it exists: a name not there yet is put after
// its resolved folder.
std::string Resolved(const std::string& path) {
  if (const auto full = claims::FullPath(path)) return *full;
  const auto slash = path.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto full = claims::FullPath(folder)) return InFolder(*full, name);
  return path;
}

// A backup replaces the name itself: only its folder is resolved.
std::string ResolvedName(const std::string& path) {
  const auto slash = path.find_last_of(kSeparators);
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return InFolder(Resolved(folder), name);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> IdentityOf(const std::string& path) {
  const auto state = StateOf(path);
  if (!state) return std::nullopt;
  return std::pair{state->device, state->index};
}

}  // namespace

TFileClaims::TVerdict TFileClaims::Claim(const std::string& path, const std::string& backupPath) {
  const std::string log = claims::NameKey(Resolved(path));
  const auto file = IdentityOf(path);
  // The backups of earlier runs exist by now: their identity is taken as
  // they stand.
  std::set<std::pair<std::uint64_t, std::uint64_t>> backupFiles;
  for (const std::string& earlier : backupPaths_) {
    if (const auto id = IdentityOf(earlier)) backupFiles.insert(*id);
  }
  if (logs_.count(log) || (file && logFiles_.count(*file))) return TVerdict::AlreadyDone;
  if (backups_.count(log) || backups_.count(claims::NameKey(ResolvedName(path))) ||
      (file && backupFiles.count(*file))) {
    return TVerdict::IsABackup;
  }
  std::string backup;
  if (!backupPath.empty()) {
    backup = claims::NameKey(ResolvedName(backupPath));
    const auto backupFile = IdentityOf(backupPath);
    if (backups_.count(backup) || logs_.count(backup) || logs_.count(claims::NameKey(Resolved(backupPath))) ||
        (backupFile && (logFiles_.count(*backupFile) || backupFiles.count(*backupFile)))) {
      return TVerdict::BackupTaken;
    }
  }
  logs_.insert(log);
  if (file) logFiles_.insert(*file);
  if (!backup.empty()) {
    backups_.insert(backup);
    backupPaths_.push_back(backupPath);
  }
  return TVerdict::Go;
}

}  // namespace norvane
