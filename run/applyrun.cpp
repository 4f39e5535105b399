// The apply run in steps (see applyrun.h): the two ways of stamping a log
// into the new files, and the order in which they are put in place.
#include "applyrun.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "adifrecords.h"
#include "errors.h"
#include "filestate.h"
#include "linelist.h"
#include "replacefile.h"
#include "runlock.h"
#include "systemfile.h"
#include "texts.h"
#include "undo.h"

namespace norvane {

namespace {

// A line stamped as it already stood: its field set again in the same place.
bool SameBytes(std::string_view line, const TStampedLine& stamped) {
  if (stamped.before.size() + stamped.field.size() + stamped.after.size() != line.size()) return false;
  for (const std::string_view piece : {stamped.before, stamped.field, stamped.after}) {
    if (line.substr(0, piece.size()) != piece) return false;
    line.remove_prefix(piece.size());
  }
  return true;
}

// Reads the log, the bytes handed on as read to the backup where its bytes
// are written while the log is read (see TFileReplacer::BackUpOldFileTo).
std::size_t ReadLog(TInputFile& in, TFileReplacer* backup, char* buffer, std::size_t size) {
  const std::size_t got = in.Read(buffer, size);
  if (backup) backup->Write(std::string_view(buffer, got));  // a failure is reported by its Commit
  return got;
}

// The line rule: each line goes, stamped, into the new log, followed by the
// break TLineBreakRule gives: CR LF, or the break as read where it lies
// inside a field's data. A line's break is known once the next line is read.
TApplyOutcome StampLines(TInputFile& in, const TPowerValues& values, TFileReplacer* backup,
                         TFileReplacer* log) {
  TStamper stamper(values);
  TLineReader reader([&](char* buffer, std::size_t size) { return ReadLog(in, backup, buffer, size); });
  TLineBreakRule logBreaks;
  TStampedLine stamped;
  std::string_view line;
  bool first = true;
  bool changed = false;  // a byte of the new log differs from the log as read
  const auto writeBreak = [&](std::string_view read) {
    const std::string_view written = logBreaks.Break(read);
    if (log) log->Write(written);
    changed = changed || written != read;
  };
  reader.LimitLine(TStamper::kMaxHeldRecord);
  bool inLong = false;  // the pieces of a line over the limit are going through
  while (reader.Next(line)) {
    if (inLong && !reader.Continues()) stamper.LongEnd();
    inLong = reader.Piece();
    if (!reader.Continues()) {
      if (!first) writeBreak(reader.BreakBeforeText());
      first = false;
    }
    if (inLong) {  // a line over the limit is not held whole, and not stamped
      stamper.LongPiece(line);
      if (log) {
        log->Write(line);
        logBreaks.Add(line);
      }
      continue;
    }
    const bool stampedLine = stamper.Stamp(line, reader.Marks(), stamped);
    if (stampedLine && !changed) changed = !SameBytes(line, stamped);
    const std::string_view whole[] = {line};
    if (log) {
      if (stampedLine) {
        const std::string_view pieces[] = {stamped.before, stamped.field, stamped.after};
        for (const std::string_view piece : pieces) log->Write(piece);
        logBreaks.AddLine(pieces, stamper.OwedAfterWritten());
      } else {
        log->Write(line);
        logBreaks.AddLine(whole, stamper.OwedAfterRead());
      }
    }
  }
  if (inLong) stamper.LongEnd();
  if (!first) writeBreak(reader.BreakAtEndText());
  TApplyOutcome outcome = stamper.Outcome();
  outcome.Changed = changed;
  return outcome;
}

// ADIF's rules: the bytes go through the record writer into the new log; no
// line break is rewritten.
TApplyOutcome StampAdifRecords(TInputFile& in, const TPowerValues& values, TFileReplacer* backup,
                               TFileReplacer* log) {
  TAdifRecordWriter writer(values, [&](std::string_view bytes) {
    if (log) log->Write(bytes);
  });
  const TPageBuffer buffer(std::size_t{1} << 20);
  while (const std::size_t got = ReadLog(in, backup, buffer.Data(), buffer.Size())) {
    writer.Add(std::string_view(buffer.Data(), got));
  }
  writer.Finish();
  return writer.Outcome();
}

}  // namespace

std::string CountMessage(std::int64_t count) {
  return TrFormat(kCountMessage, {std::to_string(count)});
}

namespace {

void CheckBackupIsNotTheLog(const std::string& backupPath, const std::string& path, const TFileState& log) {
  // A backup put there would take the log's place, or leave no backup at all.
  const auto there = StateOf(backupPath);
  if (backupPath == path || (there && there->SameFile(log))) {
    throw CannotCreate(backupPath, 0, "the backup would replace the log itself");
  }
}

}  // namespace

// How often a run reads a log that was rewritten before its hold on it
// was taken.
constexpr int kReadsBeforeTheHold = 3;

// The log being read, the run's hold on it, and the new files being written.
struct TApplyRun::TFiles {
  std::unique_ptr<TInputFile> in;  // opened anew where the next run's look finished the log
  TRunLock lock;
  std::optional<TFileReplacer> backup;
  std::optional<TFileReplacer> log;
  explicit TFiles(const std::string& path) : in(std::make_unique<TInputFile>(path, true)) {}
};

TApplyRun::TApplyRun(std::string path, const TPowerValues& values, TRunOptions options)
    : path_(std::move(path)), values_(values), files_(std::make_unique<TFiles>(path_)) {
  if (options.write) {
    // From here to the end of the run no other run rewrites this log; what
    // one cut short left is finished or undone first. Rewritten in the
    // moment between its open and the hold (another run, started later,
    // that was quicker), the log is read again: this run comes after that
    // one. Again and again so, another run is at it still.
    for (int opened = 1; !files_->lock.Hold(path_, *files_->in); ++opened) {
      if (opened == kReadsBeforeTheHold) throw AnotherRun(path_);
      files_.reset();
      files_ = std::make_unique<TFiles>(path_);
    }
    cutShort_ = FinishCutShortRun(path_, ReplaceExtension(path_, ".bak"), files_->in->State(), files_->in.get());
    TellUndoSteps(cutShort_, path_);
    // A log written over in place by a run cut short, finished from its
    // complete new content (Windows, whose hold against other runs does
    // not rest on the reader): read as it now is.
    if (std::any_of(cutShort_.begin(), cutShort_.end(),
                    [](const TCutShortStep& step) { return step.kind == TCutShortStep::TKind::LogFinished; })) {
      files_->in.reset();
      files_->in = std::make_unique<TInputFile>(path_, true);
    }
  }
  suspiciousCopies_ = CheckNoInterruptedRewrite(path_, files_->in->State());
  noteForUndo_ = options.noteForUndo;
  if (!options.write) return;
  if (options.backup) {
    backupPath_ = ReplaceExtension(path_, ".bak");
    CheckBackupIsNotTheLog(backupPath_, path_, files_->in->State());
    files_->backup.emplace(backupPath_, TFileReplacer::TMode::NewFileAtName);
    files_->backup->TakeAccessFrom(files_->in->Access());
    files_->backup->CheckWritable();
  }
  files_->log.emplace(path_);  // a refused rewrite is reported before the backup is put in place
  files_->lock.HoldNewLog(path_, *files_->log);
  // The log is put in place only over the very file that was read, as it
  // was read: a log replaced, deleted or written to meanwhile (a logger
  // adding a QSO) is left as it now stands, and the run fails.
  files_->log->RequireUnchanged(files_->in->State(), files_->in.get());
}

TApplyRun::~TApplyRun() {
  // Dropped between CommitBackup and CommitLog: the log was never touched,
  // and its staged backup goes with the run (one the system cannot tell
  // about waits for the next run).
  if (backupStaged_ && files_->backup && files_->log) {
    if (files_->log->AtName() == TFileReplacer::TAtName::SameFile && !files_->log->OverwriteBegan()) {
      files_->backup->DropStagedBackup();
    } else {
      (void)files_->backup->KeepStagedBackup();
    }
  }
}

const TApplyOutcome& TApplyRun::Stamp() {
  if (stamped_) return outcome_;
  stamped_ = true;
  // The backup is the log as read, byte for byte: made from the old file
  // when the log is put in place, or where the platform cannot, written
  // while it is read.
  TFileReplacer* const backupTo =
      files_->backup && TFileReplacer::BackupWrittenWhileReading() ? &*files_->backup : nullptr;
  TFileReplacer* const logTo = files_->log ? &*files_->log : nullptr;
  // The rules beyond the three values are read by ADIF's tags only.
  outcome_ = values_.AdifRecords || values_.Rules.Any() ? StampAdifRecords(*files_->in, values_, backupTo, logTo)
                                 : StampLines(*files_->in, values_, backupTo, logTo);
  return outcome_;
}

bool TApplyRun::WillWrite() const { return files_->log && stamped_ && outcome_.HeaderSeen && outcome_.Changed; }

void TApplyRun::CheckLogReplaceable() {
  TFileReplacer& log = *files_->log;
  log.CheckWritable();
  int lookError = 0;
  const auto now = StateOf(path_, lookError);
  if (lookError != 0) {
    // The system failed the look: its reason, not a change.
    log.Discard();
    throw CannotOpen(path_, lookError);
  }
  if (!now || !(*now == files_->in->State()) || files_->in->LeaseBroken()) {
    log.Discard();
    throw FileChanged(path_);
  }
  log.FinishWriting();
}

void (*testhooks::beforeCommit)() = nullptr;
void (*testhooks::betweenCommits)() = nullptr;

// The order of a run's steps on disk, and what stands at every moment.
//
// What holds at every moment of a run, and after a crash, a kill or a
// failure at any system call:
// - the log's name holds the old log or the new log, whole;
// - the backup's name holds the earlier backup untouched, or the old log
//   (its own file or a copy of its own, never another name of the log);
// - the old log, the new log and the earlier backup each stand under a
//   name a run knows (FinishCutShortRun), never only under a stray one;
// - the new log has the old log's owner, mode, ACL and attributes before
//   its data is synced, or the run fails and the log stays (never looser);
// - a run that fails leaves the log and the backup as they were, except
//   where its error and Standing() say what changed.
//
// The steps, each durable (the file synced, its folder synced after every
// rename, link and removal) before the next relies on it:
// 1. The run holds the log against other runs (TRunLock; a log rewritten
//    between its open and the hold is read again), and finishes or undoes
//    what a run cut short left (FinishCutShortRun).
// 2. The new log is written to a new file without a name (O_TMPFILE, else
//    .norvane-new-XXXXXXXX beside the log), given the old log's access,
//    and synced; in place, to the complete copy in the private folder
//    (.norvane-complete-INODE-HASH, after the log's inode and a hash of its
//    path, which outlive a restart), its record of the log set before its
//    sync. A crash leaves the log and the backup as they were.
// 3. CommitBackup stages the backup beside its name, under
//    BAK.norvane-backup-XXXXXXXX: the old log itself, linked (a second
//    name of the log, which the next run removes should the run end
//    here), or a synced copy with the log's access (set-id bits, another
//    file system, the log rewritten in place). Where the backup's folder
//    takes no new file, the copy waits in the private folder
//    (.norvane-backup-INODE-HASH, after the backup's inode and path, its
//    record of the backup set before its sync). The backup's name is not
//    touched.
// 4. CommitLog puts the new log at the log's name: an exchange checked
//    against the file read (or a rename), or the overwrite in place from
//    the complete copy. The old log now stands only as the staged backup.
// 5. The staged backup takes the backup's name, by one rename over the
//    earlier backup (in place: overwritten from its copy). Should the run
//    end between 4 and 5, the next run does this step.
// 6. Where the caller asks (noteForUndo), a note beside the backup records
//    the two files as they now stand; it names no version, and an undo
//    refuses when the files no longer match it. An undo holds the log and
//    the backup as step 1 does, and exchanges their names (at once, or with
//    the log waiting under the backup's waiting name meanwhile, which the
//    next run finishes as it finishes step 5).
// If the log's commit fails at 4 and the log is still the file read, the
// staged backup goes and the earlier backup stays; if the log is no longer
// the file read (an editor's save, a partial overwrite), the staged
// backup, then the only copy of the old log, takes the backup's name, and
// the run says so. An earlier backup is never put back over a newer one.
// Windows keeps the same order with its own means (replacefile_windows.cpp):
// 2. The new log and the backup's copy are written, as the log is read, to
//    new files beside the log (.norvane-XXXXXXXX), each marked for deletion
//    by the system should the program die. A kill leaves the log and the
//    backup as they were, and no new file (but an empty one, killed between
//    its creation and its mark, which the next run removes).
// 3. CommitBackup flushes the copy (FlushFileBuffers), gives it the log's
//    attributes, clears its mark and renames it (MOVEFILE_WRITE_THROUGH)
//    to BAK.norvane-backup-XXXXXXXX: from here it outlives the program.
//    Killed between the mark and the rename, a plain .norvane-XXXXXXXX
//    copy of the log, still whole at its name, stays; the next run removes
//    it.
// 4. CommitLog: the new log, flushed and unmarked, takes the log's name
//    (ReplaceFileW, else MoveFileExW). Killed before, the next run finds
//    the waiting backup the same as the log and removes it.
// 5. The waiting backup takes BAK by one MoveFileExW over the earlier
//    backup (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Killed
//    before, the next run finds it differs from the log and does this step.
// A log with several names is written over in place from memory at 4:
// first its complete new content is written to a new file in the private
// folder (%LOCALAPPDATA%\norvane) marked for deletion, its first lines the
// record of the log's path and its size before, flushed, unmarked and
// renamed to .norvane-complete-INDEX-HASH (the log's file index and a hash
// of its path), never over another file; without a private folder the
// run refuses here, the log untouched. Only then is the log written over
// (the part past its old end first) and flushed, and the copy removed.
// Killed in between, the next run writes the log over from the copy where
// the log stands as the run left it (its old size, or longer by a part of
// the new tail), then removes it; it refuses a log written to since.
// In a folder that takes no new file, the log (4, as above) and BAK (5) are
// written over in place from memory; at 3 the backup's copy is written to a new
// file in the private folder (%LOCALAPPDATA%\norvane) marked for
// deletion, its first line the record of the backup's path, flushed,
// unmarked and renamed to .norvane-backup-INDEX-HASH (the backup's file
// index and a hash of its path), never over another file; without a
// private folder the run refuses here. At 5 BAK is written over and
// flushed, and only then the copy removed. Killed after 3, the next run
// removes the copy where it repeats the log or BAK, and otherwise (the log
// the new one, BAK earlier or half-written) writes BAK from it, then
// removes it.
void TApplyRun::CommitBackup() {
  if (!WillWrite()) return;
  if (testhooks::beforeCommit) testhooks::beforeCommit();
  // Whatever can be known of the log's own commit is checked before the
  // backup is staged.
  CheckLogReplaceable();
  if (!files_->backup) return;
  hadEarlierBackup_ = StateOf(backupPath_).has_value();
  files_->backup->FinishWriting();
  files_->log->BackUpOldFileTo(*files_->backup, *files_->in);
  backupStaged_ = true;
}

void TApplyRun::CommitLog() {
  if (!WillWrite()) return;
  if (testhooks::betweenCommits) testhooks::betweenCommits();
  try {
    files_->log->Commit();
  } catch (TFileError&) {
    if (files_->log->Replaced()) {
      // The new log is in place; a later step failed (a sync): the backup
      // still takes its name.
      logDone_ = true;
      try {
        PlaceBackup();
      } catch (TFileError&) {
      }
      throw;
    }
    if (backupStaged_) {
      // The log's name still holds the file read, never written to by this
      // run: the staged backup would repeat it (or, linked, is another name
      // of it), and goes. The log replaced by another file, deleted, or
      // partly overwritten: the staged backup may be the only copy of the
      // old log, and takes the backup's name. Where the system cannot tell,
      // it waits under its name for the next run to decide.
      const TFileReplacer::TAtName now = files_->log->AtName();
      if (now == TFileReplacer::TAtName::SameFile && !files_->log->OverwriteBegan()) {
        files_->backup->DropStagedBackup();
        backupStaged_ = false;
      } else if (now == TFileReplacer::TAtName::Unknown && !files_->log->OverwriteBegan()) {
        backupStaged_ = false;
        stagedBackupPath_ = files_->backup->KeepStagedBackup();
      } else {
        try {
          PlaceBackup();
        } catch (TFileError&) {
        }
      }
    }
    throw;
  }
  logDone_ = true;
  PlaceBackup();
}

void TApplyRun::PlaceBackup() {
  if (!backupStaged_) return;
  backupStaged_ = false;
  try {
    files_->backup->PlaceBackup();
  } catch (TFileError&) {
    stagedBackupPath_ = files_->backup->StagedBackupPath();
    if (files_->backup->Replaced()) backupDone_ = true;
    throw;
  }
  backupDone_ = true;
  // The log and its backup as they now stand, for an undo to know them;
  // only for a run whose new log took the log's name (a backup placed
  // because the log changed elsewhere is no run to undo).
  if (noteForUndo_ && logDone_) NoteRunForUndo(path_, backupPath_);
}

const char* TApplyRun::BackupKind() const { return files_->backup ? files_->backup->BackupKind() : ""; }

TRunStanding TApplyRun::Standing() const {
  if (logDone_) return TRunStanding::LogWritten;
  if (backupDone_) return TRunStanding::BackupWritten;
  if (!stagedBackupPath_.empty()) return TRunStanding::BackupWaiting;
  return hadEarlierBackup_ ? TRunStanding::EarlierBackupBack : TRunStanding::NothingWritten;
}

}  // namespace norvane
