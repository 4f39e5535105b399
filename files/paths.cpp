// Path helpers (see paths.h).
#include "paths.h"

namespace norvane {

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
#ifdef _WIN32
  const auto nameStart = path.find_last_of("\\/:");
#else
  const auto nameStart = path.rfind('/');
#endif
  const std::size_t from = nameStart == std::string::npos ? 0 : nameStart + 1;
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < from) return path + extension;
  return path.substr(0, dot) + extension;
}

}  // namespace norvane
