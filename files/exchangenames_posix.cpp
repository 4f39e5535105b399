// The exchange of two names on POSIX systems (exchangenames.h): one
// renameat2 on Linux, else a second name and two renames.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cerrno>

#include "errors.h"
#include "exchangenames.h"

namespace norvane {

namespace {

// The system's own exchange; -1 with errno where it has none.
int ExchangeAtOnce(const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameExchange = 1u << 1;  // RENAME_EXCHANGE
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange));
#else
  (void)a;
  (void)b;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

bool testhooks::exchangeInSteps = false;

void ExchangeNames(const std::string& a, const std::string& b) {
  if (!testhooks::exchangeInSteps && ExchangeAtOnce(a, b) == 0) return;
  if (!testhooks::exchangeInSteps && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, errno);
  }
  // A second name for the file at `a`, fresh beside it.
  std::string aside;
  for (int n = 0;; ++n) {
    aside = a + ".exchange" + (n == 0 ? std::string() : std::to_string(n));
    if (link(a.c_str(), aside.c_str()) == 0) break;
    if (errno != EEXIST || n == 99) throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, errno);
  }
  if (rename(b.c_str(), a.c_str()) != 0) {
    const int error = errno;
    unlink(aside.c_str());
    throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, error);
  }
  if (rename(aside.c_str(), b.c_str()) != 0) {
    const int error = errno;
    // Back as they were: the file now at `a` to `b`, the second name to `a`.
    if (rename(a.c_str(), b.c_str()) == 0 && rename(aside.c_str(), a.c_str()) == 0) {
      throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, error);
    }
    throw TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, error,
                     "the file that stood there is now at " + aside);
  }
}

}  // namespace norvane
