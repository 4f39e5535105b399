#include "handlerguard.h"

#include <QGuiApplication>
#include <exception>
#include <new>

#include "platformservices.h"

namespace norvane {

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

void RunGuarded(IPlatformServices& services, QWidget* owner, const std::function<void()>& handler) {
  QString failure;
  try {
    handler();
    return;
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("Out of memory");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("Unknown failure");
  }
  QString title = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) title = QString::fromLatin1(kApplicationTitle);
  services.ShowError(owner, ErrorBoxText(failure), title);
}

}  // namespace norvane
