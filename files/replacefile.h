// Replaces a file with new content, never leaving it empty or
// half-written: what the rewrite promises, refuses and leaves to its caller,
// on every platform. The buffered writing and the order of a commit's steps
// are shared (replacefile.cpp); the steps themselves and the rest are each
// platform's own (replacefile_posix.cpp, replacefile_windows.cpp).
// Not the reading of the log (inputfile.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "filestate.h"
#include "inputfile.h"
#include "systemfile.h"

namespace norvane {

// Throws "Cannot open file %s" when an in-place rewrite of the file was cut
// short (the program killed, the disk failing) and left the complete new
// content to restore it from. Such content is trusted only in the user's
// own private folder (PrivateFolder), as a regular file of the user's,
// reached without links; anything else under its name, there or where
// earlier versions left it (beside the log, the temporary folder), is
// ignored and returned, to be named as suspicious. On Windows the next run
// finishes such a rewrite (FinishCutShortRun): only what it could not
// finish refuses the log.
std::vector<std::string> CheckNoInterruptedRewrite(const std::string& path, const TFileState& log);

// What the next run did about a run on the same log that was cut short (a
// kill, a power cut, a failure the run could not undo), as it recognised
// each file by its name and identity.
struct TCutShortStep {
  enum class TKind {
    SecondNameRemoved,  // the old log's second name, made for the backup, removed: the log is the old one
    BackupPutInPlace,   // the old log waiting for the backup's name took it: the log is the new one
    CopyRemoved,        // a copy that repeats the log byte for byte removed
    BackupCopyRemoved,  // a copy of the backup's that repeats the backup byte for byte removed
    LogFinished,        // the log, left half-written, written over from its complete new content, then removed
    NewFileRemoved,     // new content that never took its name removed
    LeftAlone,          // a file of a run's that may be the only copy of something: left, and named
  };
  TKind kind;
  std::string file;
  // Whose step it finished: an undo exchanges the log and its backup by the
  // same names as a run's backup takes its own (exchangenames.h), and only
  // the note of the last run tells them apart, where anything does
  // (TellUndoSteps, run/undo.h).
  enum class TBy { Run, Undo, RunOrUndo };
  TBy by = TBy::Run;
};

// Finishes or undoes what a run cut short left of the log at `path` (read
// as `log`) and of its backup at `backupPath` (empty: no backup name is
// looked at): see TCutShortStep. Only the user's own plain files are taken
// for a run's; nothing is removed that is the only copy of anything. Call
// it holding the log against other runs (TRunLock). On Windows only the
// backup waiting beside its name, or its copy in the private folder, and
// the complete new content of a log overwritten in place are left (the new
// files go with the program): put in place or removed
// (cutshort_windows.cpp). To finish the log from its complete new content,
// the run's `reader` of it (which lets no one write) is closed first; the
// caller opens the log anew after a LogFinished step (Windows only, whose
// hold against other runs does not rest on the reader).
std::vector<TCutShortStep> FinishCutShortRun(const std::string& path, const std::string& backupPath,
                                             const TFileState& log, TInputFile* reader);

// The name under which the complete new content of an in-place rewrite of
// the log at `path`, as it stands now, waits in the private folder: the
// log's inode (Windows: its file index) and a hash of its absolute path,
// which outlive a restart; the copy also records the log's path (POSIX:
// where the file system keeps extended attributes; Windows: in its first
// line, with the log's size before the overwrite). On POSIX systems a copy
// of the same file under another of its names, or under the name earlier
// versions gave (the device number and the inode), refuses the log all
// the same unless its record names another log.
std::string CompleteCopyName(const std::string& path);

// The name under which the copy of the backup at `backupPath`, as it stands
// now, waits in the private folder to be written over it in place (where
// the backup's folder takes no new file): named after the backup's file
// (inode, or Windows' file index) and a hash of its path, and recording the
// path (POSIX: as a complete copy is; Windows: in the copy's first line),
// so that the next run finds it after a restart too.
std::string StagedBackupName(const std::string& backupPath);

// The folder of the user running the program where the complete new content
// of an in-place rewrite waits ($XDG_CACHE_HOME/norvane, else
// ~/.cache/norvane): made 0700, and used only while it is a folder of the
// user's that no one else may write to. On Windows %LOCALAPPDATA%\norvane
// (empty where the system gives no %LOCALAPPDATA%).
std::string PrivateFolder();

namespace testhooks {
// Called after each piece written during an in-place rewrite.
extern void (*whileWritingInPlace)();
// Called in the last steps of a replacement, after the check that the file
// is unchanged and before the rename.
extern void (*beforeRename)();
// What the system tells of the file system a file is overwritten in place
// on (POSIX): whether it copies on write, and its free bytes.
struct TFileSystemSpace {
  bool copyOnWrite = false;
  std::uint64_t freeBytes = 0;
};
// Called with what the system told, before the free space is weighed.
extern void (*fileSystemSpace)(TFileSystemSpace& told);
// Given the seconds the kernel lets a program wait for a lease (Linux),
// returns the seconds an overwrite in place is to reckon with.
extern long (*leaseBreakTime)(long seconds);
// When set, called in place of the system's sync of a file or a folder:
// 0, or -1 with errno set.
extern int (*sync)(int fd);
// Windows: when set and true for a folder, the folder is taken to refuse
// new files (as one the user may not write to), before any is tried.
extern bool (*refusesNewFiles)(const std::string& folder);
}  // namespace testhooks

// Replaces a file with new content so that the file is never left empty or
// half-written: the content goes to a new file beside it, is synced, and
// only then takes the old file's name.
//
// What is replaced depends on the mode:
// - InPlaceWhenNeeded and NewFileOnly (a file the user named): a file
//   reached through a symbolic link is replaced at the link's target and
//   the link stays. Its permission bits, extended attributes (ACLs among
//   them), and where the process may set them its owner and group, carry
//   over. With InPlaceWhenNeeded, a file with
//   several names (hard links), or one whose folder takes no new file
//   (the system refuses it: EACCES, EPERM, EROFS; or the folder is
//   append-only), is rewritten in place. NewFileOnly refuses such a file
//   in a closed folder, and gives a hard-linked one a new file of its own.
// - NewFileAtName (a file the program names, the backup): the name itself
//   gets a new file; a symbolic link or a hard link there is replaced,
//   never written through. Only where the folder takes no new file is an
//   existing file of that name, a regular file with no other name, written
//   over in place. The new file's access is the one given to TakeAccessFrom,
//   else the old file's.
// Any other failure to make the new file (too many open files, a name too
// long, ...) refuses the file, with the system's reason.
//
// In place: the new content is first written, complete and synced, to a
// copy (beside the file when its folder takes new files, else in the
// temporary folder), so memory stays small. The space is then made sure of
// (reserved, or where the file system cannot reserve it, taken by writing
// the new tail first and given back on failure; where the overwrite takes
// new blocks all the same, on a file system that copies on write or over
// the holes of a sparse file, weighed against the free space, the new
// content kept and named when it does not fit), and the copy is written
// over the file with every signal that would end the program held back
// (TEndingSignalsHeld). With the lease of RequireUnchanged's reader, a
// write lease is held over the overwrite on Linux: a program opening the
// file meanwhile waits until it is whole; one still holding it open is
// refused ("Cannot create file %s": another program has it open), and one
// the kernel let in after its lease-break-time fails the commit ("File
// changed while it was being processed: %s"), the copy named. From the
// moment the file is first overwritten until it is whole, the copy keeps
// a name: a failure then names it ("Stream write error: the log can be
// restored from ..."), and after a kill CheckNoInterruptedRewrite does.
//
// On Windows the same promises are kept with the system's own means:
// - The new file is put in place with ReplaceFileW, which keeps the old
//   file's attributes, security and streams; where that cannot work (a file
//   system without it), with MoveFileExW. A read-only file is refused, never
//   replaced.
// - Symbolic links (reparse points) are not followed: the name given is the
//   name replaced.
// - A new file made in place of a name (the backup) takes the attributes
//   handed to TakeAccessFrom, read-only left out; its security is its
//   folder's, as for any new file there. The backup staged waits under
//   its waiting name and takes its own by MoveFileExW, never ReplaceFileW
//   (which would give it the earlier backup's identity).
// - A log rewritten in place is written from memory, the part past the old
//   end first. Its complete new content first waits as a flushed copy,
//   recorded, in the private folder (CompleteCopyName), which the next run
//   finishes the log from should the run be cut short; the log is refused
//   where there is none. A backup written over its name in place (its
//   folder takes no new file) first waits as a flushed copy of the old
//   log, recorded, in the private folder (StagedBackupName), and is
//   refused where there is none.
// - Commit first closes the log the reader holds (see
//   TInputFile::ReleaseLease), so that the new content can take its name.
//
// Errors during writing are kept and reported by Commit, so that a caller
// can finish what has to come first.
class TFileReplacer {
 public:
  enum class TMode {
    InPlaceWhenNeeded,  // keeps hard links and works in a closed folder
    NewFileOnly,        // never half-written, whatever fails
    NewFileAtName,      // the name itself, links never followed
  };
  explicit TFileReplacer(std::string path, TMode mode = TMode::InPlaceWhenNeeded);
  ~TFileReplacer();  // discards whatever was not committed
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;

