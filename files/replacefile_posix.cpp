// The file replacer on POSIX systems (see replacefile.h): the new file
// beside the old one, the exchange, and the in-place rewrite through a
// complete copy. Not the buffered writing (replacefile.cpp), the new file's
// access (access_posix.cpp), the backup (backup_posix.cpp), the shared
// small steps (posixfiles.cpp), the overwrite's lease and room
// (overwrite_posix.cpp), what the next run does about a run cut short
// (cutshort_posix.cpp), nor the signals' part (signals_posix.cpp).
#include "replacefile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>

#include "errors.h"
#include "filestate_posix.h"
#include "overwrite_posix_p.h"
#include "paths.h"
#include "posixfiles_p.h"
#include "replacefile_p.h"
#include "replacefile_posix_p.h"
#include "runlock.h"
#include "signals_posix.h"
#include "systemfile.h"

namespace norvane {

using namespace posixfiles;

namespace {

constexpr std::size_t kWritebackStep = std::size_t{8} << 20;

}  // namespace


TFileReplacer::TFileReplacer(std::string path, TMode mode)
    : path_(std::move(path)), platform_(std::make_unique<TPlatform>(*this)), mode_(mode) {
  TPlatform& p = *platform_;
  const bool atName = mode_ == TMode::NewFileAtName;
  target_ = atName ? path_ : FollowLinks(path_);
  const std::string folder = FolderOf(target_);
  p.folder = folder;
  p.name = NameOf(target_);
  p.folderFd = OpenFolder(folder);
  if (p.folderFd < 0) {
    unusable_ = true;
    unusableError_ = errno;
    return;
  }
  p.tempFolderFd = p.folderFd;
  struct stat st;
  int statError = 0;
  const bool exists = p.StatTarget(st, &statError);
  if (statError) {
    // Whether there is a file to keep the access and links of is not
    // known: nothing is written.
    unusable_ = true;
    unusableError_ = statError;
    return;
  }
  if (exists && !S_ISREG(st.st_mode) && !(atName && S_ISLNK(st.st_mode))) {
    unusable_ = true;
    unusableReason_ = S_ISDIR(st.st_mode)    ? "it is a folder"
                      : S_ISFIFO(st.st_mode) ? "it is a named pipe (FIFO)"
                      : S_ISSOCK(st.st_mode) ? "it is a socket"
                      : S_ISLNK(st.st_mode)  ? "it is a symbolic link"
                                             : "it is a device";
    return;
  }
  p.tempFolder = folder;
  if (exists && st.st_nlink > 1 && mode_ == TMode::InPlaceWhenNeeded) {
    inPlace_ = true;  // a new file would take the content away from the other names
    p.StartCopy(!FolderIsAppendOnly(p.folderFd));
    return;
  }
  if (FolderIsAppendOnly(p.folderFd)) {
    p.NoRoomBeside(exists ? &st : nullptr, EPERM);
    return;
  }
#if defined(__linux__) && defined(O_TMPFILE)
  // A file without a name until it is complete: should the run be killed,
  // nothing is left behind. It gets a name in Commit.
  if (access("/proc/self/fd", X_OK) == 0) {
    p.tempFd = openat(p.folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (p.tempFd >= 0) {
      StartBuffer();
      return;
    }
    const int error = errno;
    if (RefusesNewFiles(error)) {
      p.NoRoomBeside(exists ? &st : nullptr, error);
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
  std::string temp;
  p.tempFd = MakeTempAt(p.folderFd, temp, O_WRONLY);
  if (p.tempFd < 0) {
    const int error = errno;
    if (RefusesNewFiles(error)) {
      p.NoRoomBeside(exists ? &st : nullptr, error);
    } else {
      unusable_ = true;
      unusableError_ = error;
    }
    return;
  }
  p.SetTempPath(temp);
  StartBuffer();
}

TSystemFile TFileReplacer::HeldFolder() const {
  return platform_->folderFd >= 0 ? platform_->folderFd : kNoFile;
}

TFileReplacer::~TFileReplacer() {
  Discard();
  TPlatform& p = *platform_;
  if (p.tempFolderFd >= 0 && p.tempFolderFd != p.folderFd) close(p.tempFolderFd);
  if (p.folderFd >= 0) close(p.folderFd);
  if (p.lockFd >= 0) close(p.lockFd);
  if (p.heldLogFd >= 0) close(p.heldLogFd);
}

void TFileReplacer::TPlatform::NoRoomBeside(const struct stat* existing, int error) {
  // The folder takes no new file; the file itself may still be writable.
  if (existing && r.mode_ == TMode::InPlaceWhenNeeded) {
    r.inPlace_ = true;
    StartCopy(false);
  } else if (existing && r.mode_ == TMode::NewFileAtName && S_ISREG(existing->st_mode) &&
             existing->st_nlink == 1) {
    r.inPlace_ = true;  // only the file of that very name: nothing is written through
    StartCopy(false);
  } else {
    r.unusable_ = true;
    r.unusableError_ = error;
  }
}

void TFileReplacer::TPlatform::StartCopy(bool) {
  // The new content first goes, complete, into a copy in the user's private
  // folder, where only the user can have put a file under its name.
  std::string folder;
  const int fd = FindPrivateFolder(folder, true);
  if (fd < 0) {
    // Said of the private folder, not of the log the system did not refuse.
    const int error = errno;
    r.unusable_ = true;
    r.unusableReason_ = "its new content cannot wait in the private folder " + folder + " (" +
                        (error == EPERM ? "not a folder of this user's that no one else may write to"
                                        : SystemReason(error)) +
                        ")";
    if (IsNoSpace(error)) r.unusableError_ = error;
    return;
  }
  tempFolderFd = fd;
  tempFolder = folder;
#if defined(__linux__) && defined(O_TMPFILE)
  if (access("/proc/self/fd", X_OK) == 0) {
    tempFd = openat(fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (tempFd >= 0) {
      r.StartBuffer();
      return;
    }
  }
#endif
  std::string temp;
  tempFd = MakeTempAt(fd, temp, O_RDWR);
  if (tempFd >= 0) {
    SetTempPath(temp);
    r.StartBuffer();
    return;
  }
  r.unusable_ = true;
  r.unusableError_ = errno;
}

// `name` is the new file's name in its folder; the whole path is kept for
// messages and for the removal on a signal.
void TFileReplacer::TPlatform::SetTempPath(std::string name) {
  tempName = std::move(name);
  r.tempPath_ = tempFolder + "/" + tempName;
  straySlot = strays::Add(r.tempPath_);
}

void TFileReplacer::TPlatform::ClearTempPath() {
  strays::Remove(straySlot);
  straySlot = -1;
  r.tempPath_.clear();
  tempName.clear();
}

bool TFileReplacer::TPlatform::NameTheTempFileAs(const std::string& exact) {
  if (!r.tempPath_.empty()) {
    if (!RenameNoReplace(tempFolderFd, tempName, exact)) return false;
    ClearTempPath();
  } else {
    const std::string source = "/proc/self/fd/" + std::to_string(tempFd);
    if (linkat(AT_FDCWD, source.c_str(), tempFolderFd, exact.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  }
  SetTempPath(exact);
  return true;
}

bool TFileReplacer::TPlatform::NameTheTempFile(const char* prefix) {
  std::string name;
  if (!r.tempPath_.empty() && prefix == nullptr) return true;
  if (prefix == nullptr) prefix = kNewFile;
  if (!r.tempPath_.empty()) {
    // Named already (a file system without unnamed files): renamed where
    // its role changes.
    if (tempName.rfind(prefix, 0) == 0) return true;
    const std::string was = tempName;
    if (!MakeUniqueName(prefix, name, [&](const std::string& n) { return RenameNoReplace(tempFolderFd, was, n); })) {
      return false;
    }
    ClearTempPath();
    SetTempPath(name);
    return true;
  }
  const std::string source = "/proc/self/fd/" + std::to_string(tempFd);
  if (!MakeUniqueName(prefix, name, [&](const std::string& n) {
        return linkat(AT_FDCWD, source.c_str(), tempFolderFd, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
      })) {
    return false;
  }
  SetTempPath(name);
  return true;
}

// Asked without opening the file: an open for writing would break the
// lease under which the log is read. Returns 0, or the system's reason
// (EPERM for an immutable file, EACCES for one the user may not write).
int TFileReplacer::TPlatform::MayReplace(const struct stat& st) const {
  // A link at the name of a backup is replaced, not followed.
  if (r.mode_ == TMode::NewFileAtName && S_ISLNK(st.st_mode)) return 0;
  if (!S_ISREG(st.st_mode)) return EACCES;
  const int flags = AT_EACCESS | (r.mode_ == TMode::NewFileAtName ? AT_SYMLINK_NOFOLLOW : 0);
  if (faccessat(folderFd, name.c_str(), W_OK, flags) == 0) return 0;
  // The system's own reason: a read-only file system reads as one.
  return errno == EPERM || errno == EROFS || errno == ETXTBSY ? errno : EACCES;
}

bool TFileReplacer::TPlatform::StatTarget(struct stat& st, int* error) const {
  if (error) *error = 0;
  if (fstatat(folderFd, name.c_str(), &st, r.mode_ == TMode::NewFileAtName ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
    return true;
  }
  if (error && errno != ENOENT) *error = errno;
  return false;
}

void TFileReplacer::CheckWritable() const {
  if (unusable_) throw Unusable();
  struct stat st;
  int statError = 0;
  if (!platform_->StatTarget(st, &statError)) {
    if (statError) throw CannotCreate(path_, statError);
    return;
  }
  if (const int error = platform_->MayReplace(st)) throw CannotCreate(path_, error);
}

void TFileReplacer::Send(std::string_view bytes) {
  if (writeError_ || bytes.empty()) return;
  TPlatform& p = *platform_;
  if (!WriteAll(p.tempFd, bytes.data(), bytes.size(), writeError_)) return;
  written_ += bytes.size();
#ifdef __linux__
  // Start writing back to the disk while the run goes on, so that the
  // closing sync has little left to wait for.
  if (written_ - p.synced >= kWritebackStep) {
    (void)sync_file_range(p.tempFd, static_cast<off_t>(p.synced), static_cast<off_t>(written_ - p.synced),
                          SYNC_FILE_RANGE_WRITE);
    p.synced = written_;
  }
#endif
}

void TFileReplacer::TSteps::BeforeCommit(TFileReplacer&) {}

// Whose file it is, and with what access, must be known, and a file the
// user may not write is not replaced by a rename, which would replace it
// all the same; the access goes on before the data is synced.
void TFileReplacer::TSteps::BeforeSync(TFileReplacer& r) {
  TPlatform& p = *r.platform_;
  struct stat st;
  int statError = 0;
  const bool exists = p.StatTarget(st, &statError);
  if (statError) {
    // Whose file it is, and with what access, is not known: the new one
    // would be looser.
    r.Discard();
    throw CannotCreate(r.path_, statError);
  }
  if (const int refused = exists ? p.MayReplace(st) : 0) {
    // A rename would replace even a file the user may not write: ask first.
    r.Discard();
    throw CannotCreate(r.path_, refused);
  }
  if (const int error = p.GiveAccess(p.tempFd, exists ? &st : nullptr)) {
    r.Discard();
    throw CannotCreate(r.path_, error, "its access could not be carried over");
  }
}

int TFileReplacer::TSteps::SyncNewFile(TFileReplacer& r) { return Sync(r.platform_->tempFd); }

void TFileReplacer::TSteps::CloseNewFile(TFileReplacer& r) {
  TPlatform& p = *r.platform_;
  if (!p.NameTheTempFile()) {
    const int error = errno;
    r.Discard();
    throw CannotCreate(r.path_, error);
  }
  int fd = p.tempFd;
  p.tempFd = -1;
  if (close(fd) != 0) {
    const int error = errno;
    r.Discard();
    throw StreamWriteError(r.path_, error);
  }
}

void TFileReplacer::TSteps::PutInPlace(TFileReplacer& r) {
  r.platform_->PutInPlace();
  r.platform_->ClearTempPath();
}

void TFileReplacer::TSteps::MakeNameDurable(TFileReplacer& r) {
  // The new name on disk too: until then a crash could bring the old file back.
  if (const int error = Sync(r.platform_->folderFd)) throw StreamWriteError(r.path_, error);
  if (!r.leftOver_.empty()) {
    throw StreamWriteError(r.path_, 0, "the log is in place, but its old file stays as " + r.leftOver_ +
                                           "; the next run removes it");
  }
}

// The last steps: the check that the file is still the one read, and the
// rename. While a lease on the old file is held, a writer opening it waits;
// the names are swapped, so that a writer caught waiting for the old file
// meanwhile gets it back under its name.
void TFileReplacer::TPlatform::PutInPlace() {
  TSignalsHeld held({SIGIO});
  struct stat st;
  int statError = 0;
  const bool exists = StatTarget(st, &statError);
  // A look the system failed says its reason, not that the file changed.
  const bool folderThere = FolderStillThere(folder, folderFd);
  if (const int error = statError != 0 ? statError : folderThere ? 0 : errno) {
    r.Discard();
    throw CannotCreate(r.path_, error);
  }
  if (!folderThere || (r.expected_ && !(exists && StateFrom(st) == *r.expected_)) ||
      (r.guard_ && r.guard_->LeaseBroken())) {
    r.Discard();
    throw FileChanged(r.path_);
  }
  if (testhooks::beforeRename) testhooks::beforeRename();
  const char* temp = tempName.c_str();
  const char* target = name.c_str();
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (r.expected_ && exists) {
    if (renameat2(tempFolderFd, temp, folderFd, target, RENAME_EXCHANGE) == 0) {
      // What comes back must be the file that was read, as it was read; a
      // file put there since (an editor's save) gets its name back, and a
      // writer caught waiting for the old file gets it back.
      struct stat back;
      const bool looked = fstatat(tempFolderFd, temp, &back, AT_SYMLINK_NOFOLLOW) == 0;
      int lookError = looked || errno == ENOENT ? 0 : errno;  // a look the system failed, not a change
      const bool folderThere = FolderStillThere(folder, folderFd);
      if (!folderThere && lookError == 0) lookError = errno;
      const bool read = looked && StateFrom(back) == *r.expected_ && folderThere;
      if (!read || (r.guard_ && r.guard_->BreakUnderway())) {
        if (renameat2(tempFolderFd, temp, folderFd, target, RENAME_EXCHANGE) == 0) {
          r.Discard();
          if (lookError != 0) throw CannotCreate(r.path_, lookError);
          throw FileChanged(r.path_);
        }
        // It cannot be swapped back: both stay, nothing is removed.
        const std::string kept = r.tempPath_;
        ClearTempPath();
        r.Discard();
        throw FileChanged(r.path_).Because("the file that stood at its name is kept as " + kept);
      }
      // Now the old file, the one read: should it stay (the removal
      // failing), the run says where.
      if (unlinkat(tempFolderFd, temp, 0) != 0) {
        r.leftOver_ = r.tempPath_;
        ClearTempPath();
      }
      return;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      const int error = errno;
      r.Discard();
      throw CannotCreate(r.path_, error);
    }
  }
#endif
  if (renameat(tempFolderFd, temp, folderFd, target) != 0) {
    const int error = errno;
    r.Discard();
    throw CannotCreate(r.path_, error);
  }
}

void TFileReplacer::CommitInPlace() {
  TPlatform& p = *platform_;
  // The copy says which log it is for before its data is synced, so that
  // the record is on disk whenever the copy is.
  const std::string absolute = AbsolutePath(target_);
  RecordCopyOf(p.tempFd, absolute);
  FlushToDisk();
  const bool leased = guard_ && guard_->HoldsLease();
  if (guard_) {
    if (guard_->LeaseBroken()) {
      Discard();
      throw FileChanged(path_);
    }
    // From the reader's close below until the descriptor that overwrites
    // the log holds it, the log is held by no descriptor: a run that opens
    // it meanwhile finds this run's new file named and held
    // (FinishCutShortRun) and gives way, with or without a backup staged.
    (void)HoldNewFileAgainstOtherRuns();
    if (!p.NameTheTempFile()) {
      const int error = errno;
      Discard();
      throw CannotCreate(path_, error);
    }
    // Its lease and its open would break the lease taken below.
    guard_->ReleaseLease();
  }
  const int noFollow = mode_ == TMode::NewFileAtName ? O_NOFOLLOW : 0;
  TFd fd(OpenForOverwrite(p.folderFd, p.name, O_WRONLY | O_NOCTTY | O_CLOEXEC | noFollow));
  if (!fd) {
    const int error = errno;
    Discard();
    throw CannotCreate(path_, error);
  }
  // The run's hold on the log passes from the reader, closed above, to the
  // descriptor that overwrites it: a run that came in between holds it now.
  if (guard_) {
    // A run that came in between sees this run's files held (see
    // FinishCutShortRun) and lets go at once: a moment's wait.
    int error = 0;
    for (int slept = 0; flock(fd.Get(), LOCK_EX | LOCK_NB) != 0; slept += 10) {
      error = errno;
      if ((error != EWOULDBLOCK && error != EINTR) || slept >= 2000) break;
      const struct timespec step = {0, 10'000'000};
      nanosleep(&step, nullptr);
      error = 0;
    }
    if (error == EWOULDBLOCK) {
      Discard();
      throw AnotherRun(path_);
    }
  }
  // While the log is overwritten, a program that opens it waits (see
  // overwritelease). A writer that came since the read lease was given back
  // either still has the log open, and no lease can be had, or has changed
  // it, which the check below sees.
  lease::TWriteLease lease;
  if (leased) {
    // A second run that opened the log in the moment this one's hold passed
    // to the writing descriptor, or before its own hold, keeps it open only
    // until it sees the log held, and lets go: a wait as long as a run
    // waits for a run (a loaded machine may be slow to let it see), then
    // any program still holding the log open refuses the overwrite.
    int taken = lease.Take(fd.Get());
    for (int slept = 0; taken == EAGAIN && slept < TRunLock::kWaitMilliseconds; slept += 10) {
      const struct timespec step = {0, 10'000'000};
      nanosleep(&step, nullptr);
      taken = lease.Take(fd.Get());
    }
    if (taken == EAGAIN) {
      Discard();
      throw CannotCreate(path_).Because("another program has it open");
    }
  }
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) {
    const int error = errno;
    Discard();
    throw CannotCreate(path_, error);
  }
  if (!S_ISREG(st.st_mode) || (noFollow && st.st_nlink != 1)) {
    Discard();
    throw CannotCreate(path_);
  }
  if (expected_ && !(StateFrom(st) == *expected_)) {
    Discard();
    throw FileChanged(path_);
  }
  if (access_) {
    if (const int failed = p.GiveAccess(fd.Get(), &st)) {
      Discard();
      throw CannotCreate(path_, failed, "its access could not be carried over");
    }
  }
  const off_t size = static_cast<off_t>(written_);
  // Nothing is overwritten until the whole new content is sure to fit: under
  // the process's file-size limit, and in space reserved on the disk, or
  // where the file system reserves none, in the log's own new tail; and
  // where the overwrite itself takes new blocks (a file system that copies
  // on write, the holes of a sparse file), in the free space
  // (LacksRoomForOverwrite).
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
    overwriteBegan_ = true;
    if (!CopyRange(p.tempFd, fd.Get(), st.st_size, size, error)) {
    } else {
      error = Sync(fd.Get());
    }
  }
  if (error) {
    (void)ftruncate(fd.Get(), st.st_size);  // gives back the space taken past the end
    Discard();
    throw StreamWriteError(path_, error);
  }
  if (LacksRoomForOverwrite(fd.Get(), st, size, reserved)) {
    // Nothing is overwritten; the new content is kept for the user to put
    // where there is room.
    (void)ftruncate(fd.Get(), st.st_size);
    std::string kept;
    if (p.NameTheTempFile()) {
      kept = tempPath_;
      p.ClearTempPath();
    }
    Discard();
    const std::string detail = "too little free space to overwrite it in place";
    throw CannotCreate(path_, ENOSPC, kept.empty() ? detail : detail + "; its complete new content is in " + kept);
  }
  // From here until the log is whole the complete copy keeps a name that
  // the next run looks for, and says which log it is for.
  const std::string completeName = CompleteCopyName(absolute, StateFrom(st));
  const std::string complete = p.tempFolder + "/" + completeName;
  if (!p.NameTheTempFile() ||
      renameat(p.tempFolderFd, p.tempName.c_str(), p.tempFolderFd, completeName.c_str()) != 0) {
    error = errno;
    (void)ftruncate(fd.Get(), st.st_size);
    Discard();
    throw CannotCreate(path_, error);
  }
  p.ClearTempPath();
  if ((error = Sync(p.tempFolderFd)) != 0) {
    // Not sure to be found after a crash: the log is not touched.
    if (!p.keepNamed) (void)unlinkat(p.tempFolderFd, completeName.c_str(), 0);
    (void)ftruncate(fd.Get(), st.st_size);
    Discard();
    throw StreamWriteError(path_, error);
  }
  {
    // A signal now would leave the log half-written.
    TEndingSignalsHeld held;
    overwriteBegan_ = true;
    off_t overwritten = 0;
    if (!CopyRange(p.tempFd, fd.Get(), 0, size, error, &overwritten) || ftruncate(fd.Get(), size) != 0 ||
        (error = Sync(fd.Get())) != 0) {
      if (!error) error = errno;
      // Not one byte of the log written over (and the new tail, where it
      // was written first, given back): the log is whole, the copy goes.
      if (overwritten == 0 && !p.keepNamed &&
          (reserved || size <= st.st_size || ftruncate(fd.Get(), st.st_size) == 0) &&
          unlinkat(p.tempFolderFd, completeName.c_str(), 0) == 0) {
        (void)Sync(p.tempFolderFd);
        overwriteBegan_ = false;
        Discard();
        throw StreamWriteError(path_, error);
      }
      Discard();
      throw CutShort(path_, error, "the log can be restored from its complete new content in " + complete);
    }
    // A program that waited for the log longer than the kernel lets it,
    // or wrote to it without a lease to stop it, may have written into the
    // overwrite: the copy stays, and the run fails.
    struct stat now;
    if (!lease.Lost() && fstat(fd.Get(), &now) != 0) {
      error = errno;  // the system failed the look: its reason, not a change
      Discard();
      throw CutShort(path_, error, "the log can be restored from its complete new content in " + complete);
    }
    if (lease.Lost() || now.st_size != size) {
      Discard();
      throw FileChanged(path_, "its complete new content is in " + complete);
    }
    lease.Give();  // a program waiting for the log now finds it whole
    // The hold on the log stays with the run to its end (the backup, the
    // undo's note): a run that opens it meanwhile finds it held.
    if (guard_ && p.heldLogFd < 0) p.heldLogFd = fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0);
    if (fd.Close() != 0) {
      error = errno;
      Discard();
      throw CutShort(path_, error, "the log can be restored from its complete new content in " + complete);
    }
    replaced_ = true;
    (void)unlinkat(p.tempFolderFd, completeName.c_str(), 0);
    error = Sync(p.tempFolderFd);
  }
  Discard();
  // The log is whole and synced; a copy that stays after a crash is only
  // named by the next run.
  if (error) throw StreamWriteError(path_, error);
}

void TFileReplacer::Discard() {
  TPlatform& p = *platform_;
  if (p.tempFd >= 0) {
    close(p.tempFd);
    p.tempFd = -1;
  }
  if (!tempPath_.empty()) {
    // Synced away too, so that no stray comes back after a crash. A staged
    // backup being written over its name stays, for the next run.
    if (!p.keepNamed && unlinkat(p.tempFolderFd, p.tempName.c_str(), 0) == 0) (void)Sync(p.tempFolderFd);
    p.ClearTempPath();
  }
  DropBuffer();
  done_ = true;
}

}  // namespace norvane
