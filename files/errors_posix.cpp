// The system's reason for a failure on POSIX systems (see errors.h).
#include <cerrno>
#include <cstring>

#include "errors.h"

namespace norvane {

std::string SystemReason(int systemError) { return std::strerror(systemError); }

bool IsNoSpace(int systemError) { return systemError == ENOSPC || systemError == EDQUOT; }

}  // namespace norvane