  // Throws "Cannot create file %s" when the file cannot be replaced at all
  // (not a regular file, no write permission, nowhere to write).
  void CheckWritable() const;

  // Commit then puts the new content in place only while the file is still
  // the same one, in the given state, checked just before: otherwise it
  // throws "File changed while it was being processed: %s", leaves the file
  // as it now stands and drops the new content.
  // With `reader`, the file opened for reading, it is also changed once the
  // reader's lease was broken; the last steps then hold the lease's signal
  // back, so that a writer caught between them gets the old file back.
  void RequireUnchanged(const TFileState& state, TInputFile* reader = nullptr) {
    expected_ = state;
    guard_ = reader;
  }

  // The new file gets this access (as far as the process may set it)
  // instead of the old file's.
  void TakeAccessFrom(const TFileAccess& access) { access_ = access; }

  // The file really written: the path with symbolic links followed.
  const std::string& Target() const { return target_; }

  // The folder the file is replaced in, as opened when the replacer was
  // made, for a step beside the file that must not be redirected by a
  // folder swapped meanwhile (TKeptAside): a POSIX descriptor, open until
  // the replacer goes; kNoFile where none is held (the folder could not be
  // opened; Windows holds none).
  TSystemFile HeldFolder() const;

  void Write(std::string_view bytes) {
    if (bytes.empty()) return;   // (an empty view may have no bytes to copy from at all)
    if (bytes.size() < room_) {  // the common case: a short piece into the buffer
      std::memcpy(next_, bytes.data(), bytes.size());
      next_ += bytes.size();
      room_ -= bytes.size();
      return;
    }
    WriteMore(bytes);
  }
  bool Failed() const { return writeError_ != 0; }

