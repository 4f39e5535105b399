// POSIX systems only: the one lease module of files/ (Linux leases,
// F_SETLEASE), for the log read under a read lease (inputfile_posix.cpp)
// and the log overwritten in place under a write lease
// (replacefile_posix.cpp). A process holds one lease at a time, told of by
// one SIGIO handler. Not for code above files/.
#pragma once

#include <signal.h>

namespace norvane::posixfiles::lease {

// What the lease is for, and what its signal does when a program opens the
// file against it.
enum class TKind {
  // Other writers shut out while the file is read: the lease is given back
  // at once in the signal (a writer never waits for this program), and the
  // file counts as changed (Broken).
  Read,
  // Other programs kept waiting while the file is overwritten: the lease is
  // held until given back; the signal notes when the first one began to
  // wait, so that an overwrite that took about as long as the kernel lets
  // it wait (/proc/sys/fs/lease-break-time) is known to have let it in
  // (Lost).
  Write,
};

// Takes a lease of `kind` on `file` (open for reading for Read, for
// writing for Write): 0, or the system's error (EAGAIN while another
// program has the file open in a way that conflicts, EBUSY while this
// process holds a lease already, EINVAL where the system has no leases).
int Take(int file, TKind kind);
// Gives the lease on `file` back, if it is the one held.
void Give(int file);
// Since the lease was taken, a program opened the file against it.
bool Broken();
// As Broken, and also while the signal telling of it is still held back
// (a Read lease then reads as what it is to become).
bool BreakUnderway(int file);
// A Write lease may have let a waiting program in (see TKind::Write).
bool Lost();
// How long the kernel lets a program wait for a lease, in seconds.
long BreakTime();

// A Write lease on one file, given back at the end of its owner's life.
class TWriteLease {
 public:
  TWriteLease() = default;
  ~TWriteLease() { Give(); }
  TWriteLease(const TWriteLease&) = delete;
  TWriteLease& operator=(const TWriteLease&) = delete;

  // As lease::Take with TKind::Write.
  int Take(int file) {
    const int error = lease::Take(file, TKind::Write);
    if (error == 0) held_ = file;
    return error;
  }
  bool Lost() const { return held_ >= 0 && lease::Lost(); }
  void Give() {
    if (held_ < 0) return;
    lease::Give(held_);
    held_ = -1;
  }

 private:
  int held_ = -1;
};

}  // namespace norvane::posixfiles::lease
