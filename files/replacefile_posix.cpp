#include "replacefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <algorithm>
#include <cstdlib>
#include <memory>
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

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// The extended attributes of an open file, or of the file at `path` when
// `fd` is -1; the ones that cannot be read are left out.
std::vector<std::pair<std::string, std::string>> AttributesOf(int fd, const std::string& path) {
  std::vector<std::pair<std::string, std::string>> attributes;
#ifdef __linux__
  std::string names(1024, '\0');
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t n = fd >= 0 ? flistxattr(fd, names.data(), names.size())
                              : listxattr(path.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return attributes;
    names.resize(names.size() * 8);
  }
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
      if (errno != ERANGE) break;
      value.resize(value.size() * 16);
    }
  }
#else
  (void)fd;
  (void)path;
#endif
  return attributes;
}

// The system refuses new files in the folder: the file may still be
// written in place.
bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A folder whose entries can be added but never removed or replaced
// (chattr +a): a new file put there could not be taken away again.
bool FolderIsAppendOnly(const std::string& folder) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  close(fd);
  return appendOnly;
#else
  (void)folder;
  return false;
#endif
}

// The kernel's own file systems: their files are views of the kernel's
// state, which may block on a read (/proc/kmsg) or never end.
bool OnPseudoFileSystem(int fd) {
#ifdef __linux__
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570UL:  // configfs
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

// Named new files not yet in place, removed should SIGINT, SIGTERM or SIGHUP
// end the program first. Only these few slots, filled and read without
// allocation, so that the signal handler may walk them.
namespace strays {

constexpr int kSlots = 8;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
char names[kSlots][PATH_MAX];
volatile sig_atomic_t used[kSlots];
struct sigaction previous[std::size(kSignals)];
bool installed[std::size(kSignals)];
int count = 0;

void RemoveAll(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (used[i]) unlink(names[i]);
  }
  // The signal then does what it did before: end the program, as a rule.
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    if (kSignals[k] == signal && installed[k]) sigaction(signal, &previous[k], nullptr);
  }
  raise(signal);
}

void Install() {
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    struct sigaction old;
    installed[k] = false;
    if (sigaction(kSignals[k], nullptr, &old) != 0) continue;
    // A signal ignored or handled by the program is left to it.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) {
      struct sigaction action {};
      action.sa_handler = RemoveAll;
      sigemptyset(&action.sa_mask);
      for (int other : kSignals) sigaddset(&action.sa_mask, other);
      previous[k] = old;
      installed[k] = sigaction(kSignals[k], &action, nullptr) == 0;
    }
  }
}

void Uninstall() {
  for (std::size_t k = 0; k < std::size(kSignals); ++k) {
    if (installed[k]) sigaction(kSignals[k], &previous[k], nullptr);
    installed[k] = false;
  }
}

// Lists `name`; returns its slot, or -1 when it cannot be listed.
int Add(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (used[i]) continue;
    std::memcpy(names[i], name.c_str(), name.size() + 1);
    used[i] = 1;
    if (count++ == 0) Install();
    return i;
  }
  return -1;
}

void Remove(int slot) {
  if (slot < 0 || !used[slot]) return;
  used[slot] = 0;
  if (--count == 0) Uninstall();
}

}  // namespace strays

// A file descriptor, closed at the end of its owner's life.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  explicit operator bool() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? close(fd) : 0;
  }

 private:
  int fd_;
};

// Copies bytes [from, to) of one file to the same place in another.
bool CopyRange(int source, int target, off_t from, off_t to, int& error) {
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  while (from < to) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(kChunk)));
    const ssize_t got = pread(source, buffer.get(), want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : EIO;
      return false;
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t n = pwrite(target, buffer.get() + done, static_cast<std::size_t>(got) - done,
                               from + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    from += got;
    if (testhooks::whileWritingInPlace) testhooks::whileWritingInPlace();
  }
  return true;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder == '/' ? std::string(folder) : std::string("/tmp");
}

// The name under which a complete new content waits until the log it was
// written for is whole: one per file, found again by the next run.
std::string CompleteCopyName(const std::string& folder, const TFileState& file) {
  return folder + "/.norvane-complete-" + std::to_string(file.device) + "-" + std::to_string(file.inode);
}

