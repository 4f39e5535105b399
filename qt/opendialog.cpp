// The window's open-file dialog (see opendialog.h): its filter text read
// into entries, and a run of the dialog through the platform services.
#include "opendialog.h"

#include <QStringList>

namespace norvane {

std::vector<TFileFilter> TOpenDialog::Filters() const {
  std::vector<TFileFilter> filters;
  const QStringList parts = Filter.split(QLatin1Char('|'));
  // Takes the parts in pairs, dropping an unpaired last one: "Logs|*.adi|All" gives one filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

TOpenFileRequest TOpenDialog::Request() const {
  return TOpenFileRequest{Filters(), FilterIndex, DefaultExt, FileName, InitialDir};
}

bool TOpenDialog::Execute(IPlatformServices& services, QWidget* owner) {
  const auto result = services.RunOpenDialog(owner, Request());
  // Without a result, FileName and FilterIndex keep their values.
  if (!result) return false;
  FileName = result->fileName;
  FilterIndex = result->filterIndex;
  return true;
}

}  // namespace norvane
