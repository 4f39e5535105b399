// Program start of the window (see program.h).
#include "program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <csignal>
#include <memory>

#include "closeonsignal.h"
#include "qtplatformservices.h"
#include "ufmNorvane.h"

namespace norvane {

int RunNorvane(int& argc, char** argv, const TStartHooks& hooks) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Norvane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Norvane"));
  // The desktop entry, for the task bar's icon and name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
  // The installed icon of the desktop's theme, else the program's own.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("norvane"),
                                               QIcon(QStringLiteral(":/norvane/norvane.png"))));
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
  int code;
  {
    const TCloseOnSignal closeOnSignal([] {
      fmNorvane->close();
      // Also out of a box the window may be showing.
      QCoreApplication::exit(0);
    });
    code = QApplication::exec();
  }
  delete fmNorvane;
  fmNorvane = nullptr;
  return code;
}

}  // namespace norvane
