// norvane-cli's --open: hands a file to the desktop's program for it
// (xdg-open on Linux, ShellExecuteW on Windows).
#pragma once

#include <string>

namespace norvane {

// Asks the desktop to open `path` with the user's program for it. The path
// is handed over as one argument, never through a shell. Returns false when
// the desktop's opener could not be started.
bool OpenWithDesktop(const std::string& path);

}  // namespace norvane
