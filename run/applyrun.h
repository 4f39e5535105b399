// A run over one log, in steps its caller drives: read and stamp into new
// files, then put the backup and the log in place. It shows nothing and asks
// nothing of its caller; what to tell the user, and when, is the caller's
// (the window's sequence in form/, norvane-cli's in cli/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "paths.h"
#include "replacefile.h"
#include "stamp.h"
#include "texts.h"

namespace norvane {

struct TRunOptions {
  bool backup = true;  // write the file as loaded to the ".bak" path first
  bool write = true;   // false: read and stamp, write nothing (no backup either)
  // With the backup: once the log is in place, the two are noted beside the
  // backup for an undo (undo.h, "log.bak.undo").
  bool noteForUndo = false;
};

namespace testhooks {
// Called as a run that will write begins to put its files in place, before
// it checks that the log can be replaced.
extern void (*beforeCommit)();
// Called once the backup is staged, before the log's own commit.
extern void (*betweenCommits)();
}  // namespace testhooks

// What a run has left on disk, for telling the user after a failure.
enum class TRunStanding {
  NothingWritten,     // neither the log nor the backup was touched
  BackupWritten,      // the log was not put in place, and is no longer the file read: the backup holds that
  EarlierBackupBack,  // the log was not put in place; the earlier backup is untouched at its name
  BackupWaiting,      // the backup could not take its name: it waits at StagedBackupPath
  LogWritten,         // the new log is in place
};

// One run over the log at `path`:
//
//   TApplyRun run(path, values, {.backup = true});  // opens the log, readies the new files
//   const TApplyOutcome& outcome = run.Stamp();     // reads and stamps
//   if (run.WillWrite()) {                          // some byte changes
//     run.CommitBackup();                           // the backup is staged beside its name
//     run.CommitLog();                              // the new log, then the backup, take their names
//   }
//
// The log is read once, and each line goes, stamped, into the new log,
// followed by CR LF, but for a break that lies inside a field's data, which
// stays as it was read (TLineBreakRule). With AdifRecords, the bytes go in
// chunks through a TAdifRecordWriter into the new log; no line break
// changes. The backup, in both modes, is the log as it was read, byte for
// byte: where the log is replaced by a new file, the old file itself
// (TFileReplacer::BackUpOldFileTo), else a copy of it.
//
// Nothing is put in place, the backup included, unless the log had a header
// end and the new log differs from it in some byte (TApplyOutcome::Changed):
// a run that changes nothing leaves the log and any earlier backup as they
// were. Every failure is thrown as a TFileError. Whatever can be checked of
// the log's own commit (it may be written, it is still the file read, its
// new content was written whole) is checked before the backup is staged;
// the backup takes its name only once the new log has the log's (see the
// steps in applyrun.cpp), so that an earlier backup stays untouched when
// the log's commit fails. A run dropped before CommitLog leaves the log and
// the backup as they were. One run per log at a time: a second one waits
// a moment, then throws "Cannot open file %s: another run is rewriting
// this log". A backup that would be
// the log itself (a log named ".bak", or one that is the log through a
// link) is refused when the run is made, before anything is written:
// "Cannot create file %s: the backup would replace the log itself". The
// new log takes the old one's place only while the path still names the
// file that was read, as it was read; a log replaced, deleted or written to
// meanwhile is left as it now stands: "File changed while it was being
// processed: %s".
class TApplyRun {
 public:
  // Opens the log, holds it against other runs (when it writes), finishes
  // or undoes what a run cut short left (CutShortSteps), refuses a log
  // whose in-place rewrite was cut short, and readies the new files. Throws "Cannot open file %s" for the log, and
  // "Cannot create file %s" for a backup that cannot be written at all; a
  // log that cannot be rewritten is reported by CommitBackup.
  TApplyRun(std::string path, const TPowerValues& values, TRunOptions options = {});
  ~TApplyRun();  // drops whatever was not committed
  TApplyRun(const TApplyRun&) = delete;
  TApplyRun& operator=(const TApplyRun&) = delete;

  // Reads the log and stamps it into the new files; once. A write that fails
  // meanwhile is reported by CommitBackup.
  const TApplyOutcome& Stamp();

  // After Stamp: the run has something to write (write on, a header end met,
  // some byte changed). CommitBackup and CommitLog do nothing otherwise.
  bool WillWrite() const;

  // Checks that the log can be replaced (it may be written, it is the file
  // that was read, its new content is whole), then stages the backup.
  void CommitBackup();

  // The new log takes the old one's place, then the backup takes its name
  // over the earlier one. If the log's commit fails, the earlier backup
  // stays, unless the log is no longer the file read: the staged backup,
  // then the only copy of it, takes the backup's name (Standing).
  // With a backup and noteForUndo, the two are then noted for an undo.
  void CommitLog();

  // What stands on disk now: after a failure, what the user should be told.
  TRunStanding Standing() const;
  // Where the backup waits when it could not take its name.
  const std::string& StagedBackupPath() const { return stagedBackupPath_; }
  // What was done, as the run began, about files a run cut short left.
  const std::vector<TCutShortStep>& CutShortSteps() const { return cutShort_; }

  const std::string& Path() const { return path_; }
  const std::string& BackupPath() const { return backupPath_; }
  // How the backup was made, once in place: "same file" (the old log
  // itself), "copy"; "" before.
  const char* BackupKind() const;
  // Files found under the name of a complete copy left by a rewrite cut
  // short that are not trusted (not the user's own, or not in the user's
  // private folder): ignored, to be named as suspicious.
  const std::vector<std::string>& SuspiciousCopies() const { return suspiciousCopies_; }

 private:
  struct TFiles;
  void CheckLogReplaceable();
  void PlaceBackup();

  std::string path_;
  std::string backupPath_;  // empty without a backup
  TPowerValues values_;
  std::unique_ptr<TFiles> files_;
  TApplyOutcome outcome_;
  bool stamped_ = false;
  bool backupDone_ = false;
  bool logDone_ = false;
  bool backupStaged_ = false;
  bool hadEarlierBackup_ = false;
  bool noteForUndo_ = false;
  std::string stagedBackupPath_;
  std::vector<TCutShortStep> cutShort_;
  std::vector<std::string> suspiciousCopies_;
};

// The count message, in the user's language: "Всего обработано N записей."
std::string CountMessage(std::int64_t count);
// Its text, with "%1" for the count (TrFormat).
inline constexpr std::string_view kCountMessage = TrMark("Всего обработано %1 записей.");

}  // namespace norvane
