// The window's apply run (see applytofile.h).
#include "applytofile.h"

#include <optional>
#include <string>

#include "applyrun.h"
#include "runnotes.h"
#include "texts.h"
#include "windowreason.h"

namespace norvane {

namespace {

// What stands after `e` ended the run, by the error's kind.
TFailureStanding StandingAfter(const TFileError& e, const std::optional<TApplyRun>& run) {
  return TFailureStanding{
      .run = run ? run->Standing() : TRunStanding::NothingWritten,
      .stagedBackupPath = run ? run->StagedBackupPath() : std::string(),
      .changedElsewhere = e.Kind() == TFileErrorKind::ChangedElsewhere,
      // An in-place rewrite that failed part-way names the copy it can be
      // restored from.
      .partlyWritten = e.Kind() == TFileErrorKind::CutShort,
  };
}

}  // namespace

std::string WindowPreview(const TApplyOutcome& outcome, const TPowerValues& values) {
  const TRuleCounts& counts = outcome.Groups;
  const auto count = [&](TRecordGroup g) { return std::to_string(counts[g]); };
  std::string text(Tr(TrMark("Будет записано:")));
  const auto add = [&](std::string line) { text += "\n" + line; };
  if (values.Rules.Stamp) {
    add(TrFormat(TrMark("CW: %1 → %2 Вт"), {count(TRecordGroup::CW), values.CW}));
    add(TrFormat(TrMark("телефон: %1 → %2 Вт"), {count(TRecordGroup::Phone), values.SSB}));
    add(TrFormat(TrMark("другие: %1 → %2 Вт"), {count(TRecordGroup::Other), values.DIGI}));
  }
  add(TrFormat(TrMark("оставлены как есть: %1"), {count(TRecordGroup::Kept)}));
  add(TrFormat(TrMark("вне условий: %1"), {count(TRecordGroup::Outside)}));
  add(TrFormat(TrMark("исправлены: %1"), {count(TRecordGroup::Repaired)}));
  add(TrFormat(TrMark("нечитаемые TX_PWR: %1"), {count(TRecordGroup::Unreadable)}));
  return text;
}

void ApplyToFile(const std::string& path, const TPowerValues& given, bool backup, bool openAfter,
                 IApplyServices& services) {
  TPowerValues values = given;
  std::optional<TApplyRun> run;
  bool notAdif = false;
  try {
    for (;;) {
      run.emplace(path, values, TRunOptions{.backup = backup, .noteForUndo = true});
      const TApplyOutcome& outcome = run->Stamp();
      const TLineMisread misread = FindLineMisread(path, values, outcome);
      // Read by lines, with no header end: ADIF's tags find none either,
      // so this is no ADIF log at all (an empty or a binary file).
      notAdif = values.AdifRecords || (!outcome.HeaderSeen && !misread.misread);
      if (!misread.misread) break;
      // Writing what the line rule read is offered only where it writes something.
      const bool byLinesWrites = outcome.HeaderSeen && run->WillWrite();
      const TMisreadAnswer answer = services.AskMisread(
          WindowMisreadQuestion(outcome, misread.noHeaderButTags, byLinesWrites), services.Caption(), byLinesWrites);
      if (answer == TMisreadAnswer::Cancel) return;  // the new files are dropped
      if (answer == TMisreadAnswer::WriteAsIs) break;
      services.CheckAdifRecords();
      values.AdifRecords = true;
      run.reset();  // the log is read again, by ADIF's rules
    }
    const TApplyOutcome& outcome = run->Stamp();
    if (!outcome.HeaderSeen) {  // the new files are dropped: nothing is written
      services.ShowMessage(WindowNothingChanged(outcome, notAdif), services.Caption());
      return;
    }
    const bool writes = run->WillWrite();
    if (writes && values.Rules.Any() &&
        !services.AskPreview(WindowPreview(outcome, values), services.Caption())) {
      return;  // the new files are dropped
    }
    if (writes) {
      run->CommitBackup();
      run->CommitLog();
    }
    std::string message = CountMessage(outcome.RecordsSet);
    const std::string notes = WindowNotes(outcome, values.AdifRecords);
    if (!notes.empty()) message += "\n\n" + notes;
    if (!writes) message += "\n\n" + WindowLeftAsItWas();
    for (const std::string& copy : run->SuspiciousCopies()) message += "\n\n" + WindowSuspiciousCopy(copy);
    for (const TCutShortStep& step : run->CutShortSteps()) message += "\n\n" + WindowCutShortStep(step);
    services.ShowMessage(message, services.Caption());
  } catch (const TFileError& e) {
    // The file named where the text does not name it, as the command line
    // names it; the reason in the window's language.
    std::string detail = WindowFailureDetail(WindowReason(e), StandingAfter(e, run));
    if (!e.NamesPath() && !e.Path().empty()) detail = TrFormat("Файл: %1", {e.Path()}) + "\n" + detail;
    throw TRunFailure(e, std::move(detail));
  }
  if (openAfter) services.OpenDocument(path);
}

}  // namespace norvane
