// Which files the runs of one call of a front end have taken already, told
// by name and by the file's identity. Not a lock: other programs are not
// kept out.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace norvane {

// The files that the runs of one call of a front end have taken, so that a
// later run in the same call can neither stamp a log twice nor write over
// a backup made moments before. A file counts as the same under any name:
// it is known by its identity (the device and inode on POSIX systems, the
// volume serial and file index on Windows), which covers symbolic and hard
// links, bind mounts, and on Windows letter case, short (8.3) names, drive
// letters mapped to one folder and "\\?\" forms. Names that do not exist
// yet are compared resolved, on Windows without letter case.
class TFileClaims {
 public:
  enum class TVerdict {
    Go,            // claimed: the run may go ahead
    AlreadyDone,   // this log was named before: it is stamped once
    BackupTaken,   // its backup is an earlier log or an earlier log's backup
    IsABackup,     // this log is the backup of an earlier log
  };
  // `backupPath` is empty when the run writes no backup.
  TVerdict Claim(const std::string& path, const std::string& backupPath);

 private:
  std::set<std::string> logs_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> logFiles_;  // device and index (see TFileState)
  std::set<std::string> backups_;
  std::vector<std::string> backupPaths_;  // as given, to take their identity once written
};

}  // namespace norvane
