// The Linux window's platform services: what it shows or runs that is modal
// or outside the program (message boxes, the file dialog, the desktop's
// open), behind one interface with a test double.
#pragma once

#include <QString>
#include <QStringList>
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
  // A modal box with the information icon and an OK button.
  virtual void ShowMessage(QWidget* owner, const QString& text, const QString& caption) = 0;
  // The standard error box: the error icon and an OK button.
  virtual void ShowError(QWidget* owner, const QString& text, const QString& caption) = 0;
  // The error box with a second paragraph, `detail`, under its text.
  virtual void ShowFailure(QWidget* owner, const QString& text, const QString& detail,
                           const QString& caption) = 0;
  // A modal question with the warning icon and `buttons`, left to right,
  // Enter pressing `defaultButton`. Returns the index of the button pressed;
  // closing the box otherwise (Escape, the close box) answers `escape`.
  virtual int AskQuestion(QWidget* owner, const QString& text, const QString& caption,
                          const QStringList& buttons, int defaultButton, int escape) = 0;
  // Runs a modal open-file dialog (the presenter's request, its paths in
  // the system's encoding). Nothing when the user cancels.
  virtual std::optional<TOpenChoice> RunOpenDialog(QWidget* owner, const TOpenRequest& request) = 0;
  // Hands the file to the desktop's program for its type, or for text
  // files (OpenWithDesktopProgram). False when no program could be started
  // for it.
  virtual bool OpenDocument(const QString& absolutePath, TOpener opener) = 0;
};

}  // namespace norvane
