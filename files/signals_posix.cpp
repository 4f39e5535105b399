// The list of stray new files and its signal handler, and the holding back
// of the signals that end the program, on POSIX systems (see
// signals_posix.h).
#include "signals_posix.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

namespace norvane {

namespace strays {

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

bool IsOwnHandler(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == RemoveAll;
}

}  // namespace strays

namespace {

// The signals whose default action ends the program and that can be caught,
// faults left out.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                              SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
#endif
  return signals;
}

// What the holding back changed: the actions it replaced, and the signals
// that came meanwhile to another thread.
constexpr int kMaxSignal = 65;
struct sigaction replaced[kMaxSignal];
bool isReplaced[kMaxSignal];
volatile sig_atomic_t noted[kMaxSignal];

void Note(int signal) {
  if (signal > 0 && signal < kMaxSignal) noted[signal] = 1;
}

}  // namespace

TEndingSignalsHeld::TEndingSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : EndingSignals()) {
    if (s <= 0 || s >= kMaxSignal) continue;
    struct sigaction old;
    if (sigaction(s, nullptr, &old) != 0) continue;
    const bool byDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
    // The lease's signal is left to its handler, which must see it at once.
    if (s == SIGIO && !byDefault) continue;
    sigaddset(&set, s);
    noted[s] = 0;
    isReplaced[s] = false;
    if (byDefault || strays::IsOwnHandler(old)) {
      struct sigaction action {};
      action.sa_handler = Note;
      sigfillset(&action.sa_mask);
      replaced[s] = old;
      isReplaced[s] = sigaction(s, &action, nullptr) == 0;
    }
  }
  active_ = sigprocmask(SIG_BLOCK, &set, &old_) == 0;
}

TEndingSignalsHeld::~TEndingSignalsHeld() {
  // The actions back first, while the signals are still held in this
  // thread; then each one noted waits here too, and takes its course once
  // they are let through.
  for (int s = 1; s < kMaxSignal; ++s) {
    if (!isReplaced[s]) continue;
    sigaction(s, &replaced[s], nullptr);
    isReplaced[s] = false;
    if (noted[s]) raise(s);
    noted[s] = 0;
  }
  if (active_) sigprocmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace norvane
