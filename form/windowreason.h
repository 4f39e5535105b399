// The reason of a failed file step as the window gives it, in the window's
// language: the system's reasons a run meets most (a full disk, no
// permission, a read-only disk...) and the program's own, translated in
// po/en.po; any other in the system's words.
#pragma once

#include <string>

#include "errors.h"

namespace norvane {

// The reason of `error` (TFileError::Reason) in the window's language;
// empty when it has none.
std::string WindowReason(const TFileError& error);

}  // namespace norvane
