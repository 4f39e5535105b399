// The platform part of the file claims on POSIX systems (see fileclaims_p.h).
#include <climits>
#include <cstdlib>
#include <memory>

#include "fileclaims_p.h"

namespace norvane::claims {

std::optional<std::string> FullPath(const std::string& path) {
  // Freed however the copy ends: a failed allocation of it too.
  const std::unique_ptr<char, decltype(&std::free)> full(realpath(path.c_str(), nullptr), &std::free);
  if (!full) return std::nullopt;
  return std::string(full.get());
}

std::string NameKey(const std::string& path) { return path; }

}  // namespace norvane::claims
