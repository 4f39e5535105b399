#pragma once

#include <stdexcept>
#include <string>

namespace norvane {

// A failed file step of a run. The text is what the user is shown.
class TFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline TFileError CannotOpen(const std::string& path) {
  return TFileError("Cannot open file " + path);
}
inline TFileError CannotCreate(const std::string& path) {
  return TFileError("Cannot create file " + path);
}
inline TFileError FileChanged(const std::string& path) {
  return TFileError("File changed while it was being processed: " + path);
}
inline TFileError StreamWriteError() { return TFileError("Stream write error"); }

}  // namespace norvane
