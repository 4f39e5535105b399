#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// A log opened for reading. Anything but a regular file (a folder, a device,
// a pipe) is refused, so that a run can neither hang nor read without end.
class TInputFile {
 public:
  // Throws "Cannot open file %s".
  explicit TInputFile(const std::string& path);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Reads up to `size` bytes; 0 at the end. Throws "Cannot open file %s"
  // when the system fails the read.
  std::size_t Read(char* buffer, std::size_t size);

  // How the file stood when it was opened.
  const TFileState& State() const { return state_; }

 private:
  std::string path_;
  int fd_ = -1;
#ifdef _WIN32
  void* handle_ = nullptr;  // shares reading only; closed once read to the end
#endif
  TFileState state_;
};

// Replaces a file with new content so that the file is never left empty or
// half-written: the content goes to a new file beside it, is synced, and
// only then takes the old file's name. The old file's permission bits, and
// where the process may set them its owner and group, carry over. A file
// reached through a symbolic link is replaced at the link's target and the
// link stays. A file with several names (hard links), or one whose folder
// takes no new file, is rewritten in place, after the space for the new
// content has been reserved; unless in-place rewriting is ruled out, in
// which case such a file gets a new file of its own or is refused.
//
// Errors during writing are kept and reported by Commit, so that a caller
// can finish what has to come first.
class TFileReplacer {
 public:
  enum class TMode {
    InPlaceWhenNeeded,  // keeps hard links and works in a closed folder
    NewFileOnly,        // never half-written, whatever fails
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
  void RequireUnchanged(const TFileState& state) { expected_ = state; }

  // The file really written: the path with symbolic links followed.
  const std::string& Target() const { return target_; }

  void Write(std::string_view bytes);
  bool Failed() const { return writeError_ != 0; }

  // Puts the new content in place. Throws "Cannot create file %s" or
  // "Stream write error"; the old file is then untouched and no stray file
  // stays behind.
  void Commit();

  // Drops the new content; the old file stays as it was.
  void Discard();

 private:
  void Flush();
  void Send(std::string_view bytes);
  void CommitByRename();
  void CommitInPlace();
  void NoRoomBeside(bool exists);
  bool NameTheTempFile();

  std::string path_;    // as given: the name in messages
  std::string target_;  // the file really written, symbolic links followed
  std::string tempPath_;  // empty while the new file has no name yet
  int tempFd_ = -1;
#ifdef _WIN32
  void* tempHandle_ = nullptr;
#endif
  bool inPlace_ = false;
  TMode mode_;
  bool unusable_ = false;  // nothing at all can be written
  bool done_ = false;
  int writeError_ = 0;
  std::size_t written_ = 0;  // bytes handed to the new file so far
  std::size_t synced_ = 0;   // of those, the ones whose writing to disk has been started
  std::string buffer_;
  std::optional<TFileState> expected_;
};

}  // namespace norvane
