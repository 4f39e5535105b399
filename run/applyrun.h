#pragma once

#include <string>

#include "paths.h"
#include "stamp.h"

namespace norvane {

// What a run asks of the program that starts it: the window, or the
// command-line program.
class IApplyOwner {
 public:
  virtual ~IApplyOwner() = default;
  // The caption that titles the count message.
  virtual std::string Caption() const = 0;
  // A modal message with the information icon and OK; returns once closed.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // Hands the file to the desktop to be opened. The outcome is not examined.
  virtual void OpenDocument(const std::string& path) = 0;
};

// "Всего обработано %d записей."
std::string CountMessage(std::int64_t count);

struct TRunOptions {
  bool backup = true;     // write the file as loaded to the ".bak" path first
  bool openAfter = false; // hand the log to the desktop after the rewrite
  bool write = true;      // false: read and stamp, show the count, write nothing
  // The count message gains a second paragraph of what the run met that the
  // count does not tell (WindowNotes), when there is any.
  bool notesInMessage = false;
  // The count is shown once the new log is in place, so that it is never
  // shown for a log whose rewrite then fails; the window shows it first.
  bool countAfterRewrite = false;
};

// One run over the log at `path`. The log is read once, and each line goes,
// stamped, into the new log and, unchanged, into the new backup in the same
// pass, each followed by CR LF, but for a break that lies inside a field's
// data, which stays as it was read (TLineBreakRule). With AdifRecords, the
// bytes go in chunks through a TAdifRecordWriter into the new log, and as they were read into
// the new backup; no line break changes. Then, in this order: the backup takes its place; if a header
// end was met, the count message is shown, the new log takes the old one's
// place (or these two the other way round, with countAfterRewrite) and the
// log is opened. Without a header end nothing else happens. A failure
// leaves the log untouched and is thrown as a TFileError. A backup that
// would be the log itself (a log named ".bak", or one that is the log
// through a link) is refused before anything is written: "Cannot create
// file %s: the backup would replace the log itself". The new log takes
// the old one's place only while the path still names the file that was
// read, as it was read; a log replaced, deleted or written to meanwhile is
// left as it now stands: "File changed while it was being processed: %s".
TApplyOutcome RunApply(const std::string& path, const TPowerValues& values,
                       const TRunOptions& options, IApplyOwner& owner);

// The run started by the window's apply button, with the notes in its count
// message. A log left unchanged for want of a header end is not passed over
// in silence: a message says so, and why (WindowNothingChanged).
void ApplyToFile(const std::string& path, const TPowerValues& values, bool backup,
                 bool openAfter, IApplyOwner& owner);

}  // namespace norvane
