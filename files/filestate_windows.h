// Windows only: a file's state as the system gives it, for the platform's
// input file and file replacer. Not for code above files/ (filestate.h is).
#pragma once

#include <windows.h>

#include "filestate.h"

namespace norvane {

TFileState StateFrom(const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace norvane
