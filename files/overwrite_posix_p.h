// POSIX systems only: the overwrite in place as other programs see it, and
// the room it needs (see replacefile.h): the write lease held over it, the
// open that waits for another run's read lease, the free space weighed.
#pragma once

#include <sys/stat.h>

#include <string>

#include "lease_posix_p.h"
#include "replacefile.h"

namespace norvane::posixfiles {

// The overwrite in place as other programs see it (Linux): the process
// holds a write lease on the file while it overwrites it
// (lease::TWriteLease), so that a program opening the file meanwhile (a
// logger adding a QSO) waits until the file is whole, then finds the new
// content.

int OpenForOverwrite(int folder, const std::string& name, int flags);
bool FileSystemSpace(int fd, testhooks::TFileSystemSpace& space);
bool LacksRoomForOverwrite(int fd, const struct stat& old, off_t size, bool reserved);

}  // namespace norvane::posixfiles
