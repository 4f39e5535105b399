// What a run met, told in the words of each front end (see runnotes.h).
#include "runnotes.h"

#include "texts.h"

namespace norvane {

namespace {

std::string Count(std::int64_t n) { return std::to_string(n); }

// Only forwards to LineRuleMisread, so the hint after a run rests on the same test as the stop
// before a write; a change there shifts both.
bool LineRuleMissed(const TApplyOutcome& o) { return LineRuleMisread(o); }

// What the line rule read wrongly, one line each, without the hint.
std::vector<std::string> WindowMisreadLines(const TApplyOutcome& o) {
  // WindowNotes and WindowMisreadQuestion both build on these lines. Each counter is tested by
  // itself, so the list holds from zero to three lines, in this order.
  std::vector<std::string> lines;
  if (o.HeaderEndInLine > 0) {
    lines.push_back(TrFormat("Теги <EOH> в одной строке с другим текстом, не принятые за конец заголовка: %1.",
                             {Count(o.HeaderEndInLine)}));
  }
  if (o.SpreadRecords > 0) {
    lines.push_back(TrFormat("Записей из нескольких строк: %1 (прочитана только строка с <EOR>).",
                             {Count(o.SpreadRecords)}));
  }
  if (o.MultiRecordLines > 0) {
    lines.push_back(TrFormat("Строк с несколькими записями: %1 (поле добавлено только в последнюю запись строки).",
                             {Count(o.MultiRecordLines)}));
  }
  return lines;
}

// The break goes in front of a line, and only once there is text. No lines thus give an empty
// string, and "a" and "b" give "a", a break and "b", with no break at the end;
// WindowMisreadQuestion counts on that missing last break.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

constexpr const char* kConsoleHint = "--adif-records reads such a file by ADIF's rules";
// Held as marked text and passed through Tr at each use, unlike the console hint above, which is
// used as it stands.
constexpr std::string_view kWindowHint =
    TrMark("Такой файл читается по тегам, если отметить «Читать файл по правилам ADIF».");

}  // namespace

// Each counter adds its line only when it is above zero, so a run that met nothing yields an empty
// vector. The order is fixed: records skipped, what the line rule misread, the hint, records left
// alone, the record cut short.
std::vector<std::string> ConsoleNotes(const TApplyOutcome& o, bool adifRecords) {
  std::vector<std::string> notes;
  if (o.SkippedOld > 0) {
    notes.push_back(Count(o.SkippedOld) + " record(s) skipped: they already carry TX_PWR (--only-new)");
  }
  // These three counters tell how the line rule fails on a layout, so a run by ADIF's rules does
  // not report them.
  if (!adifRecords) {
    if (o.HeaderEndInLine > 0) {
      notes.push_back(Count(o.HeaderEndInLine) +
                      " <EOH> tag(s) share their line with other text and were not taken for the header end");
    }
    if (o.SpreadRecords > 0) {
      notes.push_back(Count(o.SpreadRecords) +
                      " record(s) spread over several lines; only their <EOR> line was read");
    }
    if (o.MultiRecordLines > 0) {
      notes.push_back(Count(o.MultiRecordLines) +
                      " line(s) holding several records; only the last record of each was stamped");
    }
    // The hint comes once, after whatever was found. With SpreadRecords at 3 and the other two at
    // 0, this block adds two lines: the one about 3 records, then the hint.
    if (LineRuleMissed(o)) notes.emplace_back(kConsoleHint);
  }
  // The reasons in brackets depend on the mode. Those for ADIF's rules match the places where
  // TAdifRecordWriter raises LeftAlone: an end-of-record tag inside a field's data, a cut after
  // which the record would read differently, and a record that outgrew kMaxHeldRecord. A new
  // reason there needs its words here.
  if (o.LeftAlone > 0) {
    notes.push_back(Count(o.LeftAlone) + " record(s) left as they were: a new field could have damaged them" +
                    (adifRecords ? " (a field's data holds <EOR>, an old TX_PWR field cannot be taken out"
                                   " cleanly, or the record is over 16 MiB)"
                                 : " (a field's length runs past <EOR>, an old TX_PWR field cannot be"
                                   " taken out cleanly, or the line is over 16 MiB)"));
  }
  // No number is given: a file has one end, and TAdifRecordWriter sets CutShort to 1 at most, when
  // fields follow the last record end.
  if (o.CutShort > 0) {
    notes.emplace_back("the last record is cut short by the end of the file (no <EOR>); it was left as it is");
  }
  return notes;
}

// The three tests before the switch pick the pairs of `by` and `kind` that TellUndoSteps can set.
// Any other pair falls through to the switch and is worded as a run's step, so a pair added there
// needs a test here and in WindowCutShortStep.
std::string ConsoleCutShortStep(const TCutShortStep& step) {
  using TBy = TCutShortStep::TBy;
  // The same step on disk means something else for an undo: the file that takes the backup's name
  // is half of an exchange, not the old log a run set aside. The switch below would tell it as a
  // run's.
  if (step.by == TBy::Undo && step.kind == TCutShortStep::TKind::BackupPutInPlace) {
    return "an earlier undo was cut short in the middle of its exchange: " + step.file +
           " took the backup's name, the exchange is finished";
  }
  // The log and its backup stand as the note tells in this case, which fits the first step of a
  // run and of an undo alike, so the words name both.
  if (step.by == TBy::RunOrUndo && step.kind == TCutShortStep::TKind::SecondNameRemoved) {
    return "an earlier run or undo was cut short before it changed the log: removed " + step.file +
           ", a second name of the log";
  }
  // The file may be one a run was writing, or the note an undo was writing after its exchange.
  if (step.by == TBy::RunOrUndo && step.kind == TCutShortStep::TKind::NewFileRemoved) {
    return "an earlier run or undo was cut short: removed " + step.file + ", a new file it had not put in place";
  }
  switch (step.kind) {
    case TCutShortStep::TKind::SecondNameRemoved:
      return "an earlier run was cut short before the log was written: removed " + step.file +
             ", a second name of the log";
    case TCutShortStep::TKind::BackupPutInPlace:
      return "an earlier run was cut short after the log was written: its backup " + step.file +
             " was put in place";
    case TCutShortStep::TKind::CopyRemoved:
      return "an earlier run was cut short: removed " + step.file + ", a copy of the log as it now is";
    case TCutShortStep::TKind::BackupCopyRemoved:
      return "an earlier run was cut short: removed " + step.file + ", a copy of the backup as it now is";
    case TCutShortStep::TKind::LogFinished:
      return "an earlier run was cut short while it wrote the log over in place: the log was finished from "
             "its complete new content " + step.file + ", which was then removed";
    case TCutShortStep::TKind::NewFileRemoved:
      return "an earlier run was cut short: removed " + step.file + ", a new file it had not put in place";
    // Leaves the switch for the return below it, the only wording here that says the file is still
    // there.
    case TCutShortStep::TKind::LeftAlone:
      break;
  }
  return "an earlier run was cut short and left " + step.file + ": it may hold an older log; left as it is";
}

// Mirrors ConsoleCutShortStep test for test and case for case; a kind or pair changed in one has
// to be changed in the other, or the two front ends tell different stories. The file's path goes
// in as %1, so a translation can place it where its grammar needs it.
std::string WindowCutShortStep(const TCutShortStep& step) {
  using TBy = TCutShortStep::TBy;
  if (step.by == TBy::Undo && step.kind == TCutShortStep::TKind::BackupPutInPlace) {
    return TrFormat("Прерванная ранее отмена не закончила обмен журнала и резервной копии: %1 получил имя "
                    "резервной копии, обмен закончен.",
                    {step.file});
  }
  if (step.by == TBy::RunOrUndo && step.kind == TCutShortStep::TKind::SecondNameRemoved) {
    return TrFormat("Прерванный ранее запуск или отмена оставили второе имя журнала %1; оно удалено, журнал не изменён.",
                    {step.file});
  }
  if (step.by == TBy::RunOrUndo && step.kind == TCutShortStep::TKind::NewFileRemoved) {
    return TrFormat("Прерванный ранее запуск или отмена оставили новый файл %1, не поставленный на место; он удалён.",
                    {step.file});
  }
  // Reached by steps of a run, and by pairs not singled out above.
  switch (step.kind) {
    case TCutShortStep::TKind::SecondNameRemoved:
      return TrFormat("Прерванный ранее запуск оставил второе имя журнала %1; оно удалено, журнал не изменён.",
                      {step.file});
    case TCutShortStep::TKind::BackupPutInPlace:
      return TrFormat("Прерванный ранее запуск записал журнал, но не успел поставить резервную копию %1 на место; "
                      "теперь она на месте.",
                      {step.file});
    case TCutShortStep::TKind::CopyRemoved:
      return TrFormat("Прерванный ранее запуск оставил копию журнала %1; она совпадает с журналом и удалена.",
                      {step.file});
    case TCutShortStep::TKind::BackupCopyRemoved:
      return TrFormat("Прерванный ранее запуск оставил копию резервной копии %1; она совпадает с резервной "
                      "копией и удалена.",
                      {step.file});
    case TCutShortStep::TKind::LogFinished:
      return TrFormat("Прерванный ранее запуск не дописал журнал на месте; журнал дописан из его полного нового "
                      "содержимого %1, а оно удалено.",
                      {step.file});
    case TCutShortStep::TKind::NewFileRemoved:
      return TrFormat("Прерванный ранее запуск оставил новый файл %1, не поставленный на место; он удалён.",
                      {step.file});
    case TCutShortStep::TKind::LeftAlone:
      break;
  }
  return TrFormat("Прерванный ранее запуск оставил файл %1; в нём может быть прежний журнал, он оставлен как есть.",
                  {step.file});
}

std::string ConsoleUnchanged() {
  return "nothing to change: the file and its backup were left as they were";
}

// Builds one line, its parts set apart by "; ". With one EOH tag sharing its line, the text is the
// missing header end, then "1" and the shared line, then the hint; with none, the middle part
// drops out.
std::string ConsoleNoHeader(const TApplyOutcome& o, bool noAdifLog) {
  if (noAdifLog) return "neither <EOH> nor <EOR>: no ADIF log, nothing was stamped";
  std::string text = "no header end (<EOH> alone on its line): nothing was stamped";
  if (o.HeaderEndInLine > 0) {
    text += "; " + Count(o.HeaderEndInLine) + " <EOH> tag(s) share their line with other text";
  }
  return text + "; " + kConsoleHint;
}

// The first line is there whatever the counters say, and the last tells how to go on, so the
// result has at least two lines. What was found stands between them, in the present tense, since
// nothing has been written yet.
std::vector<std::string> ConsoleMisread(const TApplyOutcome& o, bool noHeaderButTags, bool byLinesWrites) {
  std::vector<std::string> lines{"read by lines, this log would be stamped wrongly: nothing was written"};
  if (noHeaderButTags) lines.emplace_back("no header end (<EOH> alone on its line), though ADIF's tags show one");
  if (o.HeaderEndInLine > 0) {
    lines.push_back(Count(o.HeaderEndInLine) +
                    " <EOH> tag(s) share their line with other text and are not taken for the header end");
  }
  if (o.SpreadRecords > 0) {
    lines.push_back(Count(o.SpreadRecords) + " record(s) spread over several lines; only their <EOR> line is read");
  }
  if (o.MultiRecordLines > 0) {
    lines.push_back(Count(o.MultiRecordLines) +
                    " line(s) holding several records; only the last record of each is stamped");
  }
  std::string next = "to go on: --adif-records reads it right, by ADIF's tags";
  // RecordsSet is the count from the run by lines, so the user sees how many records that choice
  // would stamp: 5 gives "(5 record(s) stamped)".
  if (byLinesWrites) {
    next += "; --by-lines writes it as the line rule reads it (" + Count(o.RecordsSet) + " record(s) stamped)";
  }
  lines.push_back(std::move(next));
  return lines;
}

std::string WindowNotes(const TApplyOutcome& o, bool adifRecords) {
  std::vector<std::string> lines;
  if (o.SkippedOld > 0) {
    lines.push_back(TrFormat("Пропущено записей, в которых уже есть TX_PWR: %1 («Пропускать прежние значения»).",
                             {Count(o.SkippedOld)}));
  }
  if (!adifRecords) {
    // The vector returned lives until the loop ends, so its strings can be moved out rather than
    // copied.
    for (auto& line : WindowMisreadLines(o)) lines.push_back(std::move(line));
    if (LineRuleMissed(o)) lines.emplace_back(Tr(kWindowHint));
  }
  if (o.LeftAlone > 0) {
    lines.push_back(TrFormat("Оставлено без изменений записей: %1 (новое поле могло их повредить).",
                             {Count(o.LeftAlone)}));
  }
  if (o.CutShort > 0) lines.emplace_back(Tr("Последняя запись оборвана концом файла и оставлена как есть."));
  return Joined(lines);
}

// Unlike ConsoleNoHeader, it tells of a shared line without a count.
std::string WindowNothingChanged(const TApplyOutcome& o, bool notAdif) {
  if (notAdif) return std::string(Tr("Файл не изменён: в нём нет ни тега <EOH>, ни тега <EOR>, это не журнал ADIF."));
  std::string text(Tr("Файл не изменён: не найден конец заголовка (строка, в которой стоит только <EOH>)."));
  text += "\n\n";
  // The blank at the end parts this sentence from the hint, which follows in the same paragraph.
  if (o.HeaderEndInLine > 0) text += std::string(Tr("Тег <EOH> стоит в одной строке с другим текстом.")) + " ";
  return text + std::string(Tr(kWindowHint));
}

// One counter above zero is enough. SkippedOld, LeftAlone and CutShort are left out on purpose of
// meaning: they tell of single records, not of lines taken wrongly, and must not stop a run.
bool LineRuleMisread(const TApplyOutcome& o) {
  return o.HeaderEndInLine > 0 || o.SpreadRecords > 0 || o.MultiRecordLines > 0;
}

// With a header end found by lines, the counters of the finished outcome decide and the file is
// not read again. Only without one is a second read by tags needed, since those counters alone
// cannot tell a log from a file that is no log.
TLineMisread FindLineMisread(const std::string& path, const TPowerValues& values, const TApplyOutcome& outcome) {
  if (values.AdifRecords) return {};
  if (outcome.HeaderSeen) return {.misread = LineRuleMisread(outcome)};
  // A copy, so that the caller's values stay set for lines; everything but the mode is the same
  // for the probe.
  TPowerValues byTags = values;
  byTags.AdifRecords = true;
  // Both options must stay off: this look happens before the user has agreed to any write.
  TApplyRun probe(path, byTags, TRunOptions{.backup = false, .write = false});
  const bool tags = probe.Stamp().HeaderSeen;
  // One answer fills both flags: without a header end by lines, tags that show one are the whole
  // reason to stop. TAdifRecordWriter raises HeaderSeen at an EOR as well, so a log with no header
  // counts too.
  return {.misread = tags, .noHeaderButTags = tags};
}

std::string WindowMisreadQuestion(const TApplyOutcome& o, bool noHeaderButTags, bool byLinesWrites) {
  std::string text = CountMessage(o.RecordsSet) + "\n\n";
  if (noHeaderButTags) {
    text += std::string(Tr("Конец заголовка (строка, в которой стоит только <EOH>) не найден, хотя теги ADIF в файле есть.")) + "\n";
  }
  text += Joined(WindowMisreadLines(o));
  // Brings the text to exactly one break at its end, and the "\n" added below then makes an empty
  // line. Findings from Joined end without a break and get one; with no findings the text already
  // ends in one. It is never empty here, as the count message's two breaks come first, so back()
  // is valid.
  if (text.back() != '\n') text += '\n';
  // With nothing to write by lines, the answer to write as is must not be described.
  if (!byLinesWrites) {
    return text + "\n" +
           std::string(Tr("По строкам такой файл читается неверно, и записать по строкам нечего. Файл ещё не записан.\n"
                          "«Читать по правилам ADIF»: прочитать его заново по тегам <EOH> и <EOR>.\n"
                          "«Отмена»: ничего не записывать."));
  }
  return text + "\n" +
         std::string(Tr("По строкам такой файл читается неверно. Файл ещё не записан.\n"
                        "«Читать по правилам ADIF»: прочитать его заново по тегам <EOH> и <EOR>.\n"
                        "«Записать как есть»: записать прочитанное по строкам.\n"
                        "«Отмена»: ничего не записывать."));
}

std::string WindowLeftAsItWas() {
  return std::string(Tr("Файл оставлен как был: новых значений в нём нет, ни он, ни резервная копия не записаны."));
}

std::string WindowSuspiciousCopy(const std::string& path) {
  return TrFormat("Подозрительный файл оставлен без внимания: %1. Это не копия, оставленная прерванной записью этого пользователя.",
                  {path});
}

// Puts together up to three parts: the reason on its own line, one sentence on the log, and one on
// the backup where there is more to say. An empty reason and BackupWritten give "Журнал не
// изменён. Резервная копия записана."
std::string WindowFailureDetail(const std::string& reason, const TFailureStanding& standing) {
  std::string text;
  if (!reason.empty()) text += TrFormat("Причина: %1.", {reason}) + "\n";
  // The order of these tests matters. A log that may be partly written comes first, because each
  // later sentence would claim a definite state for it; changedElsewhere is looked at only once
  // LogWritten is ruled out.
  if (standing.partlyWritten) {
    text += Tr("Журнал мог остаться записанным не до конца: его новое содержимое сохранено в файле, названном выше.");
  } else if (standing.run == TRunStanding::LogWritten && !standing.stagedBackupPath.empty()) {
    text += std::string(Tr("Журнал записан.")) + " " +
            TrFormat("Резервная копия ждёт под именем %1; следующий запуск поставит её на место.",
                     {standing.stagedBackupPath});
  } else if (standing.run == TRunStanding::LogWritten) {
    // LogWritten with no waiting backup is told as a failed sync.
    text += Tr("Журнал записан, но система не подтвердила, что он сохранён на диске.");
  } else if (standing.changedElsewhere) {
    text += Tr("Журнал не записан: его изменила другая программа.");
  } else {
    text += Tr("Журнал не изменён.");
  }
  // Adds the backup's sentence after the log's, whichever was chosen above. LogWritten adds
  // nothing, since its branch has already named a waiting backup.
  switch (standing.run) {
    case TRunStanding::NothingWritten:
    case TRunStanding::LogWritten:
      break;
    case TRunStanding::BackupWritten:
      text += ' ';
      text += Tr("Резервная копия записана.");
      break;
    case TRunStanding::EarlierBackupBack:
      text += ' ';
      text += Tr("Прежняя резервная копия осталась на месте.");
      break;
    case TRunStanding::BackupWaiting:
      text += ' ';
      // The path is not checked here, so whoever sets BackupWaiting must fill stagedBackupPath
      // too, or the sentence names no file.
      text += TrFormat("Резервная копия ждёт под именем %1; следующий запуск поставит её на место.",
                       {standing.stagedBackupPath});
      break;
  }
  return text;
}

}  // namespace norvane
