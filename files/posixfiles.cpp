// The small steps the POSIX file code shares (see posixfiles_p.h).
#include "posixfiles_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <pwd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>

#include "paths.h"
#include "replacefile.h"
#include "systemfile.h"

namespace norvane::posixfiles {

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

// Syncs a file or a folder: 0, or the system's reason.
int Sync(int fd) {
  const int result = testhooks::sync ? testhooks::sync(fd) : fsync(fd);
  if (result == 0) return 0;
  // A folder opened only as a place (O_PATH) cannot be synced; nothing was
  // written through that handle.
  return errno == EBADF ? 0 : errno;
}

// The name of the file `path` names within its folder.
std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the folder things are done in from then on, whatever becomes of its
// path: -1 with errno set when it cannot be opened.
int OpenFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

// The folder at `path` is still the one `fd` holds: a folder swapped for
// another (a link to one among them) is not.
bool FolderStillThere(const std::string& path, int fd) {
  struct stat now, held;
  if (stat(path.c_str(), &now) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) errno = 0;  // gone, or moved: another folder
    return false;
  }
  if (fstat(fd, &held) != 0) return false;
  errno = 0;
  return now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}


// A new file of a random name in the folder `folderFd`, not following a link
// planted there: its descriptor and name, or -1 with errno set.
int MakeTempAt(int folderFd, std::string& name, int flags) {
  int fd = -1;
  if (!MakeUniqueName(kNewFile, name, [&](const std::string& n) {
        fd = openat(folderFd, n.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd >= 0;
      })) {
    return -1;
  }
  return fd;
}

// Renames `from` to `to` in `folder` only where nothing stands at `to`.
bool RenameNoReplace(int folder, const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  if (unlinkat(folder, from.c_str(), 0) != 0) {
    const int error = errno;
    (void)unlinkat(folder, to.c_str(), 0);
    errno = error;
    return false;
  }
  return true;
}

// The system refuses new files in the folder: the file may still be
// written in place.
bool RefusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A folder whose entries can be added but never removed or replaced
// (chattr +a): a new file put there could not be taken away again.
bool FolderIsAppendOnly(int folderFd) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  const bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  close(fd);
  return appendOnly;
#else
  (void)folderFd;
  return false;
#endif
}


namespace {

// The one copy loop: bytes [from, to) of one file to the same place in
// another, through a page-aligned buffer (made only when there is
// something to copy). A source that ends early fails with `shortError`.
bool CopyBytes(int source, int target, off_t from, off_t to, int shortError, int& error, off_t* written,
               void (*eachPiece)()) {
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  TPageBuffer buffer;
  while (from < to) {
    if (!buffer.Data()) buffer.Reset(kChunk);
    const auto want = static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(kChunk)));
    const ssize_t got = pread(source, buffer.Data(), want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : shortError;
      return false;
    }
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t n = pwrite(target, buffer.Data() + done, static_cast<std::size_t>(got) - done,
                               from + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return false;
      }
      done += static_cast<std::size_t>(n);
      if (written) *written += n;
    }
    from += got;
    if (eachPiece) eachPiece();
  }
  return true;
}

}  // namespace

// Copies bytes [from, to) of one file to the same place in another.
bool CopyRange(int source, int target, off_t from, off_t to, int& error, off_t* written) {
  return CopyBytes(source, target, from, to, EIO, error, written, testhooks::whileWritingInPlace);
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder == '/' ? std::string(folder) : std::string("/tmp");
}

std::string AbsolutePath(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
  if (resolved) return std::string(resolved.get());
  const std::string followed = FollowLinks(path);
  if (followed.starts_with('/')) return followed;
  std::string here(PATH_MAX, '\0');
  return getcwd(here.data(), here.size()) ? std::string(here.c_str()) + "/" + followed : followed;
}

namespace {

constexpr const char* kCompleteCopy = ".norvane-complete-";
constexpr const char* kCopyRecord = "user.norvane.log";  // the extended attribute naming the copy's log

}  // namespace