// Holds the given signals back for as long as it lives.
class TSignalsHeld {
 public:
  explicit TSignalsHeld(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    active_ = sigprocmask(SIG_BLOCK, &set, &old_) == 0;
  }
  ~TSignalsHeld() {
    if (active_) sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  TSignalsHeld(const TSignalsHeld&) = delete;
  TSignalsHeld& operator=(const TSignalsHeld&) = delete;

 private:
  sigset_t old_;
  bool active_ = false;
};

#if defined(__linux__) && defined(F_SETLEASE)
// The one lease a process holds at a time, and its signal handler: the
// handler gives the lease back at once, so that a writer never waits for
// this program, and notes that the file is changing.
namespace lease {

volatile sig_atomic_t fd = -1;
volatile sig_atomic_t broken = 0;
struct sigaction previous;

void OnBreak(int, siginfo_t* info, void*) {
  const int saved = errno;
  const int held = fd;
  if (held >= 0 && (info == nullptr || info->si_fd == held)) {
    (void)fcntl(held, F_SETLEASE, F_UNLCK);
    broken = 1;
  }
  errno = saved;
}

// Takes a read lease on `file`; returns 0 or the system's error.
int Take(int file) {
  if (fd >= 0) return EBUSY;  // one at a time
  struct sigaction action {};
  action.sa_sigaction = OnBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGIO, &action, &previous) != 0) return errno;
  broken = 0;
  fd = file;
  // With the signal named, the handler learns which file it is about.
  if (fcntl(file, F_SETSIG, SIGIO) == 0 && fcntl(file, F_SETLEASE, F_RDLCK) == 0) return 0;
  const int error = errno;
  fd = -1;
  sigaction(SIGIO, &previous, nullptr);
  return error;
}

void Give(int file) {
  TSignalsHeld held({SIGIO});
  if (fd != file) return;
  (void)fcntl(file, F_SETLEASE, F_UNLCK);
  fd = -1;
  sigaction(SIGIO, &previous, nullptr);
}

}  // namespace lease
#endif

TFileState StateFrom(const struct stat& st) {
  TFileState s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modified = st.st_mtim;
  return s;
}

}  // namespace

void CheckNoInterruptedRewrite(const std::string& path, const TFileState& log) {
  for (const std::string& folder : {FolderOf(FollowLinks(path)), TemporaryFolder()}) {
    const std::string complete = CompleteCopyName(folder, log);
    struct stat st;
    if (lstat(complete.c_str(), &st) == 0) {
      throw CannotOpen(path, 0, "a rewrite was cut short; its complete new content is in " + complete +
                                    ": restore the log from it, then remove it");
    }
  }
}

std::optional<TFileState> StateOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return StateFrom(st);
}

// --- TInputFile ---

TInputFile::TInputFile(const std::string& path, bool shutOutWriters) : path_(path) {
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; it is
  // dropped again below, since only regular files get past the check.
  fd_ = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw CannotOpen(path_, errno);
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || OnPseudoFileSystem(fd_)) {
    close(fd_);
    fd_ = -1;
    throw CannotOpen(path_);
  }
  state_ = StateFrom(st);
  // Set-id bits are not handed on to a copy.
  access_ = TFileAccess{.mode = static_cast<mode_t>(st.st_mode & 0777),
                        .owner = st.st_uid,
                        .group = st.st_gid,
                        .attributes = AttributesOf(fd_, path_)};
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) (void)fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  if (shutOutWriters) TakeLease();
#ifdef POSIX_FADV_SEQUENTIAL
  (void)posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

TInputFile::~TInputFile() {
  ReleaseLease();
  if (fd_ >= 0) close(fd_);
}

void TInputFile::TakeLease() {
#if defined(__linux__) && defined(F_SETLEASE)
  const int error = lease::Take(fd_);
  if (error == 0) {
    leased_ = true;
  } else if (error == EAGAIN) {
    // Open for writing elsewhere: a logger still at work on it.
    close(fd_);
    fd_ = -1;
    throw CannotOpen(path_).Because("another program has it open for writing");
  }
  // Otherwise (not the owner, no leases on this file system) the file is
  // read without one.
#endif
}

void TInputFile::ReleaseLease() {
#if defined(__linux__) && defined(F_SETLEASE)
  if (leased_) lease::Give(fd_);
#endif
  leased_ = false;
}

bool TInputFile::LeaseBroken() const {
#if defined(__linux__) && defined(F_SETLEASE)
  return leased_ && lease::broken;
#else
  return false;
#endif
}

