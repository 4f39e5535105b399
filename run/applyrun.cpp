#include "applyrun.h"

#include <memory>
#include <optional>

#include "adifrecords.h"
#include "errors.h"
#include "linelist.h"
#include "replacefile.h"
#include "runnotes.h"

namespace norvane {

namespace {

// The line rule: each line goes, stamped, into the new log and, unchanged,
// into the new backup, each followed by the break TLineBreakRule gives: CR
// LF, or the break as read where it lies inside a field's data. A line's
// break is known once the next line is read.
TApplyOutcome StampLines(TInputFile& in, const TPowerValues& values, TFileReplacer* backup,
                         TFileReplacer* log) {
  TStamper stamper(values);
  TLineReader reader([&](char* buffer, std::size_t size) { return in.Read(buffer, size); });
  TLineBreakRule backupBreaks;
  TLineBreakRule logBreaks;
  TStampedLine stamped;
  std::string_view line;
  bool first = true;
  const auto writeBreak = [&](std::string_view read) {
    if (backup) backup->Write(backupBreaks.Break(read));
    if (log) log->Write(logBreaks.Break(read));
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
      if (backup) {
        backup->Write(line);
        backupBreaks.Add(line);
        if (backup->Failed()) return stamper.Outcome();  // Commit reports it; the log stays as it is
      }
      stamper.LongPiece(line);
      if (log) {
        log->Write(line);
        logBreaks.Add(line);
      }
      continue;
    }
    const bool changed = stamper.Stamp(line, reader.Marks(), stamped);
    const std::string_view whole[] = {line};
    // While the log and the backup stand at the same place of the reading,
    // an unchanged line is read for both at once.
    const bool alike = backup && log && !changed && logBreaks.SameState(backupBreaks);
    if (backup) {
      backup->Write(line);
      backupBreaks.AddLine(whole, stamper.OwedAfterRead());
      if (backup->Failed()) return stamper.Outcome();  // Commit reports it; the log stays as it is
    }
    if (log) {
      if (changed) {
        const std::string_view pieces[] = {stamped.before, stamped.field, stamped.after};
        for (const std::string_view piece : pieces) log->Write(piece);
        logBreaks.AddLine(pieces, stamper.OwedAfterWritten());
      } else {
        log->Write(line);
        if (alike) {
          logBreaks = backupBreaks;
        } else {
          logBreaks.AddLine(whole, stamper.OwedAfterRead());
        }
      }
    }
  }
  if (inLong) stamper.LongEnd();
  if (!first) writeBreak(reader.BreakAtEndText());
  return stamper.Outcome();
}

// ADIF's rules: the bytes go as read into the new backup, and through the
// record writer into the new log; no line break is rewritten.
TApplyOutcome StampAdifRecords(TInputFile& in, const TPowerValues& values, TFileReplacer* backup,
                               TFileReplacer* log) {
  TAdifRecordWriter writer(values, [&](std::string_view bytes) {
    if (log) log->Write(bytes);
  });
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (const std::size_t got = in.Read(buffer.get(), kChunk)) {
    const std::string_view bytes(buffer.get(), got);
    if (backup) {
      backup->Write(bytes);
      if (backup->Failed()) break;  // Commit reports it; the log stays as it is
    }
    writer.Add(bytes);
  }
  writer.Finish();
  return writer.Outcome();
}

}  // namespace

std::string CountMessage(std::int64_t count) {
  return "Всего обработано " + std::to_string(count) + " записей.";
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

TApplyOutcome RunApply(const std::string& path, const TPowerValues& values,
                       const TRunOptions& options, IApplyOwner& owner) {
  TInputFile in(path, true);
  CheckNoInterruptedRewrite(path, in.State());

  std::optional<TFileReplacer> backup;
  std::optional<TFileReplacer> log;
  if (options.write) {
    if (options.backup) {
      const std::string backupPath = ReplaceExtension(path, ".bak");
      CheckBackupIsNotTheLog(backupPath, path, in.State());
      backup.emplace(backupPath, TFileReplacer::TMode::NewFileAtName);
      backup->TakeAccessFrom(in.Access());
      backup->CheckWritable();
    }
    log.emplace(path);  // a refused rewrite is reported after the count message
  }

  TFileReplacer* const backupTo = backup ? &*backup : nullptr;
  TFileReplacer* const logTo = log ? &*log : nullptr;
  const TApplyOutcome outcome = values.AdifRecords ? StampAdifRecords(in, values, backupTo, logTo)
                                                   : StampLines(in, values, backupTo, logTo);

  // The log is put in place only over the very file that was read, as it
  // was read: a log replaced, deleted or written to meanwhile (a logger
  // adding a QSO) is left as it now stands, and the run fails.
  if (backup) backup->Commit();
  if (log) log->RequireUnchanged(in.State(), &in);
  if (!outcome.HeaderSeen) return outcome;  // the new log is dropped: the file stays as it was

  std::string message = CountMessage(outcome.RecordsSet);
  if (options.notesInMessage) {
    const std::string notes = WindowNotes(outcome, values.AdifRecords);
    if (!notes.empty()) message += "\n\n" + notes;
  }
  if (!options.countAfterRewrite) owner.ShowMessage(message, owner.Caption());
  if (log) log->Commit();
  if (options.countAfterRewrite) owner.ShowMessage(message, owner.Caption());
  if (log && options.openAfter) owner.OpenDocument(path);
  return outcome;
}

void ApplyToFile(const std::string& path, const TPowerValues& values, bool backup,
                 bool openAfter, IApplyOwner& owner) {
  const TApplyOutcome outcome = RunApply(
      path, values, TRunOptions{.backup = backup, .openAfter = openAfter, .notesInMessage = true}, owner);
  if (!outcome.HeaderSeen) owner.ShowMessage(WindowNothingChanged(outcome, values.AdifRecords), owner.Caption());
}

}  // namespace norvane
