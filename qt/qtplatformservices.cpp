#include "qtplatformservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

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

QString QtNameFilter(const TFileFilter& filter) {
  // "*.*" means every file to a user of this dialog; on this system it would
  // hide the names without a dot.
  const QString pattern = filter.pattern == QLatin1String("*.*") ? QStringLiteral("*") : filter.pattern;
  return filter.name + QLatin1String(" (") + pattern + QLatin1Char(')');
}

void ConfigureOpenDialog(QFileDialog& dialog, const TOpenFileRequest& request) {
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
  dialog.setDefaultSuffix(request.defaultExt);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
}

int SelectedFilterIndex(const QFileDialog& dialog, const TOpenFileRequest& request) {
  // With the details hidden the dialog names the filter by its name alone.
  const QString selected = dialog.selectedNameFilter();
  for (std::size_t i = 0; i < request.filters.size(); ++i) {
    if (selected == QtNameFilter(request.filters[i]) || selected == request.filters[i].name)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

std::optional<TOpenFileResult> TQtPlatformServices::RunOpenDialog(
    QWidget* owner, const TOpenFileRequest& request) {
  QFileDialog dialog(owner);
  ConfigureOpenDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  const int index = SelectedFilterIndex(dialog, request);
  return TOpenFileResult{files.first(), index > 0 ? index : request.filterIndex};
}

void TQtPlatformServices::OpenDocument(const QString& absolutePath) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

}  // namespace norvane
