// The backup on POSIX systems (see replacefile.h): staged beside its name
// (the old log linked, or a synced copy) or in the private folder, then
// put in place once the new log has the log's name, or dropped.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errors.h"
#include "filestate_posix.h"
#include "replacefile_posix_p.h"
#include "signals_posix.h"

namespace norvane {

using namespace posixfiles;

bool TFileReplacer::BackupWrittenWhileReading() { return false; }

// The name a backup waits under, beside its own name, until the new log
// has the log's name (see TFileReplacer::BackUpOldFileTo).
namespace {
std::string WaitingPrefix(const std::string& backupName) { return backupName + kBackupWaiting; }
}  // namespace

TFileReplacer::TAtName TFileReplacer::AtName() const {
  struct stat st;
  int error = 0;
  if (!expected_) return TAtName::Unknown;
  if (!platform_->StatTarget(st, &error)) return error ? TAtName::Unknown : TAtName::OtherFile;
  return StateFrom(st).SameFile(*expected_) ? TAtName::SameFile : TAtName::OtherFile;
}

bool TFileReplacer::HoldNewFileAgainstOtherRuns() {
  TPlatform& p = *platform_;
  if (p.tempFd < 0 || p.lockFd >= 0) return true;
  // A descriptor of its own, for reading only: once the new log has the
  // log's name, a run that opens it must not find it open for writing (its
  // read lease would be refused).
  p.lockFd = open(("/proc/self/fd/" + std::to_string(p.tempFd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (p.lockFd < 0) p.lockFd = fcntl(p.tempFd, F_DUPFD_CLOEXEC, 0);
  return p.lockFd >= 0 && flock(p.lockFd, LOCK_EX | LOCK_NB) == 0;
}

void TFileReplacer::BackUpOldFileTo(TFileReplacer& backup, const TInputFile& reader) {
  TPlatform& p = *platform_;
  TPlatform& b = *backup.platform_;
  if (backup.done_) return;
  if (backup.unusable_) {
    const TFileError error = backup.Unusable();
    backup.Discard();
    throw error;
  }
  const int source = static_cast<int>(reader.SystemFile());
  struct stat read;
  // A look the system failed says its reason, not that the file changed.
  if (source >= 0 && fstat(source, &read) != 0) {
    const int error = errno;
    backup.Discard();
    throw CannotOpen(path_, error);
  }
  bool foldersThere = true;
  for (TPlatform* folder : {&p, &b}) {
    if (!FolderStillThere(folder->folder, folder->folderFd)) {
      if (const int error = errno) {
        backup.Discard();
        throw CannotCreate(folder == &p ? path_ : backup.path_, error);
      }
      foldersThere = false;
    }
  }
  if (source < 0 || !foldersThere || (expected_ && !(StateFrom(read) == *expected_)) ||
      (guard_ && guard_->LeaseBroken())) {
    backup.Discard();
    throw FileChanged(path_);
  }
  // Set-id bits stay with the log: a file that keeps them under another
  // name would be a second way to run with them.
  if (!inPlace_ && !backup.inPlace_ && (read.st_mode & (S_ISUID | S_ISGID)) == 0 && !p.name.empty()) {
    std::string waiting;
    const bool linked = MakeUniqueName(WaitingPrefix(b.name), waiting, [&](const std::string& name) {
      return linkat(p.folderFd, p.name.c_str(), b.folderFd, name.c_str(), 0) == 0;
    });
    // Not linked (another file system, links refused to this user, a file
    // system without them): a copy below.
    if (linked) {
      b.waitingName = waiting;
      struct stat st;
      // The name may have been given to another file since the check.
      const bool looked = fstatat(b.folderFd, waiting.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!looked && errno != ENOENT) {
        const int error = errno;
        backup.DropStagedBackup();
        backup.Discard();
        throw CannotCreate(backup.path_, error);
      }
      if (!looked || st.st_dev != read.st_dev ||
          st.st_ino != read.st_ino || !(StateFrom(st) == StateFrom(read)) || (guard_ && guard_->LeaseBroken())) {
        backup.DropStagedBackup();
        backup.Discard();
        throw FileChanged(path_);
      }
      backup.backupKind_ = "same file";
      backup.Discard();  // its unused new file
      if (const int error = Sync(b.folderFd)) {
        backup.DropStagedBackup();
        throw StreamWriteError(backup.path_, error);
      }
      return;
    }
  }
  int error = 0;
  if (!CopyFile(source, b.tempFd, read.st_size, error)) {
    backup.Discard();
    if (error == ENODATA) throw FileChanged(path_);
    throw StreamWriteError(backup.path_, error);
  }
  backup.written_ = static_cast<std::size_t>(read.st_size);
  backup.backupKind_ = "copy";
  if (backup.inPlace_) {
    // A backup written over its name in place (a folder that takes no new
    // file): the copy waits, complete and named, in the private folder, and
    // is written over the backup only once the log is done. Named by the
    // backup's inode and path, and recording the path before its data is
    // synced (so that the record is on disk whenever the copy is), it is
    // found again after a restart that numbers the disks anew. Where the
    // file system keeps records, a copy without one is no run's (the next
    // run never touches it): a record that cannot be set fails the run.
    struct stat there;
    const std::string absolute = AbsolutePath(backup.target_);
    if (const int failed = RecordCopyOf(b.tempFd, absolute)) {
      backup.Discard();
      throw CannotCreate(backup.path_, failed,
                         "its copy in " + b.tempFolder + " cannot record which backup it is for");
    }
    if ((error = Sync(b.tempFd)) != 0 || !b.StatTarget(there)) {
      if (!error) error = errno;
      backup.Discard();
      throw StreamWriteError(backup.path_, error);
    }
    // A file still at the copy's name once the next run's look is done
    // (FinishCutShortRun) is not this backup's copy: it is neither removed
    // nor written over; the copy takes that name with a dash and 8 letters,
    // which the next run finds as well.
    const std::string staged = StagedBackupName(absolute, StateFrom(there));
    if (!b.NameTheTempFileAs(staged) && (errno != EEXIST || !b.NameTheTempFile((staged + "-").c_str()))) {
      error = errno;
      backup.Discard();
      throw CannotCreate(backup.path_, error, "its copy cannot be named in " + b.tempFolder);
    }
    if ((error = Sync(b.tempFolderFd)) != 0) {
      backup.Discard();
      throw StreamWriteError(backup.path_, error);
    }
    // Not removed on a signal: once the log is overwritten it may be the
    // only copy of the old log; the next run finds it by its name.
    strays::Remove(b.straySlot);
    b.straySlot = -1;
    (void)backup.HoldNewFileAgainstOtherRuns();
    b.stagedInPlace = true;
    return;
  }
  struct stat there;
  const bool exists = b.StatTarget(there);
  if (const int failed = b.GiveAccess(b.tempFd, exists ? &there : nullptr)) {
    backup.Discard();
    throw CannotCreate(backup.path_, failed, "its access could not be carried over");
  }
  std::string waiting;
  if ((error = Sync(b.tempFd)) != 0 || !b.NameTheTempFile(WaitingPrefix(b.name).c_str()) ||
      (error = Sync(b.folderFd)) != 0) {
    if (!error) error = errno;
    backup.Discard();
    throw StreamWriteError(backup.path_, error);
  }
  // The copy now waits under its name: it is no longer the replacer's new
  // file, but stays held against other runs while this one lives.
  (void)backup.HoldNewFileAgainstOtherRuns();
  b.waitingName = b.tempName;
  b.ClearTempPath();
  const int fd = b.tempFd;
  b.tempFd = -1;
  if (close(fd) != 0) {
    error = errno;
    backup.DropStagedBackup();
    backup.Discard();
    throw StreamWriteError(backup.path_, error);
  }
  backup.Discard();
}

std::string TFileReplacer::StagedBackupPath() const {
  const TPlatform& p = *platform_;
  if (!p.waitingName.empty()) return p.folder + "/" + p.waitingName;
  return p.stagedInPlace ? tempPath_ : std::string();
}

void TFileReplacer::PlaceBackup() {
  TPlatform& p = *platform_;
  if (p.stagedInPlace) {
    // The copy is the old log's only one once the log is new: whatever
    // fails, it stays, under its staged name or as the overwrite's
    // complete copy, both named after the backup, for the next run.
    p.stagedInPlace = false;
    p.keepNamed = true;
    const std::string staged = tempPath_;
    try {
      Commit();
    } catch (TFileError& e) {
      throw CannotCreate(path_, e.SystemError(),
                         "the backup waits in " + p.tempFolder + " (" + NameOf(staged) + "); the next run puts it in place");
    }
    replaced_ = true;
    return;
  }
  if (p.waitingName.empty()) return;
  if (renameat(p.folderFd, p.waitingName.c_str(), p.folderFd, p.name.c_str()) != 0) {
    const int error = errno;
    throw CannotCreate(path_, error, "the backup waits as " + StagedBackupPath() + "; the next run puts it in place");
  }
  p.waitingName.clear();
  replaced_ = true;
  if (const int error = Sync(p.folderFd)) throw StreamWriteError(path_, error);
}

std::string TFileReplacer::KeepStagedBackup() {
  TPlatform& p = *platform_;
  const std::string path = StagedBackupPath();
  p.waitingName.clear();
  if (p.stagedInPlace) {
    p.stagedInPlace = false;
    p.ClearTempPath();  // the name stays; only the replacer forgets it
  }
  return path;
}

void TFileReplacer::DropStagedBackup() {
  TPlatform& p = *platform_;
  if (p.stagedInPlace) {
    p.stagedInPlace = false;
    Discard();
    return;
  }
  if (p.waitingName.empty()) return;
  if (unlinkat(p.folderFd, p.waitingName.c_str(), 0) == 0) (void)Sync(p.folderFd);
  p.waitingName.clear();
}

}  // namespace norvane
