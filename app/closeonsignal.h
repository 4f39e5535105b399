// The window's orderly close on SIGTERM, SIGINT and SIGHUP: the signal is
// turned into an event of the window's loop, so the settings are saved as on
// any other close. Linux only; not a general signal layer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace norvane {

// Ends the program the orderly way when the system or the user asks it to
// end with a signal (SIGTERM at logout or from `kill`, SIGINT from the
// terminal, SIGHUP when the terminal goes): `close` runs on the event loop,
// as if the user had closed the window, so the settings are saved on the
// way out. The signal handler itself only writes a byte to a pipe.
//
// A signal ignored when it starts (as under nohup) stays ignored. One at a
// time; the default actions come back when it is destroyed. Does nothing
// where there are no such signals.
class TCloseOnSignal {
 public:
  explicit TCloseOnSignal(std::function<void()> close);
  ~TCloseOnSignal();
  TCloseOnSignal(const TCloseOnSignal&) = delete;
  TCloseOnSignal& operator=(const TCloseOnSignal&) = delete;

 private:
  void Drain();

  std::function<void()> close_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<int> caught_;
  int read_ = -1;
  int write_ = -1;
};

}  // namespace norvane
