// POSIX systems only: the small steps the file replacer, its overwrite in
// place and the next run's look at a run cut short share (files/*_posix.cpp):
// names and their roles, folders, descriptors, syncs, copies and the private
// folder. Not for code above files/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "cutshort.h"
#include "filestate.h"

namespace norvane::posixfiles {

// Every name a run gives a file says the file's role, so that the next run
// knows what it finds (FinishCutShortRun):
// - kNewFile: new content that has not taken its name yet;
// - kBackupWaiting, after the backup's name: the old log (its own file or a
//   copy) waiting to become the backup once the new log has the log's name;
// - CompleteCopyName: the complete new content of a log overwritten in
//   place, in the private folder, until the log is whole;
// - StagedBackupName: in the private folder, the copy of the old log
//   waiting to be written over a backup that takes no new file.
inline constexpr const char* kNewFile = ".norvane-new-";
inline constexpr const char* kBackupWaiting = kWaitingBackup;  // cutshort.h

// The one way a run picks a new name: `prefix` and eight random letters,
// tried with `take` (which makes the file or the link, failing with EEXIST
// where the name is taken) until one is free. False with errno set.
template <typename TTake>
bool MakeUniqueName(const std::string& prefix, std::string& name, TTake take) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    name = prefix;
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (take(name)) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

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

// Follows symbolic links to the file they end at, which may not exist yet.
std::string FollowLinks(std::string path);
// Syncs a file or a folder: 0, or the system's reason.
int Sync(int fd);
// The name of the file `path` names within its folder.
std::string NameOf(const std::string& path);
// Opens the folder things are done in from then on, whatever becomes of its
// path: -1 with errno set when it cannot be opened.
int OpenFolder(const std::string& folder);
// The folder at `path` is still the one `fd` holds.
// False with errno 0 where another folder (or none) stands at `path`, with
// the system's error where it could not be looked at.
bool FolderStillThere(const std::string& path, int fd);
// A new file (kNewFile) in `folderFd`, not following a link planted there.
int MakeTempAt(int folderFd, std::string& name, int flags);
// Renames `from` to `to` in `folder` only where nothing stands at `to`.
bool RenameNoReplace(int folder, const std::string& from, const std::string& to);
// The system refuses new files in the folder.
bool RefusesNewFiles(int error);
// A folder whose entries can be added but never removed or replaced.
bool FolderIsAppendOnly(int folderFd);
// Copies bytes [from, to) of one file to the same place in another, through
// a buffer; `written` (when given) counts the bytes written.
bool CopyRange(int source, int target, off_t from, off_t to, int& error, off_t* written = nullptr);
// Copies the first `size` bytes of one file into another, by the system
// where it can; ENODATA when the source ended early.
bool CopyFile(int source, int target, off_t size, int& error);

std::string TemporaryFolder();
// The log's path from the root, every symbolic link followed: the same for
// every run that names the log so.
std::string AbsolutePath(const std::string& path);
// The name under which a complete new content waits until its log is whole:
// the log's file number (its inode) and a hash of its absolute path, which
// outlive a restart (the device number may not). All such names for the
// file begin with CompleteCopyPrefix.
std::string CompleteCopyName(const std::string& absolutePath, const TFileState& file);
std::string CompleteCopyPrefix(const TFileState& file);
// The name earlier versions gave it: the device number and the inode.
std::string EarlierCompleteCopyName(const TFileState& file);
// Whether the complete copy `name` in `folder` (the private folder) may
// hold the new content of the log at `absolutePath`, read as `log`, by its
// name and by its own record of the log it was written for (an extended
// attribute, where the file system keeps one): this log's for sure, maybe
// (no record, and a name that says this file under another path or in the
// earlier way), or none of its (a name not of this file, or a record naming
// a path where another file stands).
enum class TCopyOf { ThisLog, MaybeThisLog, NotThisLog };
TCopyOf CompleteCopyOf(int folder, const std::string& name, const std::string& absolutePath, const TFileState& log);
// What the record of the new file `name` in the private folder says of
// the log at `absolutePath`, known as `log`: ThisLog where it names it,
// NotThisLog where it names a path where another file stands (another
// log's, whose run may be at work or will finish it), MaybeThisLog where
// there is none or nothing stands at the path it names.
TCopyOf NewFileOf(int folder, const std::string& name, const std::string& absolutePath, const TFileState& log);
// Records on the complete copy `fd` the log it is written for, where the
// file system keeps extended attributes (a record missing only makes the
// next run more careful). 0, or the system's error where the file system
// keeps records and this one could not be set.
int RecordCopyOf(int fd, const std::string& absolutePath);
// The name under which the copy of a backup written over in place waits:
// the backup's inode and a hash of its absolute path, as for a complete
// copy; the copy records the backup's path (RecordCopyOf). Where another
// file stands at that name, the copy takes it with a dash and 8 letters
// added (the next run finds it under either).
std::string StagedBackupName(const std::string& absolutePath, const TFileState& backup);
// The name earlier versions gave it: the device number and the inode.
std::string EarlierStagedBackupName(const TFileState& backup);
// Whether the copy `name` in `folder` (the private folder) is to be written
// over the file at `absolutePath`, known as `file`: its name is the staged
// copy's or the complete copy's for that file and path (or one of the
// earlier names), and its record, where it has one, names that file. A
// staged copy without a record is one only where the file system keeps
// none (a run's always has its record elsewhere).
bool CopyForThisFile(int folder, const std::string& name, const std::string& absolutePath, const TFileState& file);
// The private folder opened (made first when `make`), or -1 with errno set.
int OpenPrivateFolder(const std::string& folder, bool make);
// Where the private folder may be, in turn.
std::vector<std::string> PrivateFolders();
// The first private folder that is the user's own: its handle and path;
// -1 with errno set and `folder` the one the error is of.
int FindPrivateFolder(std::string& folder, bool make);

}  // namespace norvane::posixfiles
