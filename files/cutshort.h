// What the next run does with the backups a run cut short left waiting
// beside the backup's name (NAME.bak.norvane-backup-XXXXXXXX), decided
// from what each platform found out about them: the same rule on every
// platform, no file touched here (the platforms' FinishCutShortRun acts).
#pragma once

#include <vector>

namespace norvane {

// What follows the backup's own name in the name a backup waits under
// (then 8 letters and digits), until the new log has the log's name.
inline constexpr const char* kWaitingBackup = ".norvane-backup-";
inline constexpr int kWaitingBackupLetters = 8;

// One file found under a waiting backup's name.
struct TStagedBackupFound {
  // A run's: the user's own plain file, not the log itself (on Windows with
  // that one name; on POSIX systems the old log may still have the name the
  // exchange gave it beside the log's, which the next run removes).
  bool runs = false;
  // It holds the log as it now stands, byte for byte; unknown when the log
  // or the file could not be read through.
  enum class TRepeats { Yes, No, Unknown };
  TRepeats repeatsTheLog = TRepeats::Unknown;
};

enum class TStagedBackupStep {
  Ignore,      // not a run's file: not touched, not named
  Remove,      // repeats the log: cut short before the new log took its name
  PutInPlace,  // the old log, the new one at the log's name: takes the backup's name
  LeaveAlone,  // may be the only copy of something and cannot be placed safely: named
};

// The step for each file found, in the same order. A file is removed only
// where the log holds the same bytes; the backup's name is given to the
// only waiting backup that differs from the log. Two or more such (runs cut
// short one after another, with the next one's finishing failed) are left
// alone: one would take the name over the other, and which one holds the
// log as the last finished run read it cannot be told.
std::vector<TStagedBackupStep> DecideStagedBackups(const std::vector<TStagedBackupFound>& found);

}  // namespace norvane
