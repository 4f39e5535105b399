// The window's apply run: the steps of a run (run/applyrun.h) in the order
// the window tells of them. No toolkit: what it shows and opens goes through
// IApplyServices, which each window implements and tests replace.
#pragma once

#include <string>

#include "stamp.h"

namespace norvane {

// What the window's run asks of the window.
class IApplyServices {
 public:
  virtual ~IApplyServices() = default;
  // The caption that titles the count message.
  virtual std::string Caption() const = 0;
  // A modal message with the information icon and OK; returns once closed.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // Hands the file to the desktop to be opened. The outcome is not examined.
  virtual void OpenDocument(const std::string& path) = 0;
};

// The run started by the window's apply button, in this order: the log is
// read and stamped into the new files; the backup (with `backup`) takes its
// place; if a header end was met, the count message is shown, with a second
// paragraph of what the run met that the count does not tell (WindowNotes),
// the new log takes the old one's place, and with `openAfter` it is opened.
// A log left unchanged for want of a header end is not passed over in
// silence: a message says so, and why (WindowNothingChanged). A failure of
// any step is thrown as a TFileError, and the log is then untouched.
void ApplyToFile(const std::string& path, const TPowerValues& values, bool backup, bool openAfter,
                 IApplyServices& services);

}  // namespace norvane