namespace {

// The name a copy written for the file `file` at `absolutePath` takes in
// the private folder in the role `role`: the file's number (its inode) and
// a hash of its absolute path, both of which outlive a restart.
std::string NameAfter(const char* role, const std::string& absolutePath, const TFileState& file) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : absolutePath) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string name = role + std::to_string(file.index) + "-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xf];
  return name;
}

// The name earlier versions gave it: the device number and the inode.
std::string EarlierNameAfter(const char* role, const TFileState& file) {
  return role + std::to_string(file.device) + "-" + std::to_string(file.index);
}

}  // namespace

// The name under which a complete new content waits until the log it was
// written for is whole: one per file and path, found again by the next run
// (by its prefix under any of the file's names).
std::string CompleteCopyName(const std::string& absolutePath, const TFileState& file) {
  return NameAfter(kCompleteCopy, absolutePath, file);
}

std::string CompleteCopyPrefix(const TFileState& file) {
  return kCompleteCopy + std::to_string(file.index) + "-";
}

std::string EarlierCompleteCopyName(const TFileState& file) { return EarlierNameAfter(kCompleteCopy, file); }

int RecordCopyOf(int fd, const std::string& absolutePath) {
#ifdef __linux__
  if (fsetxattr(fd, kCopyRecord, absolutePath.data(), absolutePath.size(), 0) == 0) return 0;
  return errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
#else
  (void)fd;
  (void)absolutePath;
  return 0;
#endif
}

namespace {

// What the record of the copy `name` in `folder` says of the file at
// `absolutePath`, known as `file`: ThisLog where it names that path or the
// file standing at the path it names, NotThisLog where another file stands
// there, MaybeThisLog where nothing does, and `unrecorded` where there is
// no record.
TCopyOf Recorded(int folder, const std::string& name, const std::string& absolutePath, const TFileState& file,
                 TCopyOf unrecorded) {
  std::string recorded;
#ifdef __linux__
  if (const TFd copy(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)); copy) {
    recorded.resize(PATH_MAX);
    const ssize_t n = fgetxattr(copy.Get(), kCopyRecord, recorded.data(), recorded.size());
    recorded.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
#else
  (void)folder;
  (void)name;
#endif
  if (recorded.empty()) return unrecorded;
  if (recorded == absolutePath) return TCopyOf::ThisLog;
  // Written for the file under another of its names (a hard link), or for
  // a file that now stands elsewhere: the file at the recorded path tells.
  struct stat st;
  if (stat(recorded.c_str(), &st) != 0) return TCopyOf::MaybeThisLog;
  return static_cast<std::uint64_t>(st.st_dev) == file.device && static_cast<std::uint64_t>(st.st_ino) == file.index
             ? TCopyOf::ThisLog
             : TCopyOf::NotThisLog;
}

// Whether the file system of the file `name` in `folder` keeps extended
// attributes (the records of copies).
bool KeepsRecords(int folder, const std::string& name) {
#ifdef __linux__
  const TFd copy(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!copy) return true;  // unknown: the careful answer
  char byte;
  return fgetxattr(copy.Get(), kCopyRecord, &byte, 0) >= 0 || (errno != ENOTSUP && errno != EOPNOTSUPP);
#else
  (void)folder;
  (void)name;
  return false;
#endif
}

}  // namespace

TCopyOf CompleteCopyOf(int folder, const std::string& name, const std::string& absolutePath, const TFileState& log) {
  std::string sameFile = "-";  // (joined so, without GCC's false overlap warning)
  sameFile += std::to_string(log.index);
  const bool exact = name == CompleteCopyName(absolutePath, log) || name == EarlierCompleteCopyName(log);
  const bool earlierWay = name.starts_with(kCompleteCopy) && name.ends_with(sameFile) &&
                          name.find('-', std::string_view(kCompleteCopy).size()) == name.size() - sameFile.size();
  if (!exact && !earlierWay && !name.starts_with(CompleteCopyPrefix(log))) return TCopyOf::NotThisLog;
  return Recorded(folder, name, absolutePath, log, exact ? TCopyOf::ThisLog : TCopyOf::MaybeThisLog);
}