  // The new content handed on whole, so that a full disk shows before
  // anything is put in place. Throws "Cannot create file %s" or "Stream
  // write error", and drops the new content; Commit then does nothing.
  void FinishWriting();

  // Puts the new content in place. Throws "Cannot create file %s" or
  // "Stream write error"; the old file is then untouched and no stray file
  // stays behind.
  void Commit();

  // Drops the new content; the old file stays as it was.
  void Discard();

  // The backup of the file being replaced, staged: the old file as it was
  // read (`reader`, the one given to RequireUnchanged) is made ready, whole
  // and synced, to take the name of `backup`, a NewFileAtName replacer,
  // without touching what stands there. Where the file is replaced by a new
  // one (not in place), has no set-id bits, and the backup's folder takes a
  // new name on the same file system, the old file itself waits, linked to
  // a name beside the backup's that says so (NAME.norvane-backup-XXXXXXXX),
  // and no byte is read or written. Otherwise a copy (copy_file_range:
  // block clones where the file system has them) with the backup's access
  // waits under such a name, or, where the backup's folder takes no new
  // file, in the private folder. Throws as Commit does, and "File changed
  // while it was being processed: %s" when the file is no longer the one
  // read; nothing is staged then. On Windows the backup's bytes are written
  // while the file is read (BackupWrittenWhileReading), into a new file the
  // system deletes should the program die; staging flushes it and gives it
  // the waiting name, after which it outlives the program.
  void BackUpOldFileTo(TFileReplacer& backup, const TInputFile& reader);
  // The backup's bytes must go through its Write while the file is read.
  static bool BackupWrittenWhileReading();
  // The staged backup takes the backup's name (called on `backup`), once
  // the new log has the log's, or where the log's commit failed after the
  // log stopped being the file read. Throws "Cannot create file %s" (naming
  // where the backup waits) or "Stream write error".
  void PlaceBackup();
  // The staged backup goes: the log's commit failed and the log is still
  // the file read, so that the backup would only repeat it.
  void DropStagedBackup();
  // Where the staged backup waits; empty when none is.
  std::string StagedBackupPath() const;
  // The staged backup is left where it waits, for the next run to decide
  // (FinishCutShortRun): where that is, or empty where nothing waits.
  std::string KeepStagedBackup();
  // The new file, not yet in place, held against other runs from now until
  // the replacer goes (see TRunLock): true where it is, or the platform
  // holds runs apart otherwise.
  bool HoldNewFileAgainstOtherRuns();
  // How the backup was made: "" (not yet), "same file", "copy".
  const char* BackupKind() const { return backupKind_; }

