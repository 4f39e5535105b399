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

enum class TOpener;  // presenter.h

// The MIME type whose desktop program opens a file as `opener` asks: plain
// text for the program for text; else `byName`, the type the file's name
// gives, or plain text where its name gives none (empty, or the catch-all
// application/octet-stream).
std::string OpenerMimeType(TOpener opener, std::string_view byName);

// The value of `key` in a desktop entry's [Desktop Entry] group (the text
// of a .desktop file); nothing when it has none. Blanks around "=" do not
// count; comments and other groups are passed over.
std::optional<std::string> DesktopEntryValue(std::string_view entry, std::string_view key);

// Where the desktop file of a program id ("org.gnome.TextEditor.desktop")
// may lie below an application folder, in the order looked at: by its id,
// then, for an id with a "-", with the first "-" as a folder
// ("vendor-app.desktop" at "vendor/app.desktop").
std::vector<std::string> DesktopFileNames(std::string_view id);

// Whether the entry's program runs in a terminal (Terminal=true).
bool NeedsTerminal(std::string_view entry);

// The program and arguments a desktop entry's Exec line gives for one
// local file `path` (whose URL is `url`): the line's words by its quoting
// rules (a word in double quotes may hold blanks, "\" escapes the next
// character in it), %f and %F the path, %u and %U the URL, "%%" a "%",
// the other field codes nothing; the path last where no code names the
// file. Empty when the line names no program.
std::vector<std::string> ExecArguments(std::string_view exec, const std::string& path, const std::string& url);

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

// The command that opens `path` (whose URL is `url`) with the program of
// the desktop entry `entry` (the text of its .desktop file): its Exec line
// for the file (ExecArguments), in the user's terminal where the program
// needs one (LaunchCommand, UserTerminal with `onPath`). Empty when there
// is nothing to start.
std::vector<std::string> DesktopCommand(std::string_view entry, const std::string& path, const std::string& url,
                                        const std::function<bool(std::string_view program)>& onPath);

}  // namespace norvane