TCopyOf NewFileOf(int folder, const std::string& name, const std::string& absolutePath, const TFileState& log) {
  return Recorded(folder, name, absolutePath, log, TCopyOf::MaybeThisLog);
}

// The name under which the copy of a backup to be written over its name in
// place (its folder takes no new file) waits in the private folder: one per
// backup file and path, found again by the next run, after a restart too.
std::string StagedBackupName(const std::string& absolutePath, const TFileState& backup) {
  return NameAfter(kBackupWaiting, absolutePath, backup);
}

std::string EarlierStagedBackupName(const TFileState& backup) { return EarlierNameAfter(kBackupWaiting, backup); }

bool CopyForThisFile(int folder, const std::string& name, const std::string& absolutePath, const TFileState& file) {
  const std::string staged = StagedBackupName(absolutePath, file);
  const bool stagedName = name == staged || (name.starts_with(staged + "-") && name.size() == staged.size() + 9);
  const bool exact = stagedName || name == EarlierStagedBackupName(file) ||
                     name == CompleteCopyName(absolutePath, file) || name == EarlierCompleteCopyName(file);
  const TCopyOf unrecorded = stagedName && KeepsRecords(folder, name) ? TCopyOf::NotThisLog : TCopyOf::ThisLog;
  return exact && Recorded(folder, name, absolutePath, file, unrecorded) == TCopyOf::ThisLog;
}

// The private folder opened, made first when `make`: -1 with errno set when
// it is missing, or is not a folder of the user's that no one else may write
// to (then EPERM).
int OpenPrivateFolder(const std::string& folder, bool make) {
  if (make) {
    // Its parent too: a cache folder not there yet is the user's to make.
    // A folder made is synced into its parent, so that a complete copy
    // named in it is still found after a crash.
    for (const std::string& made : {FolderOf(folder), folder}) {
      if (mkdir(made.c_str(), 0700) != 0) continue;
      const int parent = open(FolderOf(made).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (parent >= 0) {
        (void)Sync(parent);
        close(parent);
      }
    }
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// Where the private folder may be, in turn: the user's cache folder, else
// (a user without a home, such as a system account) a folder of the user's
// own in the temporary folder.
std::vector<std::string> PrivateFolders() {
  std::vector<std::string> folders;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && *cache == '/') {
    folders.push_back(std::string(cache) + "/norvane");
  } else if (home && *home == '/') {
    folders.push_back(std::string(home) + "/.cache/norvane");
  } else if (const struct passwd* user = getpwuid(geteuid()); user && user->pw_dir && *user->pw_dir == '/') {
    folders.push_back(std::string(user->pw_dir) + "/.cache/norvane");
  }
  folders.push_back(TemporaryFolder() + "/norvane-" + std::to_string(geteuid()));
  return folders;
}

// The first private folder that is the user's own, made where it is not
// there yet when `make`: its handle and path, or -1 with errno set and
// `folder` the one that error is of.
int FindPrivateFolder(std::string& folder, bool make) {
  int error = ENOENT;
  for (const std::string& candidate : PrivateFolders()) {
    const int fd = OpenPrivateFolder(candidate, make);
    if (fd >= 0) {
      folder = candidate;
      return fd;
    }
    if (error == ENOENT) {
      error = errno;
      folder = candidate;
    }
  }
  errno = error;
  return -1;
}

// Copies the first `size` bytes of one file into another, by the system
// where it can (copy_file_range: a block clone on file systems that share
// blocks), else through a buffer. False with the reason in `error`; ENODATA
// when the source ended early.
bool CopyFile(int source, int target, off_t size, int& error) {
  off_t done = 0;
#ifdef __linux__
  while (done < size) {
    loff_t in = done;
    loff_t out = done;
    const ssize_t n = copy_file_range(source, &in, target, &out, static_cast<std::size_t>(size - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // not between these files (another file system, an old kernel): the buffer below
    done += n;
  }
#endif
  // What the system could not copy between the two: by the buffer.
  return CopyBytes(source, target, done, size, ENODATA, error, nullptr, nullptr);
}


}  // namespace norvane::posixfiles
