// The window's apply run (see applytofile.h).
#include "applytofile.h"

#include "applyrun.h"
#include "runnotes.h"

namespace norvane {

void ApplyToFile(const std::string& path, const TPowerValues& values, bool backup, bool openAfter,
                 IApplyServices& services) {
  TApplyRun run(path, values, TRunOptions{.backup = backup});
  const TApplyOutcome& outcome = run.Stamp();
  run.CommitBackup();
  if (!outcome.HeaderSeen) {  // the new log is dropped: the file stays as it was
    services.ShowMessage(WindowNothingChanged(outcome, values.AdifRecords), services.Caption());
    return;
  }
  std::string message = CountMessage(outcome.RecordsSet);
  const std::string notes = WindowNotes(outcome, values.AdifRecords);
  if (!notes.empty()) message += "\n\n" + notes;
  services.ShowMessage(message, services.Caption());
  run.CommitLog();
  if (openAfter) services.OpenDocument(path);
}

}  // namespace norvane
