// The exchange of two names on POSIX systems (exchangenames.h): one
// renameat2 on Linux, else a second name that says its role and two
// renames, each synced into the folder.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cerrno>

#include "errors.h"
#include "exchangenames.h"
#include "paths.h"
#include "posixfiles_p.h"

namespace norvane {

using namespace posixfiles;

namespace {

// The system's own exchange; -1 with errno where it has none.
int ExchangeAtOnce(int folder, const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameExchange = 1u << 1;  // RENAME_EXCHANGE
  return static_cast<int>(syscall(SYS_renameat2, folder, a.c_str(), folder, b.c_str(), kRenameExchange));
#else
  (void)folder;
  (void)a;
  (void)b;
  errno = ENOSYS;
  return -1;
#endif
}

TFileError CannotExchange(const std::string& a, int error, std::string detail = {}) {
  return TFileError(TFileErrorKind::Other, "Cannot exchange %s with its backup", a, error, std::move(detail));
}

}  // namespace

bool testhooks::exchangeInSteps = false;

void ExchangeNames(const std::string& a, const std::string& b) {
  // Both names in the folder as opened now, whatever becomes of its path.
  const TFd folder(OpenFolder(FolderOf(a)));
  if (!folder) throw CannotExchange(a, errno);
  const std::string nameA = NameOf(a);
  const std::string nameB = NameOf(b);
  if (!testhooks::exchangeInSteps && ExchangeAtOnce(folder.Get(), nameA, nameB) == 0) {
    if (const int error = Sync(folder.Get())) throw CannotExchange(a, error, "the names are exchanged, not yet on disk");
    return;
  }
  if (!testhooks::exchangeInSteps && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
    throw CannotExchange(a, errno);
  }
  // 1. The file at `a` gets a second name that says it waits to become the
  //    file at `b` (the backup waiting for its name): a run cut short here
  //    leaves the log with a second name, which the next run removes.
  std::string waiting;
  if (!MakeUniqueName(nameB + kBackupWaiting, waiting, [&](const std::string& name) {
        return linkat(folder.Get(), nameA.c_str(), folder.Get(), name.c_str(), 0) == 0;
      })) {
    throw CannotExchange(a, errno);
  }
  const std::string waitingPath = FolderOf(b) + "/" + waiting;
  if (const int error = Sync(folder.Get())) {
    (void)unlinkat(folder.Get(), waiting.c_str(), 0);
    (void)Sync(folder.Get());
    throw CannotExchange(a, error);
  }
  // 2. The file at `b` takes `a`: `b` is empty of a file, the file that
  //    stood at `a` waits under its second name; cut short here, the next
  //    run gives it `b` (FinishCutShortRun).
  if (renameat(folder.Get(), nameB.c_str(), folder.Get(), nameA.c_str()) != 0) {
    const int error = errno;
    (void)unlinkat(folder.Get(), waiting.c_str(), 0);
    (void)Sync(folder.Get());
    throw CannotExchange(a, error);
  }
  int error = Sync(folder.Get());
  // 3. The waiting name takes `b`.
  if (error == 0 && renameat(folder.Get(), waiting.c_str(), folder.Get(), nameB.c_str()) == 0) {
    if ((error = Sync(folder.Get())) != 0) throw CannotExchange(a, error, "the names are exchanged, not yet on disk");
    return;
  }
  if (error == 0) error = errno;
  // Back as they were, `a` never empty of a file: the file now at `a`
  // linked back to `b`, then the waiting name back over `a`. Where that
  // fails, the next run finishes the exchange from the waiting name.
  if (linkat(folder.Get(), nameA.c_str(), folder.Get(), nameB.c_str(), 0) == 0) {
    if (renameat(folder.Get(), waiting.c_str(), folder.Get(), nameA.c_str()) == 0) {
      (void)Sync(folder.Get());
      throw CannotExchange(a, error);
    }
    (void)unlinkat(folder.Get(), nameB.c_str(), 0);
    (void)Sync(folder.Get());
  }
  throw CannotExchange(a, error, "the file that stood there is now at " + waitingPath);
}

}  // namespace norvane
