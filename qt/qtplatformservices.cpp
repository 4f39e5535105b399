// The platform services of the running program (see qtplatformservices.h).
#include "qtplatformservices.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "desktopopener.h"

namespace norvane {

namespace {

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString& caption) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace

void TQtPlatformServices::ShowMessage(QWidget* owner, const QString& text,
                                      const QString& caption) {
  ShowBox(owner, QMessageBox::Information, text, caption);
}

void TQtPlatformServices::ShowError(QWidget* owner, const QString& text, const QString& caption) {
  ShowBox(owner, QMessageBox::Critical, text, caption);
}

void TQtPlatformServices::ShowFailure(QWidget* owner, const QString& text, const QString& detail,
                                      const QString& caption) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
  box.setInformativeText(detail);
  box.exec();
}

int TQtPlatformServices::AskQuestion(QWidget* owner, const QString& text, const QString& caption,
                                     const QStringList& buttons, int defaultButton, int escape) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, owner);
  std::vector<QPushButton*> pushed;
  for (const QString& label : buttons) pushed.push_back(box.addButton(label, QMessageBox::ActionRole));
  if (escape >= 0 && escape < qsizetype(pushed.size())) box.setEscapeButton(pushed[std::size_t(escape)]);
  if (defaultButton >= 0 && defaultButton < qsizetype(pushed.size()))
    box.setDefaultButton(pushed[std::size_t(defaultButton)]);
  box.exec();
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    if (box.clickedButton() == pushed[i]) return int(i);
  }
  return escape;
}

namespace {

QString Path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

QString QtNameFilter(const TDialogFilter& filter) {
  // "*.*" means every file to a user of this dialog; on this system it would
  // hide the names without a dot.
  const QString pattern = filter.pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(filter.pattern);
  return QString::fromStdString(filter.name) + QLatin1String(" (") + pattern + QLatin1Char(')');
}

void ConfigureOpenDialog(QFileDialog& dialog, const TOpenRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist may be chosen
  // The filter list shows the names alone ("ADIF files", "All files").
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setSizeGripEnabled(true);
  QStringList nameFilters;
  for (const auto& filter : request.filters) nameFilters << QtNameFilter(filter);
  dialog.setNameFilters(nameFilters);
  const int index = request.filterIndex - 1;
  if (index >= 0 && index < nameFilters.size()) dialog.selectNameFilter(nameFilters[index]);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
  const QString folder = Path(request.folder);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (!request.fileName.empty()) {
    // A name from another folder is offered by its name alone, so that the
    // dialog stays in the folder asked for.
    const QFileInfo name(Path(request.fileName));
    const bool elsewhere = !folder.isEmpty() && name.isAbsolute() && QDir(name.absolutePath()) != QDir(folder);
    dialog.selectFile(elsewhere ? name.fileName() : Path(request.fileName));
  }
}

int SelectedFilterIndex(const QFileDialog& dialog, const TOpenRequest& request) {
  // With the details hidden the dialog names the filter by its name alone.
  const QString selected = dialog.selectedNameFilter();
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    if (selected == QtNameFilter(request.filters[i]) || selected == QString::fromStdString(request.filters[i].name))
      return static_cast<int>(i) + 1;
  }
  return 0;
}

std::optional<TOpenChoice> TQtPlatformServices::RunOpenDialog(QWidget* owner, const TOpenRequest& request) {
  QFileDialog dialog(owner);
  ConfigureOpenDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  const int index = SelectedFilterIndex(dialog, request);
  return TOpenChoice{.fileName = QFile::encodeName(files.first()).toStdString(),
                     .filterIndex = index > 0 ? index : request.filterIndex};
}

bool TQtPlatformServices::OpenDocument(const QString& absolutePath, TOpener opener) {
  return OpenWithDesktopProgram(absolutePath, OpenerType(absolutePath, opener), DesktopDefaultFor);
}

}  // namespace norvane
