#include "applyrun.h"

#include <optional>

#include "errors.h"
#include "replacefile.h"

namespace norvane {

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
#ifdef _WIN32
  const auto nameStart = path.find_last_of("\\/:");
#else
  const auto nameStart = path.rfind('/');
#endif
  const std::size_t from = nameStart == std::string::npos ? 0 : nameStart + 1;
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < from) return path + extension;
  return path.substr(0, dot) + extension;
}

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

  TStamper stamper(values);
  TLineReader reader([&](char* buffer, std::size_t size) { return in.Read(buffer, size); });
  norvane::TStampedLine stamped;
  std::string_view line;
  static constexpr std::string_view kBreak = "\r\n";
  // With whole records, the lines of the record begun are held until its
  // end line: memory follows the longest record, not the file.
  std::optional<TRecordWriter> records;
  if (values.WholeRecords) {
    records.emplace(stamper, [&](std::string_view text) {
      if (log) log->Write(text);
    });
  }
  while (reader.Next(line)) {
    if (backup) {
      backup->Write(line);
      backup->Write(kBreak);
      if (backup->Failed()) break;  // Commit reports it; the log stays as it is
    }
    if (records) {
      records->Add(line, reader.BreakBeforeText());
      continue;
    }
    const bool changed = stamper.Stamp(line, stamped);
    if (log) {
      if (changed) {
        log->Write(stamped.before);
        log->Write(stamped.field);
        log->Write(stamped.after);
      } else {
        log->Write(line);
      }
      log->Write(kBreak);
    }
  }
  if (records) records->Finish();

  // The log is put in place only over the very file that was read, as it
  // was read: a log replaced, deleted or written to meanwhile (a logger
  // adding a QSO) is left as it now stands, and the run fails.
  if (backup) backup->Commit();
  if (log) log->RequireUnchanged(in.State(), &in);
  const TApplyOutcome outcome = stamper.Outcome();
  if (!outcome.HeaderSeen) return outcome;  // the new log is dropped: the file stays as it was

  if (!options.countAfterRewrite) owner.ShowMessage(CountMessage(outcome.RecordsSet), owner.Caption());
  if (log) log->Commit();
  if (options.countAfterRewrite) owner.ShowMessage(CountMessage(outcome.RecordsSet), owner.Caption());
  if (log && options.openAfter) owner.OpenDocument(path);
  return outcome;
}

void ApplyToFile(const std::string& path, const TPowerValues& values, bool backup,
                 bool openAfter, IApplyOwner& owner) {
  RunApply(path, values, TRunOptions{backup, openAfter, true}, owner);
}

}  // namespace norvane
