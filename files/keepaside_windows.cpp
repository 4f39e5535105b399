// A name kept free on Windows (see keepaside.h): MoveFileExW moves a file
// or a reparse point itself, and without MOVEFILE_REPLACE_EXISTING never
// replaces one.
#include "keepaside.h"

#include <windows.h>

#include <random>

#include "utf16_windows.h"

namespace norvane {

// No folder is held open on Windows (`folder` is kNoFile): the path is used.
TKeptAside::TKeptAside(std::string path, TSystemFile folder) : path_(std::move(path)), folder_(folder) {
  const std::wstring from = Utf16(path_);
  if (GetFileAttributesW(from.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = path_ + ".norvane-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (MoveFileExW(from.c_str(), Utf16(name).c_str(), 0)) {
      aside_ = std::move(name);
      return;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return;
  }
}

TKeptAside::~TKeptAside() { (void)PutBack(); }

bool TKeptAside::PutBack() {
  if (aside_.empty()) return true;
  if (!MoveFileExW(Utf16(aside_).c_str(), Utf16(path_).c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  aside_.clear();
  return true;
}

void TKeptAside::Drop() {
  if (aside_.empty()) return;
  const std::wstring aside = Utf16(aside_);
  // A kept read-only backup is taken away all the same.
  const DWORD attributes = GetFileAttributesW(aside.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    (void)SetFileAttributesW(aside.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  if (!DeleteFileW(aside.c_str())) (void)RemoveDirectoryW(aside.c_str());
  aside_.clear();
}

}  // namespace norvane
