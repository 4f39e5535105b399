// A run cut short on POSIX systems (see replacefile.h): the private folder,
// the complete copy that refuses a log half-written, and what the next run
// finishes or undoes of the files a run left, by their names' roles.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "cutshort.h"
#include "errors.h"
#include "filestate_posix.h"
#include "paths.h"
#include "posixfiles_p.h"
#include "replacefile.h"
#include "systemfile.h"

namespace norvane {

using namespace posixfiles;

std::string PrivateFolder() {
  // As a run picks it: the first place that is a private folder of the
  // user's, or is not there yet (the run makes it), before any later one
  // that happens to stand already.
  const std::vector<std::string> folders = PrivateFolders();
  for (const std::string& folder : folders) {
    const int fd = OpenPrivateFolder(folder, false);
    if (fd >= 0) close(fd);
    if (fd >= 0 || errno == ENOENT) return folder;
  }
  return folders.front();
}

namespace {
std::vector<std::string> NamesStartingWith(int folder, const std::string& prefix);
}  // namespace

std::string CompleteCopyName(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  return posixfiles::CompleteCopyName(AbsolutePath(path), StateFrom(st));
}

std::string StagedBackupName(const std::string& backupPath) {
  struct stat st;
  if (stat(backupPath.c_str(), &st) != 0) return {};
  return posixfiles::StagedBackupName(AbsolutePath(backupPath), StateFrom(st));
}

std::vector<std::string> CheckNoInterruptedRewrite(const std::string& path, const TFileState& log) {
  std::vector<std::string> suspicious;
  const std::string absolute = AbsolutePath(path);
  // The copy's name, and the name earlier versions gave it.
  const std::vector<std::string> names = {CompleteCopyName(absolute, log), EarlierCompleteCopyName(log)};
  struct stat st;
  const auto trusted = [](const struct stat& s) {
    return S_ISREG(s.st_mode) && s.st_uid == geteuid() && s.st_nlink == 1;
  };
  const auto refuse = [&](const std::string& copy) {
    return CannotOpen(path, 0, "a rewrite was cut short; its complete new content is in " + copy +
                                   ": restore the log from it, then remove it");
  };
  for (const std::string& folder : PrivateFolders()) {
    TFd fd(OpenPrivateFolder(folder, false));
    if (!fd) {
      for (const std::string& name : names) {
        // In a folder that is not the user's own.
        if (lstat((folder + "/" + name).c_str(), &st) == 0) suspicious.push_back(folder + "/" + name);
      }
      continue;
    }
    // Its own names first, then the copies of this file written under
    // another of its names (a hard link) or given the earlier way under
    // another device number (the system may number its disks anew after a
    // restart): the log may be half-written, and is refused unless the
    // copy's own record names another log (never removed: it may be
    // another disk's).
    std::vector<std::string> candidates = names;
    for (const std::string& other : NamesStartingWith(fd.Get(), ".norvane-complete-")) {
      if (std::find(names.begin(), names.end(), other) == names.end()) candidates.push_back(other);
    }
    for (const std::string& name : candidates) {
      if (fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!trusted(st)) {
        if (std::find(names.begin(), names.end(), name) != names.end()) suspicious.push_back(folder + "/" + name);
        continue;
      }
      if (CompleteCopyOf(fd.Get(), name, absolute, log) != TCopyOf::NotThisLog) throw refuse(folder + "/" + name);
    }
  }
  // Where earlier versions left it, anyone could have put it.
  for (const std::string& other : {FolderOf(FollowLinks(path)), TemporaryFolder()}) {
    for (const std::string& name : names) {
      if (lstat((other + "/" + name).c_str(), &st) == 0) suspicious.push_back(other + "/" + name);
    }
  }
  return suspicious;
}

namespace {

// Whether two open files hold the same bytes.
bool SameBytes(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  // Page-aligned, as every large read of a file is (systemfile.h).
  const TPageBuffer x(kChunk), y(kChunk);
  for (off_t at = 0; at < sa.st_size;) {
    const ssize_t got = pread(a, x.Data(), kChunk, at);
    if (got <= 0 || pread(b, y.Data(), static_cast<std::size_t>(got), at) != got ||
        std::memcmp(x.Data(), y.Data(), static_cast<std::size_t>(got)) != 0) {
      return false;
    }
    at += got;
  }
  return true;
}

// Whether the file `name` in `folder` holds the same bytes as the file at `path`.
bool SameBytesAs(int folder, const std::string& name, const std::string& path) {
  TFd a(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  TFd b(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  return a && b && SameBytes(a.Get(), b.Get());
}

// The same, unknown where either cannot be opened.
TStagedBackupFound::TRepeats Repeats(int folder, const std::string& name, const std::string& path) {
  TFd a(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  TFd b(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!a || !b) return TStagedBackupFound::TRepeats::Unknown;
  return SameBytes(a.Get(), b.Get()) ? TStagedBackupFound::TRepeats::Yes : TStagedBackupFound::TRepeats::No;
}

// The names in a folder that begin with `prefix`.
std::vector<std::string> NamesStartingWith(int folder, const std::string& prefix) {
  std::vector<std::string> names;
  const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Throws AnotherRun when a run still at work holds the file `name` in
// `folder` (TFileReplacer::HoldNewFileAgainstOtherRuns): it is that run's,
// not a leftover.
void CheckNotHeld(int folder, const std::string& name, const std::string& log) {
  TFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) throw AnotherRun(log);
}

// Writes the file `name` in `folder` over the file at `path` in place,
// synced: whether it went.
bool OverwriteFrom(int folder, const std::string& name, const std::string& path) {
  TFd source(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  TFd target(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  int error = 0;
  return source && target && fstat(source.Get(), &st) == 0 &&
         CopyRange(source.Get(), target.Get(), 0, st.st_size, error) && ftruncate(target.Get(), st.st_size) == 0 &&
         Sync(target.Get()) == 0 && target.Close() == 0;
}

// Removes `name` from `folder`, the removal synced: whether it went.
bool RemoveSynced(int folder, const std::string& name) {
  if (unlinkat(folder, name.c_str(), 0) != 0) return false;
  (void)Sync(folder);
  return true;
}

}  // namespace

// The log itself is never written here: a rewrite in place cut short
// refuses the log (CheckNoInterruptedRewrite), and `reader` stays open.
std::vector<TCutShortStep> FinishCutShortRun(const std::string& path, const std::string& backupPath,
                                             const TFileState& log, TInputFile*) {
  std::vector<TCutShortStep> steps;
  const std::string target = FollowLinks(path);
  const auto note = [&](TCutShortStep::TKind kind, std::string file) { steps.push_back({kind, std::move(file)}); };
  // Whether `st` is this user's own plain file: only such files are a run's.
  const auto own = [](const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid(); };
  const auto isTheLog = [&](const struct stat& st) {
    return static_cast<std::uint64_t>(st.st_dev) == log.device && static_cast<std::uint64_t>(st.st_ino) == log.index;
  };
  // The complete new content of an overwrite in place whose log is whole
  // all the same: the new log (the run was cut short after the log was
  // whole, or the copy's removal failed), or the old one, as the backup
  // staged beside holds it (cut short before the first byte was written
  // over). Nothing is left to restore.
  const std::string absolute = AbsolutePath(target);
  bool logIsTheStagedBackup = false;
  if (!backupPath.empty()) {
    if (TFd folder(OpenFolder(FolderOf(backupPath))); folder) {
      for (const std::string& name : NamesStartingWith(folder.Get(), NameOf(backupPath) + kBackupWaiting)) {
        struct stat st;
        if (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !isTheLog(st)) {
          CheckNotHeld(folder.Get(), name, path);
        }
        logIsTheStagedBackup = logIsTheStagedBackup ||
                               (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && own(st) &&
                                !isTheLog(st) && SameBytesAs(folder.Get(), name, target));
      }
    }
  }
  // Only a copy surely this log's (its name, or its own record) goes.
  for (const std::string& folder : PrivateFolders()) {
    TFd fd(OpenPrivateFolder(folder, false));
    if (!fd) continue;
    for (const std::string& complete : NamesStartingWith(fd.Get(), ".norvane-complete-")) {
      struct stat st;
      if (fstatat(fd.Get(), complete.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          CompleteCopyOf(fd.Get(), complete, absolute, log) != TCopyOf::ThisLog) {
        continue;
      }
      CheckNotHeld(fd.Get(), complete, path);
      if (own(st) && st.st_nlink == 1 && (logIsTheStagedBackup || SameBytesAs(fd.Get(), complete, target)) &&
          RemoveSynced(fd.Get(), complete)) {
        note(TCutShortStep::TKind::CopyRemoved, folder + "/" + complete);
      }
    }
  }
  // Beside the backup: the old log waiting to become the backup. A second
  // name of the log goes (cut short before the new log had its name); the
  // others are decided by the rule every platform shares.
  if (!backupPath.empty()) {
    TFd folder(OpenFolder(FolderOf(backupPath)));
    const std::string backupName = NameOf(backupPath);
    std::vector<std::string> waiting;
    std::vector<TStagedBackupFound> found;
    for (const std::string& name : folder ? NamesStartingWith(folder.Get(), backupName + kBackupWaiting)
                                          : std::vector<std::string>()) {
      struct stat st;
      if (fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const std::string file = FolderOf(backupPath) + "/" + name;
      if (own(st) && isTheLog(st)) {
        if (RemoveSynced(folder.Get(), name)) note(TCutShortStep::TKind::SecondNameRemoved, file);
        continue;
      }
      TStagedBackupFound f;
      f.runs = own(st);
      if (f.runs) f.repeatsTheLog = Repeats(folder.Get(), name, target);
      waiting.push_back(name);
      found.push_back(f);
    }
    const std::vector<TStagedBackupStep> decided = DecideStagedBackups(found);
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const std::string& name = waiting[i];
      const std::string file = FolderOf(backupPath) + "/" + name;
      switch (decided[i]) {
        case TStagedBackupStep::Ignore:
          break;
        case TStagedBackupStep::Remove:
          // Cut short before the new log had its name: the same bytes
          // stand at the log's name.
          if (RemoveSynced(folder.Get(), name)) note(TCutShortStep::TKind::CopyRemoved, file);
          break;
        case TStagedBackupStep::PutInPlace:
          // Cut short once the new log had its name: the backup's last step.
          if (renameat(folder.Get(), name.c_str(), folder.Get(), backupName.c_str()) == 0) {
            (void)Sync(folder.Get());
            note(TCutShortStep::TKind::BackupPutInPlace, file);
          }
          break;
        case TStagedBackupStep::LeaveAlone:
          note(TCutShortStep::TKind::LeftAlone, file);
          break;
      }
    }
  }
  // New content that never took its name, beside the log, or in the
  // private folder before it became a complete copy. Beside the log, a kill
  // between the exchange and the removal leaves the old log under such a
  // name instead; it goes all the same, for the run keeps it otherwise only
  // where it was asked to, as the staged backup (another name of it, or a
  // copy of its own).
  // The private folder is every log's: one recording another log is that
  // log's, left for its own next run; one held that does not record this
  // log is another run's at work.
  const auto removeNew = [&](int folder, const std::string& where, bool shared) {
    for (const std::string& name : NamesStartingWith(folder, kNewFile)) {
      struct stat st;
      if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !own(st)) continue;
      const TCopyOf whose = shared ? NewFileOf(folder, name, absolute, log) : TCopyOf::ThisLog;
      if (whose == TCopyOf::NotThisLog) continue;
      if (whose == TCopyOf::MaybeThisLog) {
        if (TFd fd(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            fd && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
          continue;
        }
      } else if (!isTheLog(st)) {
        CheckNotHeld(folder, name, path);
      }
      if (RemoveSynced(folder, name)) note(TCutShortStep::TKind::NewFileRemoved, where + "/" + name);
    }
  };
  if (TFd folder(OpenFolder(FolderOf(target))); folder) removeNew(folder.Get(), FolderOf(target), false);
  for (const std::string& folder : PrivateFolders()) {
    TFd fd(OpenPrivateFolder(folder, false));
    if (!fd) continue;
    removeNew(fd.Get(), folder, true);
  }
  // A backup written over its name in place (its folder takes no new
  // file): the copy it is written from, staged or in the middle of the
  // overwrite, named after the backup's file (its inode and path, which
  // outlive a restart) in the private folder, and not recording another
  // file. The step is finished (the backup written over from it, synced),
  // then the copy goes; one that cannot be written over stays, named.
  struct stat backupSt;
  if (!backupPath.empty() && lstat(backupPath.c_str(), &backupSt) == 0 && S_ISREG(backupSt.st_mode)) {
    const TFileState backupState = StateFrom(backupSt);
    for (const std::string& folder : PrivateFolders()) {
      TFd fd(OpenPrivateFolder(folder, false));
      if (!fd) continue;
      const std::string absoluteBackup = AbsolutePath(backupPath);
      const std::string staged = StagedBackupName(absoluteBackup, backupState);
      // Under its name, or under the name it took where another file stood
      // at that one.
      std::vector<std::string> names = {staged, EarlierStagedBackupName(backupState),
                                        CompleteCopyName(absoluteBackup, backupState),
                                        EarlierCompleteCopyName(backupState)};
      for (std::string& other : NamesStartingWith(fd.Get(), staged + "-")) names.push_back(std::move(other));
      for (const std::string& name : names) {
        struct stat st;
        if (fstatat(fd.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !own(st) || st.st_nlink != 1 ||
            !CopyForThisFile(fd.Get(), name, absoluteBackup, backupState)) {
          continue;
        }
        CheckNotHeld(fd.Get(), name, path);
        const bool same = SameBytesAs(fd.Get(), name, backupPath);
        if (!same && !OverwriteFrom(fd.Get(), name, backupPath)) {
          note(TCutShortStep::TKind::LeftAlone, folder + "/" + name);
          continue;
        }
        if (RemoveSynced(fd.Get(), name)) {
          note(same ? TCutShortStep::TKind::BackupCopyRemoved : TCutShortStep::TKind::BackupPutInPlace,
               folder + "/" + name);
        }
      }
    }
  }
  return steps;
}

}  // namespace norvane
