// A run over one log, in steps its caller drives: read and stamp into new
// files, then put the backup and the log in place. It shows nothing and asks
// nothing of its caller; what to tell the user, and when, is the caller's
// (the window's sequence in form/, norvane-cli's in cli/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "paths.h"
#include "stamp.h"

namespace norvane {

struct TRunOptions {
  bool backup = true;  // write the file as loaded to the ".bak" path first
  bool write = true;   // false: read and stamp, write nothing (no backup either)
};

// One run over the log at `path`:
//
//   TApplyRun run(path, values, {.backup = true});  // opens the log, readies the new files
//   const TApplyOutcome& outcome = run.Stamp();     // reads and stamps
//   run.CommitBackup();                             // the backup takes its place
//   if (outcome.HeaderSeen) run.CommitLog();        // the new log takes the old one's
//
// The log is read once, and each line goes, stamped, into the new log and,
// unchanged, into the new backup in the same pass, each followed by CR LF,
// but for a break that lies inside a field's data, which stays as it was
// read (TLineBreakRule). With AdifRecords, the bytes go in chunks through a
// TAdifRecordWriter into the new log, and as they were read into the new
// backup; no line break changes.
//
// Every failure is thrown as a TFileError and leaves the log untouched; a
// run dropped before CommitLog leaves the log as it was, and one dropped
// before CommitBackup leaves any earlier backup as it was. A backup that
// would be the log itself (a log named ".bak", or one that is the log
// through a link) is refused when the run is made, before anything is
// written: "Cannot create file %s: the backup would replace the log itself".
// The new log takes the old one's place only while the path still names the
// file that was read, as it was read; a log replaced, deleted or written to
// meanwhile is left as it now stands: "File changed while it was being
// processed: %s".
class TApplyRun {
 public:
  // Opens the log, refuses a log whose in-place rewrite was cut short, and
  // readies the new files. Throws "Cannot open file %s" for the log, and
  // "Cannot create file %s" for a backup that cannot be written at all; a
  // log that cannot be rewritten is reported by CommitLog.
  TApplyRun(std::string path, const TPowerValues& values, TRunOptions options = {});
  ~TApplyRun();  // drops whatever was not committed
  TApplyRun(const TApplyRun&) = delete;
  TApplyRun& operator=(const TApplyRun&) = delete;

  // Reads the log and stamps it into the new files; once. A write that fails
  // meanwhile is reported by the commit of its file.
  const TApplyOutcome& Stamp();

  // The backup takes its place; nothing without a backup or with write off.
  void CommitBackup();

  // The new log takes the old one's place; nothing with write off. Only
  // after Stamp, and only for a log whose header end was met: the caller
  // drops the run otherwise.
  void CommitLog();

  const std::string& Path() const { return path_; }
  const std::string& BackupPath() const { return backupPath_; }

 private:
  struct TFiles;
  std::string path_;
  std::string backupPath_;  // empty without a backup
  TPowerValues values_;
  std::unique_ptr<TFiles> files_;
  TApplyOutcome outcome_;
  bool stamped_ = false;
};

// "Всего обработано %d записей."
std::string CountMessage(std::int64_t count);

}  // namespace norvane
