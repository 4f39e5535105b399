#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvane {

// Which file a path names and how it stood: a file replaced, rewritten or
// appended to since gives another state.
#ifdef _WIN32
struct TFileState {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;  // the file's number on its volume
  std::int64_t size = 0;
  std::int64_t modified = 0;  // the last write, in 100 ns steps
  bool SameFile(const TFileState& o) const { return volume == o.volume && index == o.index; }
  bool operator==(const TFileState& o) const {
    return SameFile(o) && size == o.size && modified == o.modified;
  }
};
#else
struct TFileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool SameFile(const TFileState& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const TFileState& o) const {
    return SameFile(o) && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
  }
};
#endif

// The state of the file at `path`, symbolic links followed; nothing when
// there is none.
std::optional<TFileState> StateOf(const std::string& path);

// Who may do what with a file: what a new file made in its place (the new
// log, or its backup) carries over.
#ifdef _WIN32
// On Windows a new file made by the program gets its folder's security, as
// any new file there; what it carries over are the file's attributes
// (hidden, archive...), read-only left out so that it can be replaced again.
struct TFileAccess {
  std::uint32_t attributes = 0;
};
#else
struct TFileAccess {
  mode_t mode = 0;  // permission bits
  uid_t owner = 0;
  gid_t group = 0;
  // Extended attributes, names and values, POSIX ACLs among them
  // (system.posix_acl_access).
  std::vector<std::pair<std::string, std::string>> attributes;
};
#endif

// Throws "Cannot open file %s" when an in-place rewrite of the file was cut
// short (the program killed, the disk failing) and left the complete new
// content to restore it from.
void CheckNoInterruptedRewrite(const std::string& path, const TFileState& log);

namespace testhooks {
// Called after each piece written during an in-place rewrite.
extern void (*whileWritingInPlace)();
// Called in the last steps of a replacement, after the check that the file
// is unchanged and before the rename.
extern void (*beforeRename)();
}  // namespace testhooks

// A log opened for reading. Anything but a regular file (a folder, a device,
// a pipe) and files of the kernel's pseudo file systems (proc, sysfs and
// the like) are refused, so that a run can neither hang nor read without
// end.
class TInputFile {
 public:
  // Throws "Cannot open file %s". With `shutOutWriters`, other writers
  // are shut out as below.
  explicit TInputFile(const std::string& path, bool shutOutWriters = false);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Reads up to `size` bytes; 0 at the end. Throws "Cannot open file %s"
  // when the system fails the read.
  std::size_t Read(char* buffer, std::size_t size);

  // How the file stood when it was opened.
  const TFileState& State() const { return state_; }
  // Its permission bits (set-id bits left out), owner, group and extended
  // attributes.
  const TFileAccess& Access() const { return access_; }

  // Other writers are shut out, when asked, where the system allows it: on
  // Linux the file is opened under a read lease, so that a program opening it for
  // writing, or truncating it, must wait for the lease to be given back.
  // It is given back at once, in the signal that tells of the writer, and
  // the file then counts as changed. A file another program holds open for
  // writing is refused ("Cannot open file %s"). Where no lease can be had
  // (not the file's owner, a file system without leases) the file is read
  // without one.
  bool HoldsLease() const { return leased_; }
  // A writer came since the file was opened: the lease was given back.
  bool LeaseBroken() const;
  // As LeaseBroken, and also while the signal telling of a writer is still
  // held back.
  bool BreakUnderway() const;
  // Gives the lease back, as before this process opens the file for writing.
  void ReleaseLease();

 private:
  void TakeLease();

  std::string path_;
  int fd_ = -1;
  bool leased_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;  // shares reading only; closed once read to the end
#endif
  TFileState state_;
  TFileAccess access_;
};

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
// the new tail first and given back on failure), and the copy is written
// over the file with SIGINT, SIGTERM, SIGHUP and SIGPIPE held back. From
// the moment the file is first overwritten until it is whole, the copy keeps
// a name: a failure then names it ("Stream write error: the log can be
// restored from ..."), and after a kill CheckNoInterruptedRewrite does.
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

  // The new file gets these permission bits, owner, group and extended
  // attributes (as far as the process may set them) instead of the old
  // file's.
  void TakeAccessFrom(const TFileAccess& access) { access_ = access; }

  // The file really written: the path with symbolic links followed.
  const std::string& Target() const { return target_; }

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

  // Puts the new content in place. Throws "Cannot create file %s" or
  // "Stream write error"; the old file is then untouched and no stray file
  // stays behind.
  void Commit();

  // Drops the new content; the old file stays as it was.
  void Discard();

 private:
  void WriteMore(std::string_view bytes);
  void Flush();
  void FlushToDisk();
  void Send(std::string_view bytes);
  void CommitByRename();
  void CommitInPlace();
#ifdef _WIN32
  void NoRoomBeside(bool exists);
#else
  void PutInPlace();
  bool StatTarget(struct stat& st) const;
  bool MayReplace(const struct stat& st) const;
  void GiveAccess(int fd, const struct stat* old) const;
  void NoRoomBeside(const struct stat* existing, int error);
  void StartCopy(bool beside);
  void StartBuffer();
  bool NameTheTempFile();
  void SetTempPath(std::string path);
  void ClearTempPath();
#endif

  std::string path_;    // as given: the name in messages
  std::string target_;  // the file really written, symbolic links followed
  std::string tempPath_;  // empty while the new file has no name yet
  std::string tempFolder_;  // where the new file is made
  int tempFd_ = -1;
  int straySlot_ = -1;    // where a named new file is listed for removal on a signal
#ifdef _WIN32
  void* tempHandle_ = nullptr;
#endif
  bool inPlace_ = false;
  TMode mode_;
  bool unusable_ = false;  // nothing at all can be written
  int unusableError_ = 0;  // the system's reason for it, when it gave one
  bool done_ = false;
  int writeError_ = 0;
  std::size_t written_ = 0;  // bytes handed to the new file so far
  std::size_t synced_ = 0;   // of those, the ones whose writing to disk has been started
  std::string buffer_;
  // Where Write puts the next bytes in the buffer, and how many more fit
  // there; room_ is 0 whenever the bytes must go the long way (WriteMore):
  // before the buffer is set up, once writing failed or is over, and on
  // Windows always.
  char* next_ = nullptr;
  std::size_t room_ = 0;
  std::optional<TFileState> expected_;
  std::optional<TFileAccess> access_;
  TInputFile* guard_ = nullptr;
};

}  // namespace norvane
