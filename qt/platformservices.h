// The Qt window's platform services behind one interface (message boxes,
// the error box, the file dialog, the desktop's open), so that tests use a
// double instead of the real ones.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace norvane {

// One entry of an open-file dialog's filter list, as the user sees it
// ("ADIF files") and the names it shows ("*.adi").
struct TFileFilter {
  QString name;
  QString pattern;
  bool operator==(const TFileFilter&) const = default;
};

// What the window asks of an open-file dialog.
struct TOpenFileRequest {
  std::vector<TFileFilter> filters;
  int filterIndex = 1;  // 1-based: the filter preselected
  QString defaultExt;   // without the dot; added to a typed name without one
  QString fileName;     // offered as the initial choice; empty for none
  QString folder;       // the folder it opens in; empty for the dialog's own choice
};

// What the user accepted in it.
struct TOpenFileResult {
  QString fileName;
  int filterIndex = 1;  // 1-based: the filter in use when accepted
};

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
  // A modal question with the warning icon and `buttons`, left to right.
  // Returns the index of the button pressed; closing the box otherwise
  // (Escape, the close box) answers `escape`.
  virtual int AskQuestion(QWidget* owner, const QString& text, const QString& caption,
                          const QStringList& buttons, int escape) = 0;
  // Runs a modal open-file dialog. Nothing when the user cancels.
  virtual std::optional<TOpenFileResult> RunOpenDialog(QWidget* owner,
                                                       const TOpenFileRequest& request) = 0;
  // Hands the file to the desktop's program for it (OpenWithDesktop).
  // False when no program could be started for it.
  virtual bool OpenDocument(const QString& absolutePath) = 0;
};

}  // namespace norvane
