// The Qt window's handler guard (see handlerguard.h).
#include "handlerguard.h"

#include <QGuiApplication>

#include "errorbox.h"
#include "platformservices.h"

namespace norvane {

QString ErrorBoxText(const QString& message) {
  return QString::fromStdString(ErrorBoxText(message.toStdString()));
}

void RunGuarded(IPlatformServices& services, QWidget* owner, const std::function<void()>& handler) {
  QString failure;
  try {
    handler();
    return;
  } catch (...) {
    failure = QString::fromStdString(CurrentFailureMessage());
  }
  QString title = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) title = QString::fromUtf8(kApplicationTitle.data(), qsizetype(kApplicationTitle.size()));
  services.ShowError(owner, ErrorBoxText(failure), title);
}

}  // namespace norvane