bool TInputFile::BreakUnderway() const {
#if defined(__linux__) && defined(F_SETLEASE)
  // While a break is under way the lease reads as what it is to become.
  return leased_ && (lease::broken || fcntl(fd_, F_GETLEASE) != F_RDLCK);
#else
  return false;
#endif
}

std::size_t TInputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw CannotOpen(path_, errno);
  }
}

// --- TFileReplacer ---

TFileReplacer::TFileReplacer(std::string path, TMode mode) : path_(std::move(path)), mode_(mode) {
  const bool atName = mode_ == TMode::NewFileAtName;
  target_ = atName ? path_ : FollowLinks(path_);
  struct stat st;
  const bool exists = (atName ? lstat(target_.c_str(), &st) : stat(target_.c_str(), &st)) == 0;
  if (exists && !S_ISREG(st.st_mode) && !(atName && S_ISLNK(st.st_mode))) {
    unusable_ = true;
    return;
  }
  const std::string folder = FolderOf(target_);
  tempFolder_ = folder;
  if (exists && st.st_nlink > 1 && mode_ == TMode::InPlaceWhenNeeded) {
    inPlace_ = true;  // a new file would take the content away from the other names
    StartCopy(!FolderIsAppendOnly(folder));
    return;
  }
  if (FolderIsAppendOnly(folder)) {
    NoRoomBeside(exists ? &st : nullptr, EPERM);
    return;
  }
#if defined(__linux__) && defined(O_TMPFILE)
  // A file without a name until it is complete: should the run be killed,
  // nothing is left behind. It gets a name in Commit.
  if (access("/proc/self/fd", X_OK) == 0) {
    tempFd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (tempFd_ >= 0) {
      StartBuffer();
      return;
    }
    const int error = errno;
    if (RefusesNewFiles(error)) {
      NoRoomBeside(exists ? &st : nullptr, error);
      return;
    }
    // A file system without such files gets a named one below; any other
    // failure (too many open files, no space, ...) would fail that too.
    if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
      unusable_ = true;
      unusableError_ = error;
      return;
    }
  }
#endif
  std::string temp = folder + "/.norvane-XXXXXX";
  tempFd_ = mkostemp(temp.data(), O_CLOEXEC);
  if (tempFd_ < 0) {
    const int error = errno;
    if (RefusesNewFiles(error)) {
      NoRoomBeside(exists ? &st : nullptr, error);
    } else {
      unusable_ = true;
      unusableError_ = error;
    }
    return;
  }
  SetTempPath(temp);
  StartBuffer();
}

TFileReplacer::~TFileReplacer() { Discard(); }

void TFileReplacer::NoRoomBeside(const struct stat* existing, int error) {
  // The folder takes no new file; the file itself may still be writable.
  if (existing && mode_ == TMode::InPlaceWhenNeeded) {
    inPlace_ = true;
    StartCopy(false);
  } else if (existing && mode_ == TMode::NewFileAtName && S_ISREG(existing->st_mode) &&
             existing->st_nlink == 1) {
    inPlace_ = true;  // only the file of that very name: nothing is written through
    StartCopy(false);
  } else {
    unusable_ = true;
    unusableError_ = error;
  }
}

void TFileReplacer::StartCopy(bool beside) {
  // The new content first goes, complete, into a copy: beside the file when
  // its folder takes new files, else in the temporary folder.
  int error = 0;
  for (const std::string& folder : {beside ? FolderOf(target_) : std::string(), TemporaryFolder()}) {
    if (folder.empty()) continue;
#if defined(__linux__) && defined(O_TMPFILE)
    if (access("/proc/self/fd", X_OK) == 0) {
      tempFd_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (tempFd_ >= 0) {
        tempFolder_ = folder;
        StartBuffer();
        return;
      }
    }
#endif
    std::string temp = folder + "/.norvane-XXXXXX";
    tempFd_ = mkostemp(temp.data(), O_CLOEXEC);
    if (tempFd_ >= 0) {
      tempFolder_ = folder;
      SetTempPath(temp);
      StartBuffer();
      return;
    }
    error = errno;
  }
  unusable_ = true;
  unusableError_ = error;
}

void TFileReplacer::SetTempPath(std::string path) {
  tempPath_ = std::move(path);
  straySlot_ = strays::Add(tempPath_);
}

void TFileReplacer::ClearTempPath() {
  strays::Remove(straySlot_);
  straySlot_ = -1;
  tempPath_.clear();
}

