// The file replacer's buffered writing, the same on every platform (see
// replacefile.h): pieces gather in a buffer and go on to the platform's
// Send a buffer at a time. Not the new file itself, which is each
// platform's own.
#include "replacefile.h"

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
  buffer_.resize(kFlushSize);
  next_ = buffer_.data();
  room_ = kFlushSize;
}

void TFileReplacer::WriteMore(std::string_view bytes) {
  if (writeError_ || unusable_ || done_ || next_ == nullptr) return;
  Flush();
  if (bytes.size() >= kFlushSize) {
    Send(bytes);  // a long piece goes straight on
  } else {
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
  }
  room_ = writeError_ ? 0 : kFlushSize - static_cast<std::size_t>(next_ - buffer_.data());
}

void TFileReplacer::Flush() {
  if (next_ == nullptr) return;
  Send(std::string_view(buffer_.data(), static_cast<std::size_t>(next_ - buffer_.data())));
  next_ = buffer_.data();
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
  buffer_.clear();
  buffer_.shrink_to_fit();
  next_ = nullptr;
  room_ = 0;
}

}  // namespace norvane
