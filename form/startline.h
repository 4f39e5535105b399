// The window program's command line, for both windows: whether it asks for
// the help or the version instead of the window, the help's text, and what
// the window says of arguments it cannot take as the log.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace norvane {

enum class TStartRequest { Window, Help, Version };

// What the arguments (the program first) ask for: "--help" or "-h" (and
// "/?" on Windows) the help, "--version" the version line; anything else
// the window.
TStartRequest StartRequest(const std::vector<std::string>& arguments);

// The window program's help in the current language, ending in a line
// break.
std::string WindowHelpText();

// What the window program answers instead of its window when the
// arguments ask for the help or the version (StartRequest), in the
// system's language: the help, the version line, or why the version cannot
// be read (`status` 1). Nothing when they ask for the window.
struct TStartAnswer {
  std::string text;
  int status = 0;
};
std::optional<TStartAnswer> StartAnswer(const std::vector<std::string>& arguments);

// The arguments after the program that the window does not take as its
// log, one line each with the reason: a name that does not exist, a folder
// or anything but a file, and every name after the first (the window takes
// one log). Empty when there are none.
std::string StartRefusal(const std::vector<std::string>& arguments);

}  // namespace norvane