bool TFileReplacer::NameTheTempFile() {
  if (!tempPath_.empty()) return true;
  const std::string source = "/proc/self/fd/" + std::to_string(tempFd_);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = tempFolder_ + "/.norvane-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      SetTempPath(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Asked without opening the file: an open for writing would break the
// lease under which the log is read.
bool TFileReplacer::MayReplace(const struct stat& st) const {
  // A link at the name of a backup is replaced, not followed.
  if (mode_ == TMode::NewFileAtName && S_ISLNK(st.st_mode)) return true;
  const int flags = AT_EACCESS | (mode_ == TMode::NewFileAtName ? AT_SYMLINK_NOFOLLOW : 0);
  return S_ISREG(st.st_mode) && faccessat(AT_FDCWD, target_.c_str(), W_OK, flags) == 0;
}

bool TFileReplacer::StatTarget(struct stat& st) const {
  return (mode_ == TMode::NewFileAtName ? lstat(target_.c_str(), &st) : stat(target_.c_str(), &st)) == 0;
}

void TFileReplacer::CheckWritable() const {
  if (unusable_) throw CannotCreate(path_, unusableError_);
  struct stat st;
  if (StatTarget(st) && !MayReplace(st)) throw CannotCreate(path_, EACCES);
}

void TFileReplacer::StartBuffer() {
  buffer_.resize(kFlushSize);
  next_ = buffer_.data();
  room_ = kFlushSize;
}

void TFileReplacer::WriteMore(std::string_view bytes) {
  if (writeError_ || unusable_ || done_ || next_ == nullptr) return;
  Flush();
  if (bytes.size() >= kFlushSize) {
    Send(bytes);  // a long piece goes straight to the file
  } else {
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
  }
  room_ = writeError_ ? 0 : kFlushSize - static_cast<std::size_t>(next_ - buffer_.data());
}

void TFileReplacer::Flush() {
  if (next_ == nullptr) return;
  Send(std::string_view(buffer_.data(), static_cast<std::size_t>(next_ - buffer_.data())));
  next_ = buffer_.data();
  room_ = writeError_ ? 0 : kFlushSize;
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
    throw CannotCreate(path_, unusableError_);
  }
  if (inPlace_) {
    CommitInPlace();
  } else {
    CommitByRename();
  }
}

void TFileReplacer::GiveAccess(int fd, const struct stat* old) const {
  if (access_ || (old && S_ISREG(old->st_mode))) {
    const uid_t owner = access_ ? access_->owner : old->st_uid;
    const gid_t group = access_ ? access_->group : old->st_gid;
    const mode_t mode = access_ ? access_->mode : old->st_mode & 07777;
    // The owner first: changing it may clear the set-id bits set below.
    if (fchown(fd, owner, group) != 0) (void)fchown(fd, static_cast<uid_t>(-1), group);
    (void)fchmod(fd, mode);
#ifdef __linux__
    // After the bits: an ACL sets the group bits to its mask, which a
    // change of mode would set to the group's own entry.
    const auto attributes = access_ ? access_->attributes : AttributesOf(-1, target_);
    for (const auto& [name, value] : attributes) {
      (void)fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
    }
#endif
  } else {
    mode_t mask = umask(0);
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
  }
}

// The new content, whole and synced, or the new file gone and the failure thrown.
void TFileReplacer::FlushToDisk() {
  Flush();
  if (!writeError_ && fsync(tempFd_) != 0) writeError_ = errno;
  if (writeError_) {
    const int error = writeError_;
    Discard();
    throw StreamWriteError(path_, error);
  }
}

void TFileReplacer::CommitByRename() {
  FlushToDisk();
  struct stat st;
  const bool exists = StatTarget(st);
  if (exists && !MayReplace(st)) {
    // A rename would replace even a file the user may not write: ask first.
    Discard();
    throw CannotCreate(path_, EACCES);
  }
  GiveAccess(tempFd_, exists ? &st : nullptr);
  if (!NameTheTempFile()) {
    const int error = errno;
    Discard();
    throw CannotCreate(path_, error);
  }
  int fd = tempFd_;
  tempFd_ = -1;
  if (close(fd) != 0) {
    const int error = errno;
    Discard();
    throw StreamWriteError(path_, error);
  }
  PutInPlace();
  ClearTempPath();
  done_ = true;
  room_ = 0;
  SyncFolder(FolderOf(target_));
}

