// The Qt window's handler guard: runs a handler and shows what it raised in
// the error box (see handlerguard.h).
#include "handlerguard.h"

#include <QGuiApplication>

#include "applytofile.h"
#include "errorbox.h"
#include "platformservices.h"

namespace norvane {

QString ErrorBoxText(const QString& message) {
  return QString::fromStdString(ErrorBoxText(message.toStdString()));
}

void RunGuarded(IPlatformServices& services, QWidget* owner, const std::function<void()>& handler) {
  QString failure;
  QString title = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) title = QString::fromUtf8(kApplicationTitle.data(), qsizetype(kApplicationTitle.size()));
  try {
    handler();
    return;
  } catch (const TRunFailure& e) {
    // A failed run also says why and what now stands.
    services.ShowFailure(owner, ErrorBoxText(QString::fromUtf8(e.what())), QString::fromUtf8(e.Detail()), title);
    return;
  } catch (...) {
    failure = QString::fromStdString(CurrentFailureMessage());
  }
  services.ShowError(owner, ErrorBoxText(failure), title);
}

}  // namespace norvane
