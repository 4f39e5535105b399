// POSIX systems only: the overwrite in place as other programs see it, and
// the room it needs (see replacefile.h): the write lease held over it, the
// open that waits for another run's read lease, the free space weighed.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <string>

#include <fcntl.h>

#include "replacefile.h"

namespace norvane::posixfiles {

// The overwrite in place as other programs see it (Linux): the process
// holds a write lease on the file while it overwrites it, so that a
// program opening the file meanwhile (a logger adding a QSO) waits until
// the file is whole, then finds the new content. The kernel lets a waiting
// program in after /proc/sys/fs/lease-break-time seconds whether the lease
// is given back or not; the signal that tells of the first one to wait
// notes the time, so that an overwrite that took longer than that, whatever
// its size, is known to have let it in.
namespace overwritelease {

#if defined(__linux__) && defined(F_SETLEASE)
extern volatile sig_atomic_t fd;
extern volatile sig_atomic_t waiting;
extern struct timespec since;  // when the first program began to wait; read once `waiting` is set
extern struct sigaction previous;
void OnBreak(int, siginfo_t* info, void*);
// How long the kernel lets a program wait for a lease, in seconds.
long BreakTime();
#endif

// The lease on one file, given back at the end of its owner's life.
class TLease {
 public:
  TLease() = default;
  ~TLease() { Give(); }
  TLease(const TLease&) = delete;
  TLease& operator=(const TLease&) = delete;

  // Takes the lease on `file`, open for writing; returns 0 or the system's
  // error: EAGAIN while another program has the file open.
  int Take(int file) {
#if defined(__linux__) && defined(F_SETLEASE)
    breakTime_ = BreakTime();
    struct sigaction action {};
    action.sa_sigaction = OnBreak;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    waiting = 0;
    fd = file;
    if (sigaction(SIGIO, &action, &previous) != 0) {
      fd = -1;
      return errno;
    }
    if (fcntl(file, F_SETSIG, SIGIO) == 0 && fcntl(file, F_SETLEASE, F_WRLCK) == 0) {
      held_ = file;
      return 0;
    }
    const int error = errno;
    fd = -1;
    sigaction(SIGIO, &previous, nullptr);
    return error;
#else
    (void)file;
    return EINVAL;
#endif
  }

  // A program that began to wait for the file may have been let in: it has
  // waited about as long as the kernel lets it (a second is left for the
  // kernel's clock and the signal's way).
  bool Lost() const {
#if defined(__linux__) && defined(F_SETLEASE)
    if (held_ < 0 || !waiting) return false;
    std::atomic_signal_fence(std::memory_order_acquire);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double waited = static_cast<double>(now.tv_sec - since.tv_sec) + (now.tv_nsec - since.tv_nsec) / 1e9;
    return waited + 1.0 >= static_cast<double>(breakTime_);
#else
    return false;
#endif
  }

  void Give() {
#if defined(__linux__) && defined(F_SETLEASE)
    if (held_ < 0) return;
    (void)fcntl(held_, F_SETLEASE, F_UNLCK);
    held_ = -1;
    fd = -1;
    sigaction(SIGIO, &previous, nullptr);
#endif
  }

 private:
  int held_ = -1;
  long breakTime_ = 0;
};

}  // namespace overwritelease

int OpenForOverwrite(int folder, const std::string& name, int flags);
bool FileSystemSpace(int fd, testhooks::TFileSystemSpace& space);
bool LacksRoomForOverwrite(int fd, const struct stat& old, off_t size, bool reserved);

}  // namespace norvane::posixfiles
