// A name kept free on POSIX systems (see keepaside.h): renames, and on
// Linux a rename that refuses to replace; links are moved, never followed.
#include "keepaside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace norvane {

namespace {

// Renames `from` to `to` only where nothing stands at `to`.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A second name, then the first one taken away: link() fails where the
  // name is taken, and does not follow a symbolic link.
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    (void)unlink(to.c_str());
    return false;
  }
  return true;
}

}  // namespace

TKeptAside::TKeptAside(std::string path) : path_(std::move(path)) {
  struct stat st;
  if (lstat(path_.c_str(), &st) != 0) return;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = path_ + ".norvane-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (RenameNoReplace(path_, name)) {
      aside_ = std::move(name);
      return;
    }
    if (errno != EEXIST) return;
  }
}

TKeptAside::~TKeptAside() { (void)PutBack(); }

bool TKeptAside::PutBack() {
  if (aside_.empty()) return true;
  if (rename(aside_.c_str(), path_.c_str()) != 0) return false;
  aside_.clear();
  return true;
}

void TKeptAside::Drop() {
  if (aside_.empty()) return;
  (void)unlink(aside_.c_str());
  aside_.clear();
}

}  // namespace norvane
