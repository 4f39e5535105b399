// The list of stray new files and its signal handler, on POSIX systems
// (see signals_posix.h).
#include "signals_posix.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <iterator>

namespace norvane::strays {

namespace {

// Filled and read without allocation, so that the signal handler may walk
// the slots.
constexpr int kSlots = 8;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char names[kSlots][PATH_MAX];
volatile sig_atomic_t used[kSlots];
struct sigaction previous[std::size(kSignals)];
bool installed[std::size(kSignals)];
int count = 0;

void RemoveAll(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (used[i]) unlink(names[i]);
  }
  // The signal then does what it did before: end the program, as a rule.
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    if (kSignals[k] == signal && installed[k]) sigaction(signal, &previous[k], nullptr);
  }
  raise(signal);
}

void Install() {
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    struct sigaction old;
    installed[k] = false;
    if (sigaction(kSignals[k], nullptr, &old) != 0) continue;
    // A signal ignored or handled by the program is left to it.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) {
      struct sigaction action {};
      action.sa_handler = RemoveAll;
      sigemptyset(&action.sa_mask);
      for (int other : kSignals) sigaddset(&action.sa_mask, other);
      previous[k] = old;
      installed[k] = sigaction(kSignals[k], &action, nullptr) == 0;
    }
  }
}

void Uninstall() {
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    if (installed[k]) sigaction(kSignals[k], &previous[k], nullptr);
    installed[k] = false;
  }
}

}  // namespace

int Add(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (used[i]) continue;
    std::memcpy(names[i], name.c_str(), name.size() + 1);
    used[i] = 1;
    if (count++ == 0) Install();
    return i;
  }
  return -1;
}

void Remove(int slot) {
  if (slot < 0 || !used[slot]) return;
  used[slot] = 0;
  if (--count == 0) Uninstall();
}

}  // namespace norvane::strays
