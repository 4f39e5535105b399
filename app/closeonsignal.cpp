// The orderly close on a signal (see closeonsignal.h): a self-pipe read by
// the event loop.
#include "closeonsignal.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace norvane {

#ifdef Q_OS_UNIX

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t gWriteEnd = -1;

extern "C" void WriteSignalByte(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request to close.
  [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
  errno = saved;
}

}  // namespace

TCloseOnSignal::TCloseOnSignal(std::function<void()> close) : close_(std::move(close)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the signals keep their defaults
  read_ = ends[0];
  write_ = ends[1];
  gWriteEnd = write_;
  notifier_ = std::make_unique<QSocketNotifier>(read_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = WriteSignalByte;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    // A signal ignored from the start (nohup) stays ignored.
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
    caught_.push_back(signal);
  }
}

TCloseOnSignal::~TCloseOnSignal() {
  if (read_ < 0) return;
  notifier_.reset();
  for (const int signal : caught_) std::signal(signal, SIG_DFL);
  gWriteEnd = -1;
  ::close(read_);
  ::close(write_);
}

void TCloseOnSignal::Drain() {
  char bytes[64];
  while (::read(read_, bytes, sizeof bytes) > 0) {
  }
  close_();
}

#else

TCloseOnSignal::TCloseOnSignal(std::function<void()> close) : close_(std::move(close)) {}
TCloseOnSignal::~TCloseOnSignal() = default;
void TCloseOnSignal::Drain() {}

#endif

}  // namespace norvane
