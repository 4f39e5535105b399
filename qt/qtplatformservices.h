// The platform services of the running program (see platformservices.h):
// Qt's boxes and file dialog, and the desktop's program for a file.
#pragma once

#include "platformservices.h"

class QFileDialog;

namespace norvane {

// The platform services as the running program has them: Qt's message
// boxes and file dialog, and the desktop's opener.
class TQtPlatformServices : public IPlatformServices {
 public:
  int ShowBox(QWidget* owner, const TBox& box) override;
  std::optional<TOpenChoice> RunOpenDialog(QWidget* owner, const TOpenRequest& request) override;
  bool OpenDocument(const QString& absolutePath, TOpener opener) override;
};

// Sets `dialog` up for `request`: an open dialog that accepts a name that
// does not exist yet, with the filters, the preselected filter, the default
// extension and the name offered (the filters as DesktopFilterLine lists them).
void ConfigureOpenDialog(QFileDialog& dialog, const TOpenRequest& request);

// The 1-based index in `request` of the filter selected in `dialog`, or 0.
int SelectedFilterIndex(const QFileDialog& dialog, const TOpenRequest& request);

}  // namespace norvane