  // What stands at the name now against the file given to RequireUnchanged
  // (looked at in the folder held, on POSIX systems): the same file
  // (whatever its state), another one or none, or unknown (the system
  // failed to tell).
  enum class TAtName { SameFile, OtherFile, Unknown };
  TAtName AtName() const;
  // An overwrite in place has begun to write into the file (Commit then
  // failed with the file no longer as it was).
  bool OverwriteBegan() const { return overwriteBegan_; }

  // The new content has taken the file's name (Commit got that far, even
  // if a later step failed).
  bool Replaced() const { return replaced_; }

 private:
  // What only one platform keeps: the new file's handle and what goes with
  // it (replacefile_posix.cpp, replacefile_windows.cpp).
  struct TPlatform;
  // The steps of a commit each platform takes its own way, called by the
  // commit's skeleton (replacefile.cpp) in its order (replacefile_p.h).
  struct TSteps;

  // The buffered writing, the same on every platform (replacefile.cpp).
  void StartBuffer();
  void WriteMore(std::string_view bytes);
  void Flush();
  void DropBuffer();
  // Hands bytes on to the new content: the platform's own.
  void Send(std::string_view bytes);

  void FlushToDisk();
  void CommitByRename();
  void CommitInPlace();

  std::string path_;    // as given: the name in messages
  std::string target_;  // the file really written, symbolic links followed
  std::string tempPath_;  // empty while the new file has no name yet
  std::unique_ptr<TPlatform> platform_;
  bool inPlace_ = false;
  TMode mode_;
  bool unusable_ = false;  // nothing at all can be written
  int unusableError_ = 0;  // the system's reason for it, when it gave one
  std::string unusableReason_;  // or the reason in words (a folder, a named pipe at the name)
  TFileError Unusable() const;
  bool done_ = false;
  int writeError_ = 0;
  std::size_t written_ = 0;  // bytes handed to the new content so far
  // Filled to the brim before it goes on, so that every write but the
  // last is a whole buffer at an offset that is a multiple of it.
  TPageBuffer buffer_;
  // Where Write puts the next bytes in the buffer, and how many more fit
  // there; room_ is 0 whenever the bytes must go the long way (WriteMore):
  // before the buffer is set up, and once writing failed or is over.
  char* next_ = nullptr;
  std::size_t room_ = 0;
  std::optional<TFileState> expected_;
  std::optional<TFileAccess> access_;
  TInputFile* guard_ = nullptr;
  const char* backupKind_ = "";
  friend class TRunLock;
  bool replaced_ = false;
  bool overwriteBegan_ = false;
  std::string leftOver_;  // the old file's name after an exchange whose removal failed
};

}  // namespace norvane
