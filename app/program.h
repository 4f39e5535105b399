// Program start of the window, as main calls it and the tests start it:
// the application object, its title, the window and the event loop.
#pragma once

#include <QString>
#include <functional>

namespace norvane {

class IPlatformServices;
class TfmNorvane;

// What a caller may put in place of the program's own parts: the tests use
// it to start the program without blocking boxes and to look at the window
// from inside its event loop.
struct TStartHooks {
  IPlatformServices* services = nullptr;       // none: Qt's message boxes and dialog
  std::function<void(TfmNorvane&)> running;    // called once the event loop runs
  QString settingsPath;                        // empty: the one beside the executable
};

// Program start: the application object with its title, the window
// fmNorvane, the event loop until the window closes, and the window's
// destruction on the way out. Returns the event loop's exit code.
int RunNorvane(int& argc, char** argv, const TStartHooks& hooks = {});

}  // namespace norvane
