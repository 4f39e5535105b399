// One run per log on POSIX systems (see runlock.h): flock on the log's open
// file description, which the system lets go when the run ends however it
// ends.
#include "runlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <unistd.h>

#include <cerrno>

#include "errors.h"

namespace norvane {

// The descriptors a run holds go with their owners; HoldFile's own goes here.
TRunLock::~TRunLock() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// Holds the open file `fd`, read from `path` as `state`, against other
// runs. `overwriting` tells whether the run that holds the log has opened
// it for writing meanwhile (it broke this run's read lease: its overwrite
// in place has begun, and waits for every other open of the log to go).
// Returns false where the hold came at once but the name no longer holds
// the file as read: rewritten by a run in the moment before, or by another
// program.
template <typename TOverwriting>
bool HoldDescriptor(int fd, const std::string& path, const TFileState& state, TOverwriting overwriting) {
  bool waited = false;
  for (int slept = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; slept += 20) {
    if (errno != EWOULDBLOCK && errno != EINTR) return true;  // a file system without such locks
    // The run holding the log is overwriting it, and would give way to
    // this one's open: this one gives way at once.
    if (slept >= TRunLock::kWaitMilliseconds || overwriting()) throw AnotherRun(path);
    const struct timespec step = {0, 20'000'000};
    nanosleep(&step, nullptr);
    waited = true;
  }
  // The run waited for lets go once it is done: the log it put in place is
  // then another file than the one read here; one that overwrote the log
  // in place broke this run's lease.
  struct stat now;
  const bool asRead = !overwriting() && stat(path.c_str(), &now) == 0 &&
                      static_cast<std::uint64_t>(now.st_ino) == state.index &&
                      static_cast<std::uint64_t>(now.st_dev) == state.device;
  if (waited && !asRead) throw AnotherRun(path);
  return asRead;
}

}  // namespace

bool TRunLock::Hold(const std::string& path, const TInputFile& reader) {
  const int fd = static_cast<int>(reader.SystemFile());
  if (fd < 0) return true;
  return HoldDescriptor(fd, path, reader.State(), [&] { return reader.LeaseBroken() || reader.BreakUnderway(); });
}

void TRunLock::HoldFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int error = errno;
    if (fd >= 0) close(fd);
    throw CannotOpen(path, error);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  (void)HoldDescriptor(fd, path,
                 {.device = static_cast<std::uint64_t>(st.st_dev), .index = static_cast<std::uint64_t>(st.st_ino)},
                 [] { return false; });
}

void TRunLock::HoldNewLog(const std::string& path, TFileReplacer& log) {
  if (!log.HoldNewFileAgainstOtherRuns()) {
    // Held by another run's look at it, or a lock the system failed.
    if (errno == EWOULDBLOCK) throw AnotherRun(path);
    throw CannotCreate(path, errno);
  }
}

}  // namespace norvane
