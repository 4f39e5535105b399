// The file replacer's access on POSIX systems (see replacefile.h): owner,
// group, mode and extended attributes given to a new file before its data
// is synced, never looser than the old file's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>

#include "filestate_posix.h"
#include "replacefile_posix_p.h"

namespace norvane {

// Gives the new file its access before its data is synced, so that it is
// never on disk open to more than the old file was: 0, or the system's
// reason, and then the new file must not take the name (fail closed). An
// owner or group the process may not give (a user rewriting another's log)
// stays the process's own, as for any file it makes.
int TFileReplacer::TPlatform::GiveAccess(int fd, const struct stat* old) const {
  const std::optional<TFileAccess>& access = r.access_;
  if (access || (old && S_ISREG(old->st_mode))) {
    const uid_t owner = access ? static_cast<uid_t>(access->owner) : old->st_uid;
    const gid_t group = access ? static_cast<gid_t>(access->group) : old->st_gid;
    const mode_t mode = access ? static_cast<mode_t>(access->mode) : old->st_mode & 07777;
    // The owner first: changing it may clear the set-id bits set below.
    if (fchown(fd, owner, group) != 0) {
      if (errno != EPERM) return errno;
      if (fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) return errno;
    }
    if (fchmod(fd, mode) != 0) {
      // A file of another owner written over in place keeps its own bits:
      // fine where they give no one more than the wanted ones.
      struct stat now;
      if (errno != EPERM || fstat(fd, &now) != 0 || (now.st_mode & 07777 & ~mode) != 0) return errno ? errno : EPERM;
    }
#ifdef __linux__
    // After the bits: an ACL sets the group bits to its mask, which a
    // change of mode would set to the group's own entry.
    int error = 0;
    const auto attributes = access ? access->extendedAttributes : ExtendedAttributesOf(-1, r.target_, &error);
    if (error) return error;
    for (const auto& [name, value] : attributes) {
      if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    }
#endif
  } else {
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) return errno;
  }
  return 0;
}


}  // namespace norvane
