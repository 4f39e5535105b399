// The file replacer on Windows (see replacefile.h for its promises and how
// they are kept here): the new file beside the old one, ReplaceFileW, and
// the in-place rewrite from memory. Paths come in as UTF-8 and go to the
// wide functions as UTF-16. Not the buffered writing (replacefile.cpp).
#include <windows.h>

#include <random>

#include "errors.h"
#include "filestate_windows.h"
#include "paths.h"
#include "replacefile.h"
#include "systemfile.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L':'))
    return folder + name;
  return folder + L"\\" + name;
}

// One open handle, closed on every way out.
class THandle {
 public:
  explicit THandle(HANDLE h) : h_(h) {}
  ~THandle() {
    if (Valid()) CloseHandle(h_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

bool Attributes(const std::wstring& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void CheckNoInterruptedRewrite(const std::string&, const TFileState&) {}

// The new file, or in place the new content kept in memory.
struct TFileReplacer::TPlatform {
  HANDLE tempHandle = nullptr;
  std::string content;  // in place: the whole new content
};

TFileReplacer::TFileReplacer(std::string path, TMode mode)
    : path_(std::move(path)), platform_(std::make_unique<TPlatform>()), mode_(mode) {
  target_ = path_;
  const std::wstring target = Utf16(target_);
  DWORD attributes;
  const bool exists = Attributes(target, attributes);
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    unusable_ = true;
    return;
  }
  if (exists && mode_ == TMode::InPlaceWhenNeeded) {
    THandle h(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                          nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (h.Valid() && GetFileInformationByHandle(h.Get(), &info) && info.nNumberOfLinks > 1) {
      inPlace_ = true;  // a new file would take the content away from the other names
      StartBuffer();
      return;
    }
  }
  static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const std::wstring folder = Utf16(FolderOf(target_));
  for (int tries = 0; tries < 100; ++tries) {
    std::wstring name = L".norvane-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (std::size(kLetters) - 1)];
    const std::wstring temp = Join(folder, name);
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      platform_->tempHandle = h;
      tempPath_ = Utf8(temp);
      StartBuffer();
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  // The folder takes no new file; the file itself may still be writable.
  if (exists && (mode_ == TMode::InPlaceWhenNeeded || mode_ == TMode::NewFileAtName)) {
    inPlace_ = true;
    StartBuffer();
  } else {
    unusable_ = true;
  }
}

TFileReplacer::~TFileReplacer() { Discard(); }

void TFileReplacer::CheckWritable() const {
  if (unusable_) throw CannotCreate(path_);
  const std::wstring target = Utf16(target_);
  DWORD attributes;
  if (!Attributes(target, attributes)) return;  // to be created
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) throw CannotCreate(path_);
  THandle h(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr));
  // A file held open without sharing (this run may be reading it) is
  // decided on when it is replaced.
  if (!h.Valid() && GetLastError() != ERROR_SHARING_VIOLATION) throw CannotCreate(path_);
}

void TFileReplacer::Send(std::string_view bytes) {
  if (writeError_ || bytes.empty()) return;
  if (inPlace_) {
    platform_->content.append(bytes);  // written over the file in Commit
    written_ += bytes.size();
    return;
  }
  if (WriteAll(reinterpret_cast<TSystemFile>(platform_->tempHandle), bytes.data(), bytes.size(), writeError_)) {
    written_ += bytes.size();
  }
}

void TFileReplacer::Commit() {
  if (done_) return;
  // The log this run read lets others write it again: its handle goes
  // before the new content takes its place.
  if (guard_) guard_->ReleaseLease();
  if (unusable_) {
    Discard();
    throw CannotCreate(path_);
  }
  if (inPlace_) {
    CommitInPlace();
  } else {
    CommitByRename();
  }
}

// The new content, whole and written through, or the new file gone and the
// failure thrown.
void TFileReplacer::FlushToDisk() {
  Flush();
  if (!writeError_ && !FlushFileBuffers(platform_->tempHandle)) writeError_ = static_cast<int>(GetLastError());
  if (writeError_) {
    Discard();
    throw StreamWriteError(path_);
  }
}

void TFileReplacer::CommitByRename() {
  FlushToDisk();
  const std::wstring target = Utf16(target_);
  const std::wstring temp = Utf16(tempPath_);
  const auto now = StateOf(target_);
  if (expected_ && !(now && *now == *expected_)) {
    Discard();
    throw FileChanged(path_);
  }
  DWORD attributes = 0;
  const bool exists = Attributes(target, attributes);
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    Discard();
    throw CannotCreate(path_);
  }
  HANDLE h = platform_->tempHandle;
  platform_->tempHandle = nullptr;
  if (!CloseHandle(h)) {
    Discard();
    throw StreamWriteError(path_);
  }
  if (!exists && access_) (void)SetFileAttributesW(temp.c_str(), access_->attributes);
  if (testhooks::beforeRename) testhooks::beforeRename();
  bool placed = false;
  if (exists) {
    // The new file takes the old one's attributes (hidden, archive...); its
    // security and streams come with the swap.
    (void)SetFileAttributesW(temp.c_str(), access_ ? access_->attributes : attributes & ~FILE_ATTRIBUTE_TEMPORARY);
    placed = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr) != 0;
    const DWORD error = placed ? 0 : GetLastError();
    // The old file is held open, refused or gone: it stays as it is.
    if (!placed && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                    error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
                    error == ERROR_FILE_NOT_FOUND)) {
      Discard();
      throw CannotCreate(path_);
    }
    // A file system without ReplaceFileW: the new file takes the old one's
    // name.
  }
  if (!placed) {
    placed = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!placed) {
    Discard();
    throw CannotCreate(path_);
  }
  tempPath_.clear();
  DropBuffer();
  done_ = true;
}

