#include "replacefile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

#include "errors.h"

namespace norvane {

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;
constexpr std::size_t kWritebackStep = std::size_t{8} << 20;

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links to the file they end at, which may not exist yet.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) return path;
    link.resize(static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
  }
  return path;
}

bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CanOpenForWriting(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

TFileState StateFrom(const struct stat& st) {
  TFileState s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modified = st.st_mtim;
  return s;
}

}  // namespace

std::optional<TFileState> StateOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return StateFrom(st);
}

// --- TInputFile ---

TInputFile::TInputFile(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; it is
  // dropped again below, since only regular files get past the check.
  fd_ = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw CannotOpen(path_);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    throw CannotOpen(path_);
  }
  state_ = StateFrom(st);
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) (void)fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

TInputFile::~TInputFile() {
  if (fd_ >= 0) close(fd_);
}

std::size_t TInputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw CannotOpen(path_);
  }
}

// --- TFileReplacer ---

TFileReplacer::TFileReplacer(std::string path, TMode mode) : path_(std::move(path)), mode_(mode) {
  target_ = FollowLinks(path_);
  struct stat st;
  bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    unusable_ = true;
    return;
  }
  if (exists && st.st_nlink > 1 && mode_ == TMode::InPlaceWhenNeeded) {
    inPlace_ = true;  // a new file would take the content away from the other names
    return;
  }
  const std::string folder = FolderOf(target_);
#if defined(__linux__) && defined(O_TMPFILE)
  // A file without a name until it is complete: should the run be killed,
  // nothing is left behind. It gets a name in Commit.
  if (access("/proc/self/fd", X_OK) == 0) {
    tempFd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (tempFd_ < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT)) {
      NoRoomBeside(exists);
      return;
    }
  }
  if (tempFd_ >= 0) {
    buffer_.reserve(kFlushSize);
    return;
  }
#endif
  std::string temp = folder + "/.norvane-XXXXXX";
  tempFd_ = mkostemp(temp.data(), O_CLOEXEC);
  if (tempFd_ < 0) {
    NoRoomBeside(exists);
    return;
  }
  tempPath_ = temp;
  buffer_.reserve(kFlushSize);
}

TFileReplacer::~TFileReplacer() { Discard(); }

void TFileReplacer::NoRoomBeside(bool exists) {
  // The folder takes no new file; the file itself may still be writable.
  if (exists && mode_ == TMode::InPlaceWhenNeeded) {
    inPlace_ = true;
  } else {
    unusable_ = true;
  }
}

bool TFileReplacer::NameTheTempFile() {
  if (!tempPath_.empty()) return true;
  const std::string source = "/proc/self/fd/" + std::to_string(tempFd_);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = FolderOf(target_) + "/.norvane-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      tempPath_ = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

void TFileReplacer::CheckWritable() const {
  if (unusable_) throw CannotCreate(path_);
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && !CanOpenForWriting(target_)) throw CannotCreate(path_);
}

void TFileReplacer::Write(std::string_view bytes) {
  if (writeError_ || unusable_ || done_) return;
  if (inPlace_ || buffer_.size() + bytes.size() < kFlushSize) {
    buffer_.append(bytes);
    return;
  }
  Flush();
  if (bytes.size() >= kFlushSize) {
    Send(bytes);  // a long piece goes straight to the file
  } else {
    buffer_.append(bytes);
  }
}

void TFileReplacer::Flush() {
  Send(buffer_);
  buffer_.clear();
}

void TFileReplacer::Send(std::string_view bytes) {
  if (writeError_ || bytes.empty()) return;
  if (!WriteAll(tempFd_, bytes.data(), bytes.size(), writeError_)) return;
  written_ += bytes.size();
#ifdef __linux__
  // Start writing back to the disk while the run goes on, so that the
  // closing sync has little left to wait for.
  if (written_ - synced_ >= kWritebackStep) {
    (void)sync_file_range(tempFd_, static_cast<off_t>(synced_), static_cast<off_t>(written_ - synced_),
                          SYNC_FILE_RANGE_WRITE);
    synced_ = written_;
  }
#endif
}

void TFileReplacer::Commit() {
  if (done_) return;
  if (unusable_) {
    Discard();
    throw CannotCreate(path_);
  }
  if (inPlace_) {
    CommitInPlace();
  } else {
    CommitByRename();
  }
}

void TFileReplacer::CommitByRename() {
  Flush();
  if (!writeError_ && fsync(tempFd_) != 0) writeError_ = errno;
  if (writeError_) {
    Discard();
    throw StreamWriteError();
  }
  struct stat st;
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (expected_ && !(exists && StateFrom(st) == *expected_)) {
    Discard();
    throw FileChanged(path_);
  }
  if (exists) {
    // A rename would replace even a file the user may not write: ask first.
    if (!S_ISREG(st.st_mode) || !CanOpenForWriting(target_)) {
      Discard();
      throw CannotCreate(path_);
    }
    // The owner first: changing it may clear the set-id bits set below.
    if (fchown(tempFd_, st.st_uid, st.st_gid) != 0) (void)fchown(tempFd_, static_cast<uid_t>(-1), st.st_gid);
    (void)fchmod(tempFd_, st.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(tempFd_, 0666 & ~mask);
  }
  if (!NameTheTempFile()) {
    Discard();
    throw CannotCreate(path_);
  }
  int fd = tempFd_;
  tempFd_ = -1;
  if (close(fd) != 0) {
    Discard();
    throw StreamWriteError();
  }
  if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Discard();
    throw CannotCreate(path_);
  }
  tempPath_.clear();
  done_ = true;
  SyncFolder(FolderOf(target_));
}

void TFileReplacer::CommitInPlace() {
  std::string content;
  content.swap(buffer_);
  done_ = true;
  int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw CannotCreate(path_);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw CannotCreate(path_);
  }
  if (expected_ && !(StateFrom(st) == *expected_)) {
    close(fd);
    throw FileChanged(path_);
  }
  const auto size = static_cast<off_t>(content.size());
  // Nothing is overwritten until the whole new content is sure to fit: under
  // the process's file-size limit, and in space reserved on the disk.
  struct rlimit limit;
  bool fits = !(getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                static_cast<rlim_t>(size) > limit.rlim_cur);
#ifdef __linux__
  if (fits && size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    fits = false;
  }
#endif
  if (!fits) {
    (void)ftruncate(fd, st.st_size);  // gives back any space reserved past the end
    close(fd);
    throw StreamWriteError();
  }
  int error = 0;
  bool ok = true;
  const char* data = content.data();
  std::size_t left = content.size();
  off_t offset = 0;
  while (ok && left > 0) {
    ssize_t n = pwrite(fd, data, left, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ok = false;
      break;
    }
    data += n;
    offset += n;
    left -= static_cast<std::size_t>(n);
  }
  ok = ok && ftruncate(fd, size) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  (void)error;
  if (!ok) throw StreamWriteError();
}

void TFileReplacer::Discard() {
  if (tempFd_ >= 0) {
    close(tempFd_);
    tempFd_ = -1;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    tempPath_.clear();
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  done_ = true;
}

}  // namespace norvane
