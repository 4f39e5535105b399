// Program start of the window (see program.h).
#include "program.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "closeonsignal.h"
#include "qtplatformservices.h"
#include "startline.h"
#include "texts.h"
#include "ufmNorvane.h"
#include "versionrecord.h"
#include "versiontext.h"

namespace norvane {

namespace {

bool Unset(const char* name) {
  const char* value = std::getenv(name);
  return !value || !*value;
}

// Whether Qt would find no display to connect to and end the program:
// no platform chosen (QT_QPA_PLATFORM, -platform), so the desktop's, with
// neither an X display nor a Wayland one named.
bool NoDisplay(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments) {
    if (a == "-platform" || a == "--platform" || a.starts_with("-platform=")) return false;
  }
  return Unset("QT_QPA_PLATFORM") && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY");
}

// While the application object is made: what Qt says is held back, and a
// fatal message (a display named but not there, no platform plugin that
// can start) ends the program with one line of ours and status 1 instead
// of an abort. What was held back goes on to Qt's own handler once the
// object stands.
struct TStartMessages {
  static inline bool starting = false;
  static inline QtMessageHandler previous = nullptr;
  static inline std::vector<std::tuple<QtMsgType, std::string>> held;

  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!starting) {
      previous(type, context, text);
      return;
    }
    if (type != QtFatalMsg) {
      held.emplace_back(type, text.toStdString());
      return;
    }
    SetLanguage(SystemLanguage());
    const char* display = std::getenv("DISPLAY");
    std::cerr << TrFormat("norvane: не удалось открыть окно на дисплее %1; без окна журнал обрабатывает "
                          "norvane-cli.",
                          {display && *display ? display : "?"})
              << std::endl;
    std::_Exit(1);
  }
};

}  // namespace

int RunNorvane(int& argc, char** argv, const TStartHooks& hooks) {
  const std::vector<std::string> arguments(argv, argv + argc);
  switch (StartRequest(arguments)) {
    case TStartRequest::Help:
      SetLanguage(SystemLanguage());
      std::cout << WindowHelpText() << std::flush;
      return 0;
    case TStartRequest::Version:
      SetLanguage(SystemLanguage());
      try {
        std::cout << OwnVersionLineText() << std::endl;
        return 0;
      } catch (const TVersionReadError& e) {
        std::cerr << "norvane: " << Tr(e.what()) << std::endl;
        return 1;
      }
    case TStartRequest::Window:
      break;
  }
  if (NoDisplay(arguments)) {
    SetLanguage(SystemLanguage());
    std::cerr << Tr("norvane: нет дисплея, на котором показать окно (не заданы DISPLAY и WAYLAND_DISPLAY); "
                    "без окна журнал обрабатывает norvane-cli.")
              << std::endl;
    return 1;
  }
  TStartMessages::starting = true;
  TStartMessages::previous = qInstallMessageHandler(TStartMessages::Handle);
  QApplication app(argc, argv);
  TStartMessages::starting = false;
  qInstallMessageHandler(TStartMessages::previous);
  for (const auto& [type, text] : TStartMessages::held) {
    TStartMessages::previous(type, QMessageLogContext(), QString::fromStdString(text));
  }
  TStartMessages::held.clear();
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