void TFileReplacer::CommitInPlace() {
  Flush();
  std::string content;
  content.swap(platform_->content);
  DropBuffer();
  done_ = true;
  const std::wstring target = Utf16(target_);
  DWORD attributes;
  if (Attributes(target, attributes) && (attributes & FILE_ATTRIBUTE_READONLY)) throw CannotCreate(path_);
  // Readers may look on; no one else writes while it is rewritten.
  THandle h(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) throw CannotCreate(path_);
  if (expected_ && !(StateFrom(info) == *expected_)) throw FileChanged(path_);
  const auto SetSize = [&](std::int64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    return SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.Get());
  };
  const auto WriteAt = [&](std::int64_t offset, const char* data, std::size_t size) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    int error = 0;
    const bool ok = SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) &&
                    WriteAll(reinterpret_cast<TSystemFile>(h.Get()), data, size, error);
    if (ok && testhooks::whileWritingInPlace) testhooks::whileWritingInPlace();
    return ok;
  };
  const std::int64_t oldSize = StateFrom(info).size;
  const auto newSize = static_cast<std::int64_t>(content.size());
  // Nothing is overwritten until the room for the whole new content is
  // taken: the part past the old end is written first (a longer size alone
  // may take no room), and a full disk fails there, with the file as it was.
  if (newSize > oldSize) {
    const auto tail = static_cast<std::size_t>(oldSize);
    if (!WriteAt(oldSize, content.data() + tail, content.size() - tail) || !FlushFileBuffers(h.Get())) {
      (void)SetSize(oldSize);
      throw StreamWriteError(path_);
    }
  }
  const auto head = static_cast<std::size_t>(newSize < oldSize ? newSize : oldSize);
  const bool ok = WriteAt(0, content.data(), head) && SetSize(newSize) && FlushFileBuffers(h.Get());
  if (!ok) throw StreamWriteError(path_);
}

void TFileReplacer::Discard() {
  TPlatform& p = *platform_;
  if (p.tempHandle) {
    CloseHandle(p.tempHandle);
    p.tempHandle = nullptr;
  }
  if (!tempPath_.empty()) {
    DeleteFileW(Utf16(tempPath_).c_str());
    tempPath_.clear();
  }
  DropBuffer();
  std::string().swap(p.content);
  done_ = true;
}

}  // namespace norvane
