// Writing a whole piece to an open file, on every platform (see
// systemfile.h); the system call itself is each platform's WriteSome.
#include "systemfile.h"

namespace norvane {

bool WriteAll(TSystemFile file, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const std::size_t n = WriteSome(file, data, size, error);
    if (n == 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace norvane
