#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvane {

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

 private:
  std::string path_;
  int fd_ = -1;
};

// Replaces a file with new content so that the file is never left empty or
// half-written: the content goes to a new file beside it, is synced, and
// only then takes the old file's name. The old file's permission bits, and
// where the process may set them its owner and group, carry over. A file
// reached through a symbolic link is replaced at the link's target and the
// link stays. A file with several names (hard links), or one whose folder
// takes no new file, is rewritten in place, after the space for the new
// content has been reserved.
//
// Errors during writing are kept and reported by Commit, so that a caller
// can finish what has to come first.
class TFileReplacer {
 public:
  explicit TFileReplacer(std::string path);
  ~TFileReplacer();  // discards whatever was not committed
  TFileReplacer(const TFileReplacer&) = delete;
  TFileReplacer& operator=(const TFileReplacer&) = delete;

  // Throws "Cannot create file %s" when the file cannot be replaced at all
  // (not a regular file, no write permission, nowhere to write).
  void CheckWritable() const;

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
  bool inPlace_ = false;
  bool unusable_ = false;  // nothing at all can be written
  bool done_ = false;
  int writeError_ = 0;
  std::size_t written_ = 0;  // bytes handed to the new file so far
  std::size_t synced_ = 0;   // of those, the ones whose writing to disk has been started
  std::string buffer_;
};

}  // namespace norvane
