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

// Why a named record is outside the conditions.
std::string_view OutsideWhyText(TOutsideWhy why) {
  switch (why) {
    case TOutsideWhy::None: break;
    case TOutsideWhy::NoDate: return Tr(TrMark("нет QSO_DATE"));
    case TOutsideWhy::BadDate: return Tr(TrMark("QSO_DATE не дата"));
    case TOutsideWhy::BeforeFrom: return Tr(TrMark("раньше «Дата с»"));
    case TOutsideWhy::AfterTo: return Tr(TrMark("позже «Дата по»"));
    case TOutsideWhy::NoBand: return Tr(TrMark("нет ни BAND, ни FREQ"));
    case TOutsideWhy::BadBand: return Tr(TrMark("BAND или FREQ вне диапазонов ADIF"));
    case TOutsideWhy::OtherBand: return Tr(TrMark("другой диапазон"));
    case TOutsideWhy::NoStation: return Tr(TrMark("нет ни STATION_CALLSIGN, ни OPERATOR"));
    case TOutsideWhy::OtherStation: return Tr(TrMark("другая станция"));
  }
  return {};
}

// A field of a log as a line of the box shows it: control bytes as '?'.
std::string Shown(std::string_view text, std::string_view missing) {
  if (text.empty()) return std::string(Tr(missing));
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// The counts by group under `heading`, with the records named or not.
std::string GroupCounts(std::string_view heading, const TApplyOutcome& outcome, const TPowerValues& values,
                        bool withNames) {
  const TRuleCounts& counts = outcome.Groups;
  const auto count = [&](TRecordGroup g) { return std::to_string(counts[g]); };
  std::string text(heading);
  // A group's line, then the first of its records, one a line; "…" where
  // the group holds more.
  const auto add = [&](TRecordGroup group, std::string line) {
    text += "\n" + line;
    if (!withNames) return;
    std::int64_t named = 0;
    for (const TNamedRecord& r : counts.named) {
      if (r.group != group) continue;
      ++named;
      text += "\n    " + TrFormat(TrMark("№%1 %2 %3"), {std::to_string(r.number), Shown(r.call, TrMark("(нет CALL)")),
                                                         Shown(r.date, TrMark("(нет QSO_DATE)"))});
      if (r.why != TOutsideWhy::None) text += " (" + std::string(OutsideWhyText(r.why)) + ")";
    }
    if (named > 0 && named < counts[group]) text += "\n    …";
  };
  if (values.Rules.Stamp) {
    add(TRecordGroup::CW, TrFormat(TrMark("CW: %1 → %2 Вт"), {count(TRecordGroup::CW), values.CW}));
    add(TRecordGroup::Phone, TrFormat(TrMark("телефон: %1 → %2 Вт"), {count(TRecordGroup::Phone), values.SSB}));
    add(TRecordGroup::Other, TrFormat(TrMark("другие: %1 → %2 Вт"), {count(TRecordGroup::Other), values.DIGI}));
  }
  add(TRecordGroup::Kept, TrFormat(TrMark("оставлены как есть: %1"), {count(TRecordGroup::Kept)}));
  add(TRecordGroup::Outside, TrFormat(TrMark("вне условий: %1"), {count(TRecordGroup::Outside)}));
  add(TRecordGroup::Repaired, TrFormat(TrMark("исправлены: %1"), {count(TRecordGroup::Repaired)}));
  add(TRecordGroup::Unreadable, TrFormat(TrMark("нечитаемые TX_PWR: %1"), {count(TRecordGroup::Unreadable)}));
  return text;
}

}  // namespace

std::string WindowPreview(const TApplyOutcome& outcome, const TPowerValues& values) {
  return GroupCounts(Tr(TrMark("Будет записано:")), outcome, values, true);
}

std::string WindowWritten(const TApplyOutcome& outcome, const TPowerValues& values) {
  return GroupCounts(Tr(TrMark("Записано по группам:")), outcome, values, false);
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
    if (writes && values.Rules.Any()) message += "\n\n" + WindowWritten(outcome, values);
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
