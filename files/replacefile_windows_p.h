// Windows only, private to files/: a handle closed on every way out, the
// joining and splitting of paths, the new files of runs that could not
// clean up, removed by the next run, and the records the copies waiting in
// the private folder carry: a backup's copy, and the complete new content
// of a log overwritten in place (replacefile_windows.cpp, which makes
// them, and cutshort_windows.cpp, which finishes or removes them).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace norvane {

// One open handle, closed on every way out.
class THandle {
 public:
  explicit THandle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  void Close() {
    if (Valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }

 private:
  HANDLE h_;
};

// `name` in `folder`, for a path as the program keeps it (UTF-8).
inline std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':')) return folder + name;
  return folder + "\\" + name;
}

// The file name at the end of a path.
inline std::string NameIn(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes from `folder` the new files a run left there (".norvane-" and 6
// or 8 letters and digits: a power cut, a program of before the mark for
// deletion, or a run ended between that mark going and the file taking its
// name), but for one a run still holds open or one made read-only; returns
// their paths.
std::vector<std::string> RemoveLeftovers(const std::string& folder);

// The first line of a backup's copy waiting in the private folder: its
// record of the backup it is for (the backup's full path), before the
// backup's bytes. Written before the copy is flushed, so that the copy is
// never on disk without it.
std::string StagedBackupRecord(const std::string& backupPath);

// Reads the record at the start of the file open as `h`: whether it names
// the backup at `backupPath` (in any letter case, as the system compares
// names); `bytesFrom` is then where the backup's bytes begin.
bool StagedBackupRecordNames(HANDLE h, const std::string& backupPath, LONGLONG& bytesFrom);

// What the name of a log's complete new content in the private folder
// starts with (then the log's file index and a hash of its path), as on
// POSIX systems.
inline constexpr const char* kCompleteCopy = ".norvane-complete-";

// The first two lines of the complete new content of a log overwritten in
// place, waiting in the private folder (CompleteCopyName): the log's full
// path, and the log's size before the overwrite, which the next run weighs
// the log against (a log of another size, or whose part past that size is
// not the new content's, was written since by another program). Written
// before the copy is flushed, as a backup's record is.
std::string CompleteCopyRecord(const std::string& logPath, LONGLONG oldSize);

// Reads the record at the start of the file open as `h`: whether it names
// the log at `logPath`; `oldSize` is then the log's size before the
// overwrite, and `bytesFrom` where the new content begins.
bool CompleteCopyRecordNames(HANDLE h, const std::string& logPath, LONGLONG& oldSize, LONGLONG& bytesFrom);

}  // namespace norvane
