// The Linux window's platform services: what it shows or runs that is modal
// or outside the program (message boxes, the file dialog, the desktop's
// open), behind one interface with a test double.
#pragma once

#include <QString>
#include <optional>

#include "presenter.h"

class QWidget;

namespace norvane {

// Everything modal or outside the program that the window needs: message
// boxes, the error box, the file dialog and the desktop's open. The program
// uses the Qt implementation; tests use a double that never blocks.
class IPlatformServices {
 public:
  virtual ~IPlatformServices() = default;
  // The presenter's modal box (its icon, caption, text, the detail as a
  // second paragraph, its buttons left to right, Enter pressing the
  // default one); the index of the button pressed, 0 for OK alone.
  // Closing the box otherwise (Escape, the close box) answers its escape
  // button.
  virtual int ShowBox(QWidget* owner, const TBox& box) = 0;
  // Runs a modal open-file dialog (the presenter's request, its paths in
  // the system's encoding). Nothing when the user cancels.
  virtual std::optional<TOpenChoice> RunOpenDialog(QWidget* owner, const TOpenRequest& request) = 0;
  // Hands the file to the desktop's program for its type, or for text
  // files (OpenWithDesktopProgram). False when no program could be started
  // for it.
  virtual bool OpenDocument(const QString& absolutePath, TOpener opener) = 0;
};

}  // namespace norvane
