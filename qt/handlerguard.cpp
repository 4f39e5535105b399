// Runs a handler and shows what it raised in the error box (see handlerguard.h).
#include "handlerguard.h"

#include <QGuiApplication>
#include <exception>
#include <new>

#include "applytofile.h"
#include "platformservices.h"

namespace norvane {

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
  return message;
}

void RunGuarded(IPlatformServices& services, QWidget* owner, const std::function<void()>& handler) {
  QString failure;
  QString title = QGuiApplication::applicationDisplayName();
  if (title.isEmpty()) title = QString::fromLatin1(kApplicationTitle);
  try {
    handler();
    return;
  } catch (const TRunFailure& e) {
    // A failed run also says why and what now stands.
    services.ShowFailure(owner, ErrorBoxText(QString::fromUtf8(e.what())), QString::fromUtf8(e.Detail()), title);
    return;
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("Out of memory");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("Unknown failure");
  }
  services.ShowError(owner, ErrorBoxText(failure), title);
}

}  // namespace norvane
