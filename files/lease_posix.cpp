// The one lease module on POSIX systems (see lease_posix_p.h): on Linux
// F_SETLEASE and its SIGIO handler; elsewhere no lease is had.
#include "lease_posix_p.h"

#include <fcntl.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "replacefile.h"
#include "signals_posix.h"

namespace norvane::posixfiles::lease {

#if defined(__linux__) && defined(F_SETLEASE)

namespace {

volatile sig_atomic_t fd = -1;      // the file the lease is on, -1 for none
volatile sig_atomic_t write = 0;    // a Write lease, else a Read one
volatile sig_atomic_t broken = 0;   // a program opened the file against it
struct timespec since;              // when, for a Write lease; read once `broken` is set
struct sigaction previous;
long breakTime = 0;                 // BreakTime when a Write lease was taken

void OnBreak(int, siginfo_t* info, void*) {
  const int saved = errno;
  const int held = fd;
  if (held >= 0 && (info == nullptr || info->si_fd == held) && !broken) {
    if (write) {
      clock_gettime(CLOCK_MONOTONIC, &since);
      std::atomic_signal_fence(std::memory_order_release);
    } else {
      (void)fcntl(held, F_SETLEASE, F_UNLCK);
    }
    broken = 1;
  }
  errno = saved;
}

}  // namespace

int Take(int file, TKind kind) {
  if (fd >= 0) return EBUSY;  // one at a time
  if (kind == TKind::Write) breakTime = BreakTime();
  struct sigaction action {};
  action.sa_sigaction = OnBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGIO, &action, &previous) != 0) return errno;
  broken = 0;
  write = kind == TKind::Write;
  fd = file;
  // With the signal named, the handler learns which file it is about.
  if (fcntl(file, F_SETSIG, SIGIO) == 0 &&
      fcntl(file, F_SETLEASE, kind == TKind::Write ? F_WRLCK : F_RDLCK) == 0) {
    return 0;
  }
  const int error = errno;
  fd = -1;
  sigaction(SIGIO, &previous, nullptr);
  return error;
}

void Give(int file) {
  TSignalsHeld held({SIGIO});
  if (fd != file || file < 0) return;
  (void)fcntl(file, F_SETLEASE, F_UNLCK);
  fd = -1;
  sigaction(SIGIO, &previous, nullptr);
}

bool Broken() { return broken; }

bool BreakUnderway(int file) {
  return broken || (!write && fd == file && fcntl(file, F_GETLEASE) != F_RDLCK);
}

bool Lost() {
  if (fd < 0 || !write || !broken) return false;
  std::atomic_signal_fence(std::memory_order_acquire);
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // (A second is left for the kernel's clock and the signal's way.)
  const double waited = static_cast<double>(now.tv_sec - since.tv_sec) + (now.tv_nsec - since.tv_nsec) / 1e9;
  return waited + 1.0 >= static_cast<double>(breakTime);
}

long BreakTime() {
  std::ifstream file("/proc/sys/fs/lease-break-time");
  long seconds = 45;  // the kernel's default
  if (!(file >> seconds) || seconds < 0) seconds = 45;
  return testhooks::leaseBreakTime ? testhooks::leaseBreakTime(seconds) : seconds;
}

#else

int Take(int, TKind) { return EINVAL; }
void Give(int) {}
bool Broken() { return false; }
bool BreakUnderway(int) { return false; }
bool Lost() { return false; }
long BreakTime() { return 0; }

#endif

}  // namespace norvane::posixfiles::lease
