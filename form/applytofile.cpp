// The window's apply run (see applytofile.h).
#include "applytofile.h"

#include <optional>

#include "applyrun.h"
#include "runnotes.h"

namespace norvane {

namespace {

// What stands after `e` ended the run.
TFailureStanding StandingAfter(const TFileError& e, const std::optional<TApplyRun>& run) {
  const std::string_view text = e.what();
  return TFailureStanding{
      .run = run ? run->Standing() : TRunStanding::NothingWritten,
      .keptBackupPath = run ? run->KeptBackupPath() : std::string(),
      .changedElsewhere = text.starts_with("File changed while it was being processed"),
      // An in-place rewrite that failed part-way names the copy it can be
      // restored from.
      .partlyWritten = text.find("can be restored from") != std::string_view::npos,
  };
}

}  // namespace

void ApplyToFile(const std::string& path, const TPowerValues& given, bool backup, bool openAfter,
                 IApplyServices& services) {
  TPowerValues values = given;
  std::optional<TApplyRun> run;
  try {
    for (;;) {
      run.emplace(path, values, TRunOptions{.backup = backup, .noteForUndo = true});
      const TApplyOutcome& outcome = run->Stamp();
      const TLineMisread misread = FindLineMisread(path, values, outcome);
      if (!misread.misread) break;
      const TMisreadAnswer answer =
          services.AskMisread(WindowMisreadQuestion(outcome, misread.noHeaderButTags), services.Caption());
      if (answer == TMisreadAnswer::Cancel) return;  // the new files are dropped
      if (answer == TMisreadAnswer::WriteAsIs) break;
      services.CheckAdifRecords();
      values.AdifRecords = true;
      run.reset();  // the log is read again, by ADIF's rules
    }
    const TApplyOutcome& outcome = run->Stamp();
    if (!outcome.HeaderSeen) {  // the new files are dropped: nothing is written
      services.ShowMessage(WindowNothingChanged(outcome, values.AdifRecords), services.Caption());
      return;
    }
    const bool writes = run->WillWrite();
    if (writes) {
      run->CommitBackup();
      run->CommitLog();
    }
    std::string message = CountMessage(outcome.RecordsSet);
    const std::string notes = WindowNotes(outcome, values.AdifRecords);
    if (!notes.empty()) message += "\n\n" + notes;
    if (!writes) message += "\n\n" + WindowLeftAsItWas();
    for (const std::string& copy : run->SuspiciousCopies()) message += "\n\n" + WindowSuspiciousCopy(copy);
    services.ShowMessage(message, services.Caption());
  } catch (const TFileError& e) {
    throw TRunFailure(e, WindowFailureDetail(e.Reason(), StandingAfter(e, run)));
  }
  if (openAfter) services.OpenDocument(path);
}

}  // namespace norvane
