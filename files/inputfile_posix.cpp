// The input file on POSIX systems, and on Linux its read lease (see
// inputfile.h).
#include "inputfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>

#include "errors.h"
#include "filestate_posix.h"
#include "lease_posix_p.h"
#include "runlock.h"

namespace norvane {

namespace {

// The kernel's own file systems: their files are views of the kernel's
// state, which may block on a read (/proc/kmsg) or never end.
bool OnPseudoFileSystem(int fd) {
#ifdef __linux__
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570UL:  // configfs
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}


// What the log's copies are given of the file `st` describes. Set-id bits
// are not handed on to a copy.
TFileAccess AccessFrom(const struct stat& st, std::vector<std::pair<std::string, std::string>> attributes) {
  return TFileAccess{.mode = static_cast<std::uint32_t>(st.st_mode & 0777),
                     .owner = st.st_uid,
                     .group = st.st_gid,
                     .extendedAttributes = std::move(attributes)};
}

}  // namespace

TInputFile::TInputFile(const std::string& path, bool shutOutWriters) : path_(path) {
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; it is
  // dropped again below, since only regular files get past the check.
  const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == EWOULDBLOCK) {
    // A lease that shuts out readers: held by a run overwriting the log in
    // place, until the log is whole.
    throw AnotherRun(path_);
  }
  if (fd < 0) throw CannotOpen(path_, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    throw CannotOpen(path_, error);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    throw CannotOpen(path_).Because("it is a folder");
  }
  if (!S_ISREG(st.st_mode) || OnPseudoFileSystem(fd)) {
    close(fd);
    throw CannotOpen(path_).Because(S_ISFIFO(st.st_mode)                          ? "it is a named pipe (FIFO)"
                                    : S_ISSOCK(st.st_mode)                        ? "it is a socket"
                                    : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device"
                                    : S_ISREG(st.st_mode) ? "it is one of the kernel's own files, not a log"
                                                          : "it is not a regular file");
  }
  // What the log's copies must carry: a log whose attributes cannot be read
  // is not rewritten, so that no copy of it is open to more than it is.
  int attributesError = 0;
  auto attributes = ExtendedAttributesOf(fd, path_, &attributesError);
  if (attributesError) {
    close(fd);
    throw CannotOpen(path_, attributesError);
  }
  file_ = fd;
  state_ = StateFrom(st);
  access_ = AccessFrom(st, std::move(attributes));
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#if defined(__linux__) && defined(F_SETLEASE)
  if (shutOutWriters) {
    const int error = posixfiles::lease::Take(fd, posixfiles::lease::TKind::Read);
    if (error == 0) {
      leased_ = true;
    } else if (error == EAGAIN) {
      // Open for writing elsewhere: another run overwriting it in place,
      // which holds the log against other runs (runlock.h) from a moment
      // after it opened it, or a logger still at work on it. The moment may
      // be long on a loaded machine: a bounded wait for that hold, or for
      // the writer to go (the lease can then be had, and the file is taken
      // as it now stands).
      bool anotherRun = false;
      for (int slept = 0; !anotherRun && !leased_ && slept < TRunLock::kWaitMilliseconds; slept += 10) {
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
          (void)flock(fd, LOCK_UN);  // held by no run yet: let one take it
        } else {
          anotherRun = errno == EWOULDBLOCK;
          continue;
        }
        if (posixfiles::lease::Take(fd, posixfiles::lease::TKind::Read) == 0) {
          struct stat now;
          int nowError = 0;
          auto nowAttributes = ExtendedAttributesOf(fd, path_, &nowError);
          if (fstat(fd, &now) == 0 && nowError == 0) {
            leased_ = true;
            state_ = StateFrom(now);
            access_ = AccessFrom(now, std::move(nowAttributes));
            break;
          }
          posixfiles::lease::Give(fd);
        }
        const struct timespec step = {0, 10'000'000};
        nanosleep(&step, nullptr);
      }
      if (!leased_) {
        close(fd);
        file_ = kNoFile;
        if (anotherRun) throw AnotherRun(path_);
        throw CannotOpen(path_).Because("another program has it open for writing");
      }
    }
    // Otherwise (not the owner, no leases on this file system) the file is
    // read without one.
  }
#else
  (void)shutOutWriters;
#endif
#ifdef POSIX_FADV_SEQUENTIAL
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

TInputFile::~TInputFile() { ReleaseLease(); }

void TInputFile::ReleaseLease() {
#if defined(__linux__) && defined(F_SETLEASE)
  if (leased_) posixfiles::lease::Give(static_cast<int>(file_));
#endif
  leased_ = false;
  // The reading is over; an open for reading would keep the rewrite in
  // place from taking a lease of its own.
  if (file_ != kNoFile) close(static_cast<int>(file_));
  file_ = kNoFile;
}

bool TInputFile::LeaseBroken() const {
#if defined(__linux__) && defined(F_SETLEASE)
  return leased_ && posixfiles::lease::Broken();
#else
  return false;
#endif
}

bool TInputFile::BreakUnderway() const {
#if defined(__linux__) && defined(F_SETLEASE)
  // While a break is under way the lease reads as what it is to become.
  return leased_ && posixfiles::lease::BreakUnderway(static_cast<int>(file_));
#else
  return false;
#endif
}

std::size_t TInputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = read(static_cast<int>(file_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw CannotOpen(path_, errno);
  }
}

}  // namespace norvane
