// The apply run in steps (see applyrun.h): the two ways of stamping a log
// into the new files, and the order in which they are put in place.
#include "applyrun.h"

#include <memory>
#include <optional>

#include "adifrecords.h"
#include "errors.h"
#include "filestate.h"
#include "keepaside.h"
#include "linelist.h"
#include "replacefile.h"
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
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (const std::size_t got = ReadLog(in, backup, buffer.get(), kChunk)) {
    writer.Add(std::string_view(buffer.get(), got));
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

// The log being read, the new files being written, and an earlier backup
// while the new one stands in its place.
struct TApplyRun::TFiles {
  TInputFile in;
  std::optional<TFileReplacer> backup;
  std::optional<TFileReplacer> log;
  // Kept aside in the backup's folder as `backup` holds it open: declared
  // after it, so that it goes (putting the file back) while that is open.
  std::optional<TKeptAside> earlierBackup;
  explicit TFiles(const std::string& path) : in(path, true) {}
};

TApplyRun::TApplyRun(std::string path, const TPowerValues& values, TRunOptions options)
    : path_(std::move(path)), values_(values), files_(std::make_unique<TFiles>(path_)) {
  suspiciousCopies_ = CheckNoInterruptedRewrite(path_, files_->in.State());
  noteForUndo_ = options.noteForUndo;
  if (!options.write) return;
  if (options.backup) {
    backupPath_ = ReplaceExtension(path_, ".bak");
    CheckBackupIsNotTheLog(backupPath_, path_, files_->in.State());
    files_->backup.emplace(backupPath_, TFileReplacer::TMode::NewFileAtName);
    files_->backup->TakeAccessFrom(files_->in.Access());
    files_->backup->CheckWritable();
  }
  files_->log.emplace(path_);  // a refused rewrite is reported before the backup is put in place
  // The log is put in place only over the very file that was read, as it
  // was read: a log replaced, deleted or written to meanwhile (a logger
  // adding a QSO) is left as it now stands, and the run fails.
  files_->log->RequireUnchanged(files_->in.State(), &files_->in);
}

TApplyRun::~TApplyRun() = default;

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
  outcome_ = values_.AdifRecords || values_.Rules.Any() ? StampAdifRecords(files_->in, values_, backupTo, logTo)
                                 : StampLines(files_->in, values_, backupTo, logTo);
  return outcome_;
}

bool TApplyRun::WillWrite() const { return files_->log && stamped_ && outcome_.HeaderSeen && outcome_.Changed; }

void TApplyRun::CheckLogReplaceable() {
  TFileReplacer& log = *files_->log;
  log.CheckWritable();
  const auto now = StateOf(path_);
  if (!now || !(*now == files_->in.State()) || files_->in.LeaseBroken()) {
    log.Discard();
    throw FileChanged(path_);
  }
  log.FinishWriting();
}

void (*testhooks::beforeCommit)() = nullptr;
void (*testhooks::betweenCommits)() = nullptr;
void (*testhooks::beforeKeepingAside)() = nullptr;

void TApplyRun::CommitBackup() {
  if (!WillWrite()) return;
  if (testhooks::beforeCommit) testhooks::beforeCommit();
  // Whatever can be known of the log's own commit is checked before the
  // backup takes an earlier one's place.
  CheckLogReplaceable();
  if (!files_->backup) return;
  files_->backup->FinishWriting();
  if (testhooks::beforeKeepingAside) testhooks::beforeKeepingAside();
  // The earlier backup waits under another name until the log is in place.
  files_->earlierBackup.emplace(backupPath_, files_->backup->HeldFolder());
  try {
    files_->log->BackUpOldFileTo(*files_->backup, files_->in);
  } catch (TFileError&) {
    // Put in place, then a later step failed (a sync): it stands, unless
    // the earlier backup goes back over it as the run is dropped.
    if (files_->backup->Replaced() && !(files_->earlierBackup && files_->earlierBackup->Holds())) {
      backupDone_ = true;
    }
    throw;
  }
  backupDone_ = true;
}

void TApplyRun::CommitLog() {
  if (!WillWrite()) return;
  if (testhooks::betweenCommits) testhooks::betweenCommits();
  try {
    files_->log->Commit();
  } catch (TFileError& e) {
    if (files_->log->Replaced()) {
      // The new log is in place; a later step failed (a sync): the backup
      // stays, and the earlier one goes.
      logDone_ = true;
      if (files_->earlierBackup) files_->earlierBackup->Drop();
      files_->earlierBackup.reset();
      throw;
    }
    // A backup that is the old log itself would otherwise stay a second name
    // of the log.
    const bool takenBack = files_->backup && files_->backup->TakeBackLinkedBackup();
    if (takenBack && !(files_->earlierBackup && files_->earlierBackup->Holds())) backupDone_ = false;
    if (files_->earlierBackup && files_->earlierBackup->Holds()) {
      earlierBackupBack_ = files_->earlierBackup->PutBack();
      if (!earlierBackupBack_) keptBackupPath_ = files_->earlierBackup->AsidePath();
      files_->earlierBackup.reset();
    }
    throw;
  }
  logDone_ = true;
  if (files_->earlierBackup) {
    files_->earlierBackup->Drop();
    files_->earlierBackup.reset();
  }
  // The log and its backup as they now stand, for an undo to know them.
  if (backupDone_ && noteForUndo_) NoteRunForUndo(path_, backupPath_);
}

const char* TApplyRun::BackupKind() const { return files_->backup ? files_->backup->BackupKind() : ""; }

TRunStanding TApplyRun::Standing() const {
  if (logDone_) return TRunStanding::LogWritten;
  if (!backupDone_) return TRunStanding::NothingWritten;
  if (earlierBackupBack_) return TRunStanding::EarlierBackupBack;
  if (!keptBackupPath_.empty()) return TRunStanding::EarlierBackupKeptAside;
  return TRunStanding::BackupWritten;
}

}  // namespace norvane
