// The system's handle of an open file as the shared code of files/ keeps
// it, the one loop that writes a whole piece to it, and the buffer that
// large reads and writes go through. Not a file class: each platform
// opens, reads and closes its files its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace norvane {

// A file descriptor on POSIX systems, a HANDLE on Windows: both fit here,
// and -1 is no file on both (INVALID_HANDLE_VALUE on Windows).
using TSystemFile = std::intptr_t;
inline constexpr TSystemFile kNoFile = -1;

// Writes the first part of `size` bytes, an interrupted call tried again:
// how many bytes, or 0 with the system's reason in `error` (an errno value
// on POSIX systems, a Windows error code there). Each platform's own.
std::size_t WriteSome(TSystemFile file, const char* data, std::size_t size, int& error);

// Writes all `size` bytes; false, with the reason in `error`, when the
// system fails a write.
bool WriteAll(TSystemFile file, const char* data, std::size_t size, int& error);

// A buffer for reading or writing a file in large pieces, beginning on a
// page boundary. The system's copy between the page cache and a buffer
// runs several times slower on some processors (AMD's among them) when the
// two addresses lie 1 to 31 bytes apart within a page, as a large block
// from the heap, 16 bytes into its page, is from a page read at an offset
// that is a multiple of the page. Not zero-filled.
class TPageBuffer {
 public:
  static constexpr std::size_t kPage = 4096;
  TPageBuffer() = default;
  explicit TPageBuffer(std::size_t size) { Reset(size); }
  void Reset(std::size_t size) {
    storage_.reset(new char[size + kPage]);
    const auto at = reinterpret_cast<std::uintptr_t>(storage_.get());
    data_ = storage_.get() + ((kPage - at % kPage) % kPage);
    size_ = size;
  }
  void Free() {
    storage_.reset();
    data_ = nullptr;
    size_ = 0;
  }
  char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  std::unique_ptr<char[]> storage_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace norvane
