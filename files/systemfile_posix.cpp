// The write call of systemfile.h on POSIX systems.
#include <unistd.h>

#include <cerrno>

#include "systemfile.h"

namespace norvane {

std::size_t WriteSome(TSystemFile file, const char* data, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = write(static_cast<int>(file), data, size);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    error = n < 0 ? errno : EIO;
    return 0;
  }
}

}  // namespace norvane