// The last steps: the check that the file is still the one read, and the
// rename. While a lease on the old file is held, a writer opening it waits;
// the names are swapped, so that a writer caught waiting for the old file
// meanwhile gets it back under its name.
void TFileReplacer::PutInPlace() {
  TSignalsHeld held({SIGIO});
  struct stat st;
  const bool exists = StatTarget(st);
  if ((expected_ && !(exists && StateFrom(st) == *expected_)) || (guard_ && guard_->LeaseBroken())) {
    Discard();
    throw FileChanged(path_);
  }
  if (testhooks::beforeRename) testhooks::beforeRename();
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (guard_ && guard_->HoldsLease() && exists) {
    if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
      if (guard_->BreakUnderway()) {
        (void)renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
        Discard();
        throw FileChanged(path_);
      }
      (void)unlink(tempPath_.c_str());  // now the old file
      return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      const int error = errno;
      Discard();
      throw CannotCreate(path_, error);
    }
  }
#endif
  if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw CannotCreate(path_, error);
  }
}

void (*testhooks::whileWritingInPlace)() = nullptr;
void (*testhooks::beforeRename)() = nullptr;

void TFileReplacer::CommitInPlace() {
  FlushToDisk();
  if (guard_) {
    if (guard_->LeaseBroken()) {
      Discard();
      throw FileChanged(path_);
    }
    guard_->ReleaseLease();  // opening the file for writing would break it
  }
  const int noFollow = mode_ == TMode::NewFileAtName ? O_NOFOLLOW : 0;
  TFd fd(open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | noFollow));
  if (!fd) {
    const int error = errno;
    Discard();
    throw CannotCreate(path_, error);
  }
  struct stat st;
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || (noFollow && st.st_nlink != 1)) {
    Discard();
    throw CannotCreate(path_);
  }
  if (expected_ && !(StateFrom(st) == *expected_)) {
    Discard();
    throw FileChanged(path_);
  }
  if (access_) GiveAccess(fd.Get(), &st);
  const off_t size = static_cast<off_t>(written_);
  // Nothing is overwritten until the whole new content is sure to fit: under
  // the process's file-size limit, and in space reserved on the disk, or
  // where the file system reserves none, in the log's own new tail.
  struct rlimit limit;
  int error = 0;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    error = EFBIG;
  }
  bool reserved = false;
#ifdef __linux__
  if (!error && size > 0) {
    if (fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, size) == 0) {
      reserved = true;
    } else if (errno != EOPNOTSUPP && errno != ENOSYS) {
      error = errno;
    }
  }
#endif
  if (!error && !reserved && size > st.st_size) {
    if (!CopyRange(tempFd_, fd.Get(), st.st_size, size, error) || fsync(fd.Get()) != 0) {
      if (!error) error = errno;
    }
  }
  if (error) {
    (void)ftruncate(fd.Get(), st.st_size);  // gives back the space taken past the end
    Discard();
    throw StreamWriteError(path_, error);
  }
  // From here until the log is whole the complete copy keeps a name that
  // the next run looks for.
  const std::string complete = CompleteCopyName(tempFolder_, StateFrom(st));
  if (!NameTheTempFile() || rename(tempPath_.c_str(), complete.c_str()) != 0) {
    error = errno;
    (void)ftruncate(fd.Get(), st.st_size);
    Discard();
    throw CannotCreate(path_, error);
  }
  ClearTempPath();
  SyncFolder(tempFolder_);
  {
    // A signal now would leave the log half-written.
    TSignalsHeld held({SIGINT, SIGTERM, SIGHUP, SIGPIPE});
    if (!CopyRange(tempFd_, fd.Get(), 0, size, error) || ftruncate(fd.Get(), size) != 0 ||
        fsync(fd.Get()) != 0 || fd.Close() != 0) {
      if (!error) error = errno;
      Discard();
      throw StreamWriteError(path_, error, "the log can be restored from its complete new content in " + complete);
    }
    unlink(complete.c_str());
    SyncFolder(tempFolder_);
  }
  Discard();
}

void TFileReplacer::Discard() {
  if (tempFd_ >= 0) {
    close(tempFd_);
    tempFd_ = -1;
  }
  if (!tempPath_.empty()) {
    unlink(tempPath_.c_str());
    ClearTempPath();
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  next_ = nullptr;
  room_ = 0;
  done_ = true;
}

}  // namespace norvane
