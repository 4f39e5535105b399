// The file replacer's buffered writing and the order of a commit's steps,
// the same on every platform (see replacefile.h): pieces gather in a
// buffer and go on to the platform's Send a buffer at a time, and a commit
// by a new file takes its steps in one order (CommitByRename), each the
// platform's own (replacefile_p.h). Not the new file itself, nor the
// overwrite in place, which are each platform's own.
#include "replacefile.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "replacefile_p.h"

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

void TFileReplacer::Commit() {
  if (done_) return;
  TSteps::BeforeCommit(*this);
  if (unusable_) {
    Discard();
    throw Unusable();
  }
  if (inPlace_) {
    CommitInPlace();
  } else {
    CommitByRename();
  }
}

// The new content, whole and synced, or the new file gone and the failure
// thrown.
void TFileReplacer::FlushToDisk() {
  Flush();
  if (!writeError_) writeError_ = TSteps::SyncNewFile(*this);
  if (writeError_) {
    const int error = writeError_;
    Discard();
    throw StreamWriteError(path_, error);
  }
}

// A new file takes the name: settled, synced, closed, checked and put in
// place, and only then is the name sure to be on disk. Each step is the
// platform's own (replacefile_p.h); a step that fails drops the new file
// and throws, leaving the old file at its name.
void TFileReplacer::CommitByRename() {
  TSteps::BeforeSync(*this);
  FlushToDisk();
  TSteps::CloseNewFile(*this);
  TSteps::PutInPlace(*this);
  done_ = true;
  room_ = 0;
  replaced_ = true;
  TSteps::MakeNameDurable(*this);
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
