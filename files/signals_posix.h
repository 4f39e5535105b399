// POSIX systems only: what a rewrite does about signals. New files not yet
// in place are removed should a signal end the program, and signals are
// held back over steps that must not be cut short. Not the read lease's
// signal (inputfile_posix.cpp).
#pragma once

#include <signal.h>

#include <initializer_list>
#include <string>

namespace norvane {

// Named new files not yet in place, removed should SIGINT, SIGTERM or SIGHUP
// end the program first. A signal the program ignores or handles itself is
// left to it. Only a few files at a time are listed.
namespace strays {
// Lists `name`; returns its slot, or -1 when it cannot be listed.
int Add(const std::string& name);
// Takes the file in `slot` off the list (-1: none).
void Remove(int slot);
// Whether `action` is the list's own handler, which removes the files.
bool IsOwnHandler(const struct sigaction& action);
}  // namespace strays

// Holds the given signals back for as long as it lives.
class TSignalsHeld {
 public:
  explicit TSignalsHeld(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    active_ = sigprocmask(SIG_BLOCK, &set, &old_) == 0;
  }
  ~TSignalsHeld() {
    if (active_) sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t old_;
  bool active_ = false;
};

// Holds back, for as long as it lives, every signal that would end the
// program by default and can be caught: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
// SIGIO, SIGPWR, SIGSTKFLT and the real-time signals. They are held back in
// this thread; one whose action is still the default (or the removal of
// stray files) is also caught in the program's other threads and noted.
// When it ends, the actions are put back, and a signal noted or waiting
// takes its course: as a rule, the program ends then. Faults (SIGSEGV and
// the like) are not held back: they come from the program itself. SIGIO is
// left alone where the program handles it (the lease held over an
// overwrite).
class TEndingSignalsHeld {
 public:
  TEndingSignalsHeld();
  ~TEndingSignalsHeld();
  TEndingSignalsHeld(const TEndingSignalsHeld&) = delete;
  TEndingSignalsHeld& operator=(const TEndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
  bool active_ = false;
};

}  // namespace norvane
