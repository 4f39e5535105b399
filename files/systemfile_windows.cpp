// The write call of systemfile.h on Windows.
#include <windows.h>

#include "systemfile.h"

namespace norvane {

std::size_t WriteSome(TSystemFile file, const char* data, std::size_t size, int& error) {
  constexpr DWORD kMaxChunk = DWORD{1} << 30;  // one call takes a DWORD's worth
  const DWORD chunk = size > kMaxChunk ? kMaxChunk : static_cast<DWORD>(size);
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(file), data, chunk, &written, nullptr) || written == 0) {
    error = static_cast<int>(GetLastError());
    if (error == 0) error = ERROR_WRITE_FAULT;
    return 0;
  }
  return written;
}

}  // namespace norvane
