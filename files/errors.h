// The error a failed file step throws, with the file it is about and the
// system's reason, and the few texts it comes with. Not how a front end
// shows it.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace norvane {

// What kind of failure a file step met, for a front end to decide by (what
// to tell of the log, which exit code): never the text.
enum class TFileErrorKind {
  Other,           // a failure about no particular file, or none of these
  CannotOpen,      // the log could not be opened or read
  CannotCreate,    // the file cannot be written at all (access, a folder at its name, ...)
  ChangedElsewhere,  // another program changed the log meanwhile; it is left as it now stands
  WriteFailed,     // writing or syncing failed; nothing was put in place unless the run says so
  CutShort,        // the log is partly overwritten; the error names its complete new content
  NoSpace,         // too little room on the disk for the new log
  AnotherRun,      // another run is rewriting this log
};

// A failed file step of a run. The text (what()) is what the user is shown;
// the error also carries the file it is about and, where the system gave
// one, the system's reason, so that a front end can name the file and give
// the reason however it shows them.
class TFileError : public std::runtime_error {
 public:
  // A failure about no particular file.
  explicit TFileError(const std::string& text, TFileErrorKind kind = TFileErrorKind::Other)
      : std::runtime_error(text), kind_(kind) {}
  // `format` holds "%s" where the path goes, or none when the text does not
  // name the file ("Stream write error"). `detail` follows the text after
  // ": " in every front end; the system's reason (`systemError`, an errno
  // value, on Windows a Windows error code) only where a front end asks for
  // it.
  TFileError(TFileErrorKind kind, std::string format, std::string path, int systemError = 0,
             std::string detail = {});

  // Gives the reason in words where the system has no fitting one.
  TFileError& Because(std::string reason) {
    reason_ = std::move(reason);
    return *this;
  }

  // The kind, for a caller that decides by it.
  TFileErrorKind Kind() const { return kind_; }
  TFileError& As(TFileErrorKind kind) {
    kind_ = kind;
    return *this;
  }

  const std::string& Path() const { return path_; }
  int SystemError() const { return systemError_; }
  // Whether the text names the file; otherwise a front end says which file.
  bool NamesPath() const { return format_.find("%s") != std::string::npos; }

  // The system's reason in its words, or the one given by Because; empty
  // when there is none.
  std::string Reason() const;

  // The text with the path as `showPath` gives it, followed by the system's
  // reason ("Cannot create file x: Too many open files") when `withReason`.
  std::string Text(const std::function<std::string(const std::string&)>& showPath, bool withReason) const;

 private:
  TFileErrorKind kind_ = TFileErrorKind::Other;
  std::string format_;
  std::string path_;
  int systemError_ = 0;
  std::string detail_;
  std::string reason_;
};

// The system's own words for `systemError` (strerror, or on Windows
// FormatMessageW): "No such file or directory".
std::string SystemReason(int systemError);

// A system error that means the disk is full (ENOSPC, ERROR_DISK_FULL, ...).
bool IsNoSpace(int systemError);

inline TFileError CannotOpen(const std::string& path, int systemError = 0, std::string detail = {}) {
  return TFileError(TFileErrorKind::CannotOpen, "Cannot open file %s", path, systemError, std::move(detail));
}
inline TFileError CannotCreate(const std::string& path, int systemError = 0, std::string detail = {}) {
  return TFileError(IsNoSpace(systemError) ? TFileErrorKind::NoSpace : TFileErrorKind::CannotCreate,
                    "Cannot create file %s", path, systemError, std::move(detail));
}
inline TFileError FileChanged(const std::string& path, std::string detail = {}) {
  return TFileError(TFileErrorKind::ChangedElsewhere, "File changed while it was being processed: %s", path, 0,
                    std::move(detail));
}
// `path` is the file whose writing failed; the text does not name it.
inline TFileError StreamWriteError(const std::string& path, int systemError = 0, std::string detail = {}) {
  return TFileError(IsNoSpace(systemError) ? TFileErrorKind::NoSpace : TFileErrorKind::WriteFailed,
                    "Stream write error", path, systemError, std::move(detail));
}
// The log is partly overwritten in place; `detail` names its complete new content.
inline TFileError CutShort(const std::string& path, int systemError, std::string detail) {
  return TFileError(TFileErrorKind::CutShort, "Stream write error", path, systemError, std::move(detail));
}
// Another run holds the log.
inline TFileError AnotherRun(const std::string& path) {
  return TFileError(TFileErrorKind::AnotherRun, "Cannot open file %s", path, 0, "another run is rewriting this log");
}

}  // namespace norvane
