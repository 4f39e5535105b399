// The window's apply run: the steps of a run (run/applyrun.h) in the order
// the window tells of them. No toolkit: what it shows, asks and opens goes
// through IApplyServices, which each window implements and tests replace.
#pragma once

#include <string>

#include "errors.h"
#include "stamp.h"
#include "texts.h"

namespace norvane {

// The user's answer to the question before a run by lines writes what the
// line rule misread.
enum class TMisreadAnswer { ReadByAdifRules, WriteAsIs, Cancel };

// What a window tells when no program could open the log afterwards; the
// log's full path follows in a paragraph of its own.
inline constexpr std::string_view kNotOpenedText =
    TrMark("Файл не открыт: на компьютере нет программы для файлов ADIF или текстовых файлов.");

// What the window's run asks of the window.
class IApplyServices {
 public:
  virtual ~IApplyServices() = default;
  // The caption that titles the run's boxes.
  virtual std::string Caption() const = 0;
  // A modal message with the information icon and OK; returns once closed.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // A modal question with the warning icon and three buttons, «Читать по
  // правилам ADIF», «Записать как есть» and «Отмена»; closing it otherwise
  // (Escape, the close box) is Cancel. Without `offerWriteAsIs` (the line
  // rule would write nothing) «Записать как есть» is left out.
  virtual TMisreadAnswer AskMisread(const std::string& text, const std::string& caption, bool offerWriteAsIs) = 0;
  // With rules chosen, the counts by group before anything is written
  // (WindowPreview), with «Записать» and «Отмена»; true: write. Closing it
  // otherwise (Escape, the close box) is Cancel.
  virtual bool AskPreview(const std::string& text, const std::string& caption) = 0;
  // The run goes on by ADIF's rules: the window ticks its check box.
  virtual void CheckAdifRecords() = 0;
  // Hands the file to the desktop to be opened. A window that cannot have it
  // opened tells the user so itself.
  virtual void OpenDocument(const std::string& path) = 0;
};

// A failed window run: the file error as it was thrown (what() is the error
// box's first line), with the box's second paragraph: the system's reason
// and what now stands (WindowFailureDetail).
class TRunFailure : public TFileError {
 public:
  TRunFailure(const TFileError& error, std::string detail) : TFileError(error), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// The run started by the window's apply button, in this order:
// 1. the log is read and stamped into new files; nothing is written yet;
// 2. a run by lines that met what the line rule reads wrongly (records
//    spread over lines, lines holding several records, a header end sharing
//    its line, or no header end where ADIF's tags show one) asks first:
//    read again by ADIF's rules (the check box is ticked), write as is, or
//    cancel, which writes nothing;
// 3. without a header end, a message says the file was not changed, and
//    why (WindowNothingChanged); nothing is written, the backup included;
// 4. where the new log would equal the old one byte for byte, nothing is
//    written either, and the count message says the file was left as it was;
// 4a. with rules chosen (values.Rules.Any()), the counts by group are shown
//    first (AskPreview); Cancel writes nothing;
// 5. otherwise the backup (with `backup`) and the log are put in place (see
//    TApplyRun) and noted beside the backup for an undo (undo.h), then the count message is shown, with a second paragraph of
//    what the run met that the count does not tell (WindowNotes) and, with
//    rules, the counts by group as the preview showed them (WindowWritten);
// 6. with `openAfter`, the log is opened (also when it stayed as it was).
// A failure of any step is thrown as a TRunFailure, and no count message is
// shown for it.
// The preview's text, in the current language: the counts by group (the
// stamped ones with their values), each followed by the first records the
// run named in it (TRuleCounts::named: "№12 DL1AB 20260620", an outside
// one with why), one a line, and "…" where the group holds more.
std::string WindowPreview(const TApplyOutcome& outcome, const TPowerValues& values);
// The same counts, without the names, as the count message tells them once
// the log is written.
std::string WindowWritten(const TApplyOutcome& outcome, const TPowerValues& values);

// The preview's buttons.
inline constexpr std::string_view kWriteAnswer = TrMark("Записать");

void ApplyToFile(const std::string& path, const TPowerValues& values, bool backup, bool openAfter,
                 IApplyServices& services);

}  // namespace norvane
