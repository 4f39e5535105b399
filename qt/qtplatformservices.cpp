// The platform services of the running program (see qtplatformservices.h).
#include "qtplatformservices.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "desktopopener.h"

namespace norvane {

// Shows message boxes and the open dialog with Qt's widgets and passes documents on to the
// desktop's program. A box's answer is a position in its list of buttons, not a Qt button code.
// For the open dialog, ConfigureOpenDialog fills in the request before the dialog runs, and
// SelectedFilterIndex reads the filter back afterwards. File paths cross as bytes in the system's
// file name encoding, the box's texts as UTF-8.
int TQtPlatformServices::ShowBox(QWidget* owner, const TBox& box) {
  const auto q = [](const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
  const QMessageBox::Icon icon = box.icon == TBoxIcon::Error     ? QMessageBox::Critical
                                 : box.icon == TBoxIcon::Warning ? QMessageBox::Warning
                                                                 : QMessageBox::Information;
  QMessageBox shown(icon, q(box.caption), q(box.text), QMessageBox::NoButton, owner);
  if (!box.detail.empty()) shown.setInformativeText(q(box.detail));
  std::vector<QPushButton*> pushed;
  // A box without labels gets Qt's OK button as its only entry, so pressing it answers 0.
  if (box.buttons.empty()) pushed.push_back(shown.addButton(QMessageBox::Ok));
  for (const std::string& label : box.buttons) pushed.push_back(shown.addButton(q(label), QMessageBox::ActionRole));
  // An index outside the list, such as -1 or 2 with two buttons, gives nullptr. The sign is tested
  // before the cast, which would turn -1 into a huge number.
  const auto at = [&pushed](int i) { return i >= 0 && std::size_t(i) < pushed.size() ? pushed[std::size_t(i)] : nullptr; };
  shown.setEscapeButton(at(box.escapeButton));
  shown.setDefaultButton(at(box.defaultButton));
  shown.exec();
  // With three labels, a click on the second answers 1; a clicked button that is not in the list
  // answers escapeButton.
  const auto clicked = std::find(pushed.begin(), pushed.end(), shown.clickedButton());
  return clicked == pushed.end() ? box.escapeButton : int(clicked - pushed.begin());
}

namespace {

QString Path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

void ConfigureOpenDialog(QFileDialog& dialog, const TOpenRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist may be chosen
  // The filter list shows the names alone ("ADIF files", "All files").
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setSizeGripEnabled(true);
  QStringList nameFilters;
  for (const auto& filter : request.filters) nameFilters << QString::fromStdString(DesktopFilterLine(filter));
  dialog.setNameFilters(nameFilters);
  // The request counts filters from 1: filterIndex 1 becomes 0, while 0 becomes -1 and selects
  // nothing.
  const int index = request.filterIndex - 1;
  if (index >= 0 && index < nameFilters.size()) dialog.selectNameFilter(nameFilters[index]);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
  const QString folder = Path(request.folder);
  // The folder is set before the name, so that a name without a path is offered in that folder.
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (!request.fileName.empty()) dialog.selectFile(Path(request.fileName));
}

int SelectedFilterIndex(const QFileDialog& dialog, const TOpenRequest& request) {
  // With the details hidden the dialog names the filter by its name alone.
  return DesktopFilterIndex(request.filters, dialog.selectedNameFilter().toStdString());
}

std::optional<TOpenChoice> TQtPlatformServices::RunOpenDialog(QWidget* owner, const TOpenRequest& request) {
  QFileDialog dialog(owner);
  ConfigureOpenDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  const int index = SelectedFilterIndex(dialog, request);
  // An index of 0 means the filter was not recognised, and the choice then keeps the request's
  // own.
  return TOpenChoice{.fileName = QFile::encodeName(files.first()).toStdString(),
                     .filterIndex = index > 0 ? index : request.filterIndex};
}

bool TQtPlatformServices::OpenDocument(const QString& absolutePath, TOpener opener) {
  return OpenWithDesktopProgram(absolutePath, OpenerType(absolutePath, opener), DesktopDefaultFor);
}

}  // namespace norvane
