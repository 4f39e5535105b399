// A file's state and extended attributes on POSIX systems (see
// filestate.h, filestate_posix.h).
#include "filestate_posix.h"

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>

namespace norvane {

// Turns what the system reports of a file into the shared types of filestate.h. StateOf asks by
// path and passes the result through StateFrom, which also takes a stat made on an open
// descriptor. Extended attributes are read apart from that, names first and then their values;
// outside Linux the list comes back empty with no error.
TFileState StateFrom(const struct stat& st) {
  TFileState s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.index = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  // Widened before multiplying, so the product is 64-bit: 5 s and 20 ns give 5000000020.
  s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

std::optional<TFileState> StateOf(const std::string& path) {
  int error = 0;
  return StateOf(path, error);
}

std::optional<TFileState> StateOf(const std::string& path, int& systemError) {
  struct stat st;
  systemError = 0;
  if (stat(path.c_str(), &st) != 0) {
    // ENOTDIR, a file standing where the path needs a folder, counts as no file too.
    if (errno != ENOENT && errno != ENOTDIR) systemError = errno;
    return std::nullopt;
  }
  return StateFrom(st);
}

std::vector<std::pair<std::string, std::string>> ExtendedAttributesOf(int fd, const std::string& path,
                                                                        int* error) {
  std::vector<std::pair<std::string, std::string>> attributes;
  if (error) *error = 0;
  const auto failed = [&](int e) {
    if (error && e != ENOTSUP && e != ENOSYS) *error = e;
  };
#ifdef __linux__
  std::string names(1024, '\0');
  // ERANGE means the buffer was too small: 1024 bytes, then 8192, then 65536, Linux's limit for a
  // list.
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t n = fd >= 0 ? flistxattr(fd, names.data(), names.size())
                              : listxattr(path.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) {
      failed(errno);
      return attributes;
    }
    names.resize(names.size() * 8);
  }
  // Names lie end to end, each closed by a NUL: for "user.a" and "user.bc", `at` goes 0, 7, 15.
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    std::string value(256, '\0');
    for (int tries = 0; tries < 4; ++tries) {
      const ssize_t n = fd >= 0 ? fgetxattr(fd, name.c_str(), value.data(), value.size())
                                : getxattr(path.c_str(), name.c_str(), value.data(), value.size());
      if (n >= 0) {
        value.resize(static_cast<std::size_t>(n));
        attributes.emplace_back(name, value);
        break;
      }
      if (errno != ERANGE) {
        // The walk goes on after a failure, so the result may be partial when `error` is set.
        if (errno != ENODATA) failed(errno);  // (one taken away meanwhile is no loss)
        break;
      }
      value.resize(value.size() * 16);
    }
  }
#else
  (void)fd;
  (void)path;
#endif
  return attributes;
}

}  // namespace norvane
