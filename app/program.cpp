#include "program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <csignal>
#include <memory>

#include "qtplatformservices.h"
#include "ufmNorvane.h"

namespace norvane {

int RunNorvane(int& argc, char** argv, const TStartHooks& hooks) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Norvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Norvane"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/norvane/norvane.png")));
#ifdef SIGXFSZ
  // Past a file-size limit a write fails and is reported, instead of the
  // signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  TQtPlatformServices qtServices;
  IPlatformServices& services = hooks.services ? *hooks.services : qtServices;

  // QApplication has taken its own options out of the arguments.
  fmNorvane = new TfmNorvane(services, QCoreApplication::arguments(),
                             hooks.settingsPath.isEmpty() ? DefaultSettingsPath() : hooks.settingsPath);
  fmNorvane->show();
  if (hooks.running) {
    QTimer::singleShot(0, fmNorvane, [&hooks] { hooks.running(*fmNorvane); });
  }
  const int code = QApplication::exec();
  delete fmNorvane;
  fmNorvane = nullptr;
  return code;
}

}  // namespace norvane
