// A name kept free on POSIX systems (see keepaside.h): renames within the
// folder held open, and on Linux a rename that refuses to replace; links
// are moved, never followed.
#include "keepaside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace norvane {

namespace {

// The name of the file `path` names within its folder.
std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames `from` to `to`, both in `folder`, only where nothing stands at `to`.
bool RenameNoReplace(int folder, const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A second name, then the first one taken away: link() fails where the
  // name is taken, and does not follow a symbolic link.
  if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  if (unlinkat(folder, from.c_str(), 0) != 0) {
    (void)unlinkat(folder, to.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

TKeptAside::TKeptAside(std::string path, TSystemFile folder) : path_(std::move(path)), folder_(folder) {
  const int at = static_cast<int>(folder_);
  const std::string name = NameOf(path_);
  struct stat st;
  if (at < 0 || name.empty() || fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::string aside = name + ".norvane-";
    for (int i = 0; i < 8; ++i) aside += kLetters[random() % (sizeof kLetters - 1)];
    if (RenameNoReplace(at, name, aside)) {
      aside_ = path_ + aside.substr(name.size());
      return;
    }
    if (errno != EEXIST) return;
  }
}

TKeptAside::~TKeptAside() { (void)PutBack(); }

bool TKeptAside::PutBack() {
  if (aside_.empty()) return true;
  const int at = static_cast<int>(folder_);
  if (renameat(at, NameOf(aside_).c_str(), at, NameOf(path_).c_str()) != 0) return false;
  aside_.clear();
  return true;
}

void TKeptAside::Drop() {
  if (aside_.empty()) return;
  (void)unlinkat(static_cast<int>(folder_), NameOf(aside_).c_str(), 0);
  aside_.clear();
}

}  // namespace norvane
