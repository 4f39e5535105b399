// The overwrite in place on POSIX systems (see overwrite_posix_p.h).
#include "overwrite_posix_p.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace norvane::posixfiles {



// Opens the file to be overwritten in place. A program holding a lease on
// it (another run still reading it) is told by the open and gives it back
// at once, as a rule: the open is tried again until then, as long as the
// kernel would make a blocking open wait, never blocking, so that whatever
// stands at the name meanwhile cannot hold the run up.
int OpenForOverwrite(int folder, const std::string& name, int flags) {
  const int fd = openat(folder, name.c_str(), flags | O_NONBLOCK);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
#if defined(__linux__) && defined(F_SETLEASE)
  const long breakTime = lease::BreakTime();
  for (long tries = 0; tries < (breakTime + 1) * 1000; ++tries) {
    const struct timespec step = {0, 1000000};  // a millisecond
    nanosleep(&step, nullptr);
    const int again = openat(folder, name.c_str(), flags | O_NONBLOCK);
    if (again >= 0 || errno != EWOULDBLOCK) return again;
  }
#endif
  errno = EWOULDBLOCK;
  return -1;
}

// The file system an overwrite in place writes to, as far as its space goes.
bool FileSystemSpace(int fd, testhooks::TFileSystemSpace& space) {
  struct statvfs vfs;
  if (fstatvfs(fd, &vfs) != 0) return false;
  // Root may take the blocks kept back for it.
  space.freeBytes = static_cast<std::uint64_t>(geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail) * vfs.f_frsize;
  space.copyOnWrite = false;
#ifdef __linux__
  struct statfs fs;
  if (fstatfs(fd, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case BTRFS_SUPER_MAGIC:
      case 0x2fc12fc1UL:  // ZFS
      case 0xca451a4eUL:  // bcachefs
      case NILFS_SUPER_MAGIC:
        space.copyOnWrite = true;
        break;
      default:
        break;
    }
  }
#endif
  if (testhooks::fileSystemSpace) testhooks::fileSystemSpace(space);
  return true;
}

// Whether the free space falls short of what an overwrite in place of
// `old` with `size` bytes may still take, once its new tail is in place
// (reserved, or written first): on a file system that copies on write,
// every byte written over (the new tail too, unless reserved); elsewhere,
// where nothing could be reserved (no fallocate), the holes of a sparse
// file. False when the system does not tell.
bool LacksRoomForOverwrite(int fd, const struct stat& old, off_t size, bool reserved) {
  testhooks::TFileSystemSpace space;
  if (!FileSystemSpace(fd, space)) return false;
  const auto newSize = static_cast<std::uint64_t>(size);
  const auto oldSize = static_cast<std::uint64_t>(old.st_size);
  std::uint64_t needed = 0;
  if (space.copyOnWrite) {
    needed = reserved ? std::min(newSize, oldSize) : newSize;
  } else if (!reserved) {
    const auto taken = static_cast<std::uint64_t>(old.st_blocks) * 512;
    if (oldSize > taken) needed = std::min(oldSize - taken, newSize);
  }
  return needed > space.freeBytes;
}


}  // namespace norvane::posixfiles
