// One run per log on POSIX systems (see runlock.h): flock on the log's open
// file description, which the system lets go when the run ends however it
// ends.
#include "runlock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "errors.h"

namespace norvane {

TRunLock::~TRunLock() = default;  // the descriptors held go with their owners

void TRunLock::Hold(const std::string& path, const TInputFile& reader) {
  const int fd = static_cast<int>(reader.SystemFile());
  if (fd < 0) return;
  bool waited = false;
  for (int slept = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; slept += 20) {
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // a file system without such locks
    if (slept >= kWaitMilliseconds) throw AnotherRun(path);
    const struct timespec step = {0, 20'000'000};
    nanosleep(&step, nullptr);
    waited = true;
  }
  // The run waited for lets go once it is done: the log it put in place is
  // then another file than the one read here.
  struct stat now;
  if (waited && (stat(path.c_str(), &now) != 0 || static_cast<std::uint64_t>(now.st_ino) != reader.State().index ||
                 static_cast<std::uint64_t>(now.st_dev) != reader.State().device)) {
    throw AnotherRun(path);
  }
}

void TRunLock::HoldNewLog(const std::string& path, TFileReplacer& log) {
  if (!log.HoldNewFileAgainstOtherRuns()) throw AnotherRun(path);
}

}  // namespace norvane
