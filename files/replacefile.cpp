// The file replacer's buffered writing, the same on every platform (see
// replacefile.h): pieces gather in a buffer and go on to the platform's
// Send a buffer at a time. Not the new file itself, which is each
// platform's own.
#include "replacefile.h"

#include <algorithm>
#include <cstring>

#include "errors.h"

namespace norvane {

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;

}  // namespace

void (*testhooks::whileWritingInPlace)() = nullptr;
void (*testhooks::beforeRename)() = nullptr;
void (*testhooks::fileSystemSpace)(testhooks::TFileSystemSpace&) = nullptr;
long (*testhooks::leaseBreakTime)(long) = nullptr;
int (*testhooks::sync)(int) = nullptr;

void TFileReplacer::StartBuffer() {
  buffer_.Reset(kFlushSize);
  next_ = buffer_.Data();
  room_ = kFlushSize;
}

void TFileReplacer::WriteMore(std::string_view bytes) {
  if (writeError_ || unusable_ || done_ || next_ == nullptr) return;
  // The buffer filled up, and sent.
  const std::size_t first = std::min(bytes.size(), kFlushSize - static_cast<std::size_t>(next_ - buffer_.Data()));
  std::memcpy(next_, bytes.data(), first);
  next_ += first;
  bytes.remove_prefix(first);
  if (next_ == buffer_.Data() + kFlushSize) Flush();
  // Whole buffers' worth of a long piece go straight on; the rest waits.
  if (const std::size_t whole = bytes.size() - bytes.size() % kFlushSize) {
    Send(bytes.substr(0, whole));
    bytes.remove_prefix(whole);
  }
  if (!writeError_) {
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
  }
  room_ = writeError_ ? 0 : kFlushSize - static_cast<std::size_t>(next_ - buffer_.Data());
}

void TFileReplacer::Flush() {
  if (next_ == nullptr) return;
  Send(std::string_view(buffer_.Data(), static_cast<std::size_t>(next_ - buffer_.Data())));
  next_ = buffer_.Data();
  room_ = writeError_ ? 0 : kFlushSize;
}

void TFileReplacer::FinishWriting() {
  if (done_) return;
  // The errors kept are the system's own codes (errno, or a Windows error
  // code), which SystemReason words.
  if (unusable_) {
    const TFileError error = Unusable();
    Discard();
    throw error;
  }
  Flush();
  if (writeError_) {
    const int error = writeError_;
    Discard();
    throw StreamWriteError(path_, error);
  }
}

TFileError TFileReplacer::Unusable() const {
  TFileError error = CannotCreate(path_, unusableError_);
  if (!unusableReason_.empty()) error.Because(unusableReason_);
  return error;
}

void TFileReplacer::DropBuffer() {
  buffer_.Free();
  next_ = nullptr;
  room_ = 0;
}

}  // namespace norvane
