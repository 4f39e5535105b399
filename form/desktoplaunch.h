// How the Linux window starts the desktop's program for a file, in
// standard C++: a desktop entry's keys, and whether a program that needs a
// terminal (Terminal=true) runs in the user's terminal or is not started
// at all. The toolkit finds the entry and starts the command.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

// The value of `key` in a desktop entry's [Desktop Entry] group (the text
// of a .desktop file); nothing when it has none. Blanks around "=" do not
// count; comments and other groups are passed over.
std::optional<std::string> DesktopEntryValue(std::string_view entry, std::string_view key);

// Whether the entry's program runs in a terminal (Terminal=true).
bool NeedsTerminal(std::string_view entry);

// The user's terminal as the start of a command that runs a program in
// it ({"x-terminal-emulator", "-e"}): the first of the known terminals
// that `onPath` finds (the desktop's own chooser xdg-terminal-exec,
// Debian's x-terminal-emulator, then GNOME's, KDE's, Xfce's terminals and
// xterm); empty when none is there.
std::vector<std::string> UserTerminal(const std::function<bool(std::string_view program)>& onPath);

// The command that starts `program` (a program and its arguments, as the
// entry's Exec line gives them for the file): as it is, or, for a program
// that needs a terminal, inside `terminal` (UserTerminal). Empty when it
// needs a terminal and there is none: such a program is not started, for
// it would run unseen with nothing to read its input.
std::vector<std::string> LaunchCommand(const std::vector<std::string>& program, bool needsTerminal,
                                       const std::vector<std::string>& terminal);

}  // namespace norvane
