// What a run met that its count does not tell, in the words of each front
// end, and the check both front ends make before writing what the line
// rule misreads.
#pragma once

#include <string>
#include <vector>

#include "applyrun.h"
#include "stamp.h"
#include "texts.h"

namespace norvane {

// What a run met that its count does not tell, in the words of each front
// end: norvane-cli writes English lines to standard error, the window adds
// a paragraph to its count message (in the user's language, Tr), or shows its own message when
// nothing was changed. Both read the same outcome by the same rules:
//
// - in either mode, records skipped for the power they carry (SkippedOld),
//   records left alone (LeftAlone) and a record cut short by the end of the
//   file (CutShort);
// - by lines, a header end sharing its line (HeaderEndInLine), records
//   spread over several lines (SpreadRecords) and lines holding several
//   records (MultiRecordLines), with a hint that ADIF's rules read such a
//   file.
//
// `adifRecords`: the run read the file by ADIF's rules.

// norvane-cli: one line each, without the program's and the file's names.
// Empty when there is nothing to tell.
std::vector<std::string> ConsoleNotes(const TApplyOutcome& outcome, bool adifRecords);

// norvane-cli: a log with a header end whose new content would equal it
// byte for byte: neither it nor its backup was written.
std::string ConsoleUnchanged();
// What a run did about files a run cut short left (FinishCutShortRun), for
// standard error and for the window.
std::string ConsoleCutShortStep(const TCutShortStep& step);
std::string WindowCutShortStep(const TCutShortStep& step);

// norvane-cli: why a file without a header end was not stamped.
// `noAdifLog`: ADIF's rules find none either (the run read by them, or a
// read by them showed it): no ADIF log, and no hint at ADIF's rules.
std::string ConsoleNoHeader(const TApplyOutcome& outcome, bool noAdifLog);

// The window: the second paragraph of the count message, its lines joined
// by "\n"; empty when there is nothing to tell.
std::string WindowNotes(const TApplyOutcome& outcome, bool adifRecords);

// The window: the message of a run that changed nothing for want of a
// header end, and why. `notAdif`: ADIF's tags find no header either (read
// by them, or probed): no ADIF log, and no hint at ADIF's rules.
std::string WindowNothingChanged(const TApplyOutcome& outcome, bool notAdif);

// What the line rule reads wrongly: a header end sharing its line, records
// spread over several lines, lines holding several records.
bool LineRuleMisread(const TApplyOutcome& outcome);

// A run by lines over the log at `path` that the line rule misreads, and
// that both front ends stop at before anything is written (the window
// asks, norvane-cli refuses): a log with a header end that LineRuleMisread
// finds, or one without a header end by lines whose ADIF tags show one
// (read again by ADIF's rules, only read). Never for a run by ADIF's rules.
struct TLineMisread {
  bool misread = false;
  bool noHeaderButTags = false;  // no header end by lines, while ADIF's tags show one
};
TLineMisread FindLineMisread(const std::string& path, const TPowerValues& values, const TApplyOutcome& outcome);

// norvane-cli: why a log the line rule misreads was not written, one line
// each: what was seen and how to go on (--adif-records; --by-lines only
// when the line rule would write something, `byLinesWrites`).
std::vector<std::string> ConsoleMisread(const TApplyOutcome& outcome, bool noHeaderButTags, bool byLinesWrites);

// The window's question before a run by lines writes what the line rule
// misread: the count and what was met. `noHeaderButTags`: no header end
// was found by lines, while ADIF's tags show one. `byLinesWrites`: the line
// rule would write something, and writing it as it is is offered.
std::string WindowMisreadQuestion(const TApplyOutcome& outcome, bool noHeaderButTags, bool byLinesWrites);
// Its three answers, in order: read by ADIF's rules, write as is, cancel.
inline constexpr std::string_view kReadByAdifAnswer = TrMark("Читать по правилам ADIF");
inline constexpr std::string_view kWriteAsIsAnswer = TrMark("Записать как есть");
inline constexpr std::string_view kCancelAnswer = TrMark("Отмена");

// The window: the paragraph the count message ends with when the log
// stayed as it was, its new content being the same bytes.
std::string WindowLeftAsItWas();

// The window: a paragraph naming a file found under the name of a complete
// copy left by a rewrite cut short that is not trusted, and was ignored.
std::string WindowSuspiciousCopy(const std::string& path);

// The window: the error box's second paragraph after a failed run: the
// system's reason (`reason`, may be empty), then what now stands: the log
// (not changed; not written because another program changed it; written
// but its sync failed; or, after an in-place rewrite cut short, maybe
// partly written) and the backup.
struct TFailureStanding {
  TRunStanding run = TRunStanding::NothingWritten;
  std::string stagedBackupPath;   // where the backup waits, when it could not take its name
  bool changedElsewhere = false;  // another program changed the log meanwhile
  bool partlyWritten = false;     // the log may be partly written; the error names its new content
};
std::string WindowFailureDetail(const std::string& reason, const TFailureStanding& standing);

}  // namespace norvane
