// The platform part of the file claims on POSIX systems (see fileclaims_p.h).
#include <climits>
#include <cstdlib>

#include "fileclaims_p.h"

namespace norvane::claims {

std::optional<std::string> FullPath(const std::string& path) {
  char* full = realpath(path.c_str(), nullptr);
  if (!full) return std::nullopt;
  std::string result(full);
  std::free(full);
  return result;
}

std::string NameKey(const std::string& path) { return path; }

}  // namespace norvane::claims
