// The file replacer and the input file on Windows: the same promises as
// replacefile.cpp gives on POSIX systems, with the system's own means. Paths
// come in as UTF-8 and go to the wide functions as UTF-16.
//
// Differences that follow from the platform:
// - A log being read is opened with sharing for readers only, so no other
//   program can write it meanwhile; one that already holds it open for
//   writing makes the open fail. The handle is closed once the log has been
//   read to its end, so that the new log can take its name.
// - The new file is put in place with ReplaceFileW, which keeps the old
//   file's attributes, security and streams; where that cannot work (a file
//   system without it), with MoveFileExW. A read-only file is refused, never
//   replaced.
// - Symbolic links (reparse points) are not followed: the name given is the
//   name replaced.
// - There are no leases: the sharing above shuts writers out whether or not
//   they are asked to be, so a reader never counts its lease as broken, and
//   giving the lease back closes the read handle, as the reader does at the
//   end of the file.
// - A new file made in place of a name (the backup) takes the attributes
//   handed to TakeAccessFrom, read-only left out; its security is its
//   folder's, as for any new file there.
// - A log rewritten in place is written from memory, the part past the old
//   end first, and leaves no complete copy behind: there is none for
//   CheckNoInterruptedRewrite to find, so it checks nothing.

#include <windows.h>

#include <random>

#include "errors.h"
#include "replacefile.h"
#include "utf16_windows.h"

namespace norvane {

namespace {

constexpr std::size_t kFlushSize = std::size_t{1} << 20;
constexpr DWORD kMaxChunk = DWORD{1} << 30;

std::wstring FolderOf(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    // "C:log.adi" lies in the current folder of drive C.
    return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  }
  if (slash == 0 || path[slash - 1] == L':') return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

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

TFileState StateFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  TFileState s;
  s.volume = info.dwVolumeSerialNumber;
  s.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  s.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  s.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                         info.ftLastWriteTime.dwLowDateTime);
  return s;
}

bool Attributes(const std::wstring& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES;
}

bool WriteAll(HANDLE h, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const DWORD chunk = size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) {
      error = static_cast<int>(GetLastError());
      if (error == 0) error = ERROR_WRITE_FAULT;
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

void (*testhooks::whileWritingInPlace)() = nullptr;
void (*testhooks::beforeRename)() = nullptr;

void CheckNoInterruptedRewrite(const std::string&, const TFileState&) {}

std::optional<TFileState> StateOf(const std::string& path) {
  // No data access asked: this works while another program holds the file.
  THandle h(CreateFileW(Utf16(path).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!h.Valid() || !GetFileInformationByHandle(h.Get(), &info)) return std::nullopt;
  return StateFrom(info);
}

// --- TInputFile ---

TInputFile::TInputFile(const std::string& path, bool) : path_(path) {
  // Readers may share it; a writer may not, neither now nor while it is read.
  HANDLE h = CreateFileW(Utf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw CannotOpen(path_);
  BY_HANDLE_FILE_INFORMATION info;
  // Only files on a disk: no console, pipe or device.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    throw CannotOpen(path_);
  }
  handle_ = h;
  state_ = StateFrom(info);
  access_.attributes = info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
}

bool TInputFile::LeaseBroken() const { return false; }
bool TInputFile::BreakUnderway() const { return false; }

void TInputFile::ReleaseLease() {
  if (handle_) {
    CloseHandle(handle_);
    handle_ = nullptr;
  }
}

TInputFile::~TInputFile() {
  if (handle_) CloseHandle(handle_);
}

std::size_t TInputFile::Read(char* buffer, std::size_t size) {
  if (!handle_) return 0;
  const DWORD chunk = size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!ReadFile(handle_, buffer, chunk, &n, nullptr)) throw CannotOpen(path_);
  if (n == 0 && size > 0) {
    // Read whole: the name is free again for the rewrite to take.
    CloseHandle(handle_);
    handle_ = nullptr;
  }
  return n;
}

// --- TFileReplacer ---

TFileReplacer::TFileReplacer(std::string path, TMode mode) : path_(std::move(path)), mode_(mode) {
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
      return;
    }
  }
  static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const std::wstring folder = FolderOf(target);
  for (int tries = 0; tries < 100; ++tries) {
    std::wstring name = L".norvane-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (std::size(kLetters) - 1)];
    const std::wstring temp = Join(folder, name);
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      tempHandle_ = h;
      tempPath_ = Utf8(temp);
      buffer_.reserve(kFlushSize);
      return;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  NoRoomBeside(exists);
}

TFileReplacer::~TFileReplacer() { Discard(); }

void TFileReplacer::NoRoomBeside(bool exists) {
  // The folder takes no new file; the file itself may still be writable.
  if (exists && (mode_ == TMode::InPlaceWhenNeeded || mode_ == TMode::NewFileAtName)) {
    inPlace_ = true;
  } else {
    unusable_ = true;
  }
}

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

void TFileReplacer::WriteMore(std::string_view bytes) {
  if (writeError_ || unusable_ || done_) return;
  if (inPlace_ || buffer_.size() + bytes.size() < kFlushSize) {
    buffer_.append(bytes);
    return;
  }
  Flush();
  if (bytes.size() >= kFlushSize) {
    Send(bytes);  // a long piece goes straight to the file
  } else {
    buffer_.append(bytes);
  }
}

void TFileReplacer::Flush() {
  Send(buffer_);
  buffer_.clear();
}

void TFileReplacer::Send(std::string_view bytes) {
  if (writeError_ || bytes.empty()) return;
  if (WriteAll(tempHandle_, bytes.data(), bytes.size(), writeError_)) written_ += bytes.size();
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

void TFileReplacer::CommitByRename() {
  Flush();
  if (!writeError_ && !FlushFileBuffers(tempHandle_)) writeError_ = static_cast<int>(GetLastError());
  if (writeError_) {
    Discard();
    throw StreamWriteError(path_);
  }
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
  HANDLE h = tempHandle_;
  tempHandle_ = nullptr;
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
  done_ = true;
}

void TFileReplacer::CommitInPlace() {
  std::string content;
  content.swap(buffer_);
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
    const bool ok = SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) && WriteAll(h.Get(), data, size, error);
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
  if (tempHandle_) {
    CloseHandle(tempHandle_);
    tempHandle_ = nullptr;
  }
  if (!tempPath_.empty()) {
    DeleteFileW(Utf16(tempPath_).c_str());
    tempPath_.clear();
  }
  buffer_.clear();
  buffer_.shrink_to_fit();
  done_ = true;
}

}  // namespace norvane
