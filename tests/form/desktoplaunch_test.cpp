// Starting a desktop entry's program for the log (form/desktoplaunch.h):
// the entry's keys, the user's terminal, and a program that needs a
// terminal never started without one.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "desktoplaunch.h"
#include "presenter.h"

using Words = std::vector<std::string>;

// The entry sets Terminal=true three times outside its own group: in a comment, in an action group
// before it and in a group after it. A search of the whole text could take "vim --new" for Exec or
// true for Terminal.
TEST(DesktopEntry, KeysAreReadFromTheDesktopEntryGroupOnly) {
  // The line ends mix LF and CRLF, and Exec has blanks around the equals sign and at its end; the
  // expected "vim %F" has neither those blanks nor the carriage return.
  const std::string entry =
      "# Terminal=true in a comment\n"
      "[Desktop Action new]\nExec=vim --new\nTerminal=true\n"
      "[Desktop Entry]\r\nName=Vim\r\nExec = vim %F \r\nTerminal=false\r\n"
      "[Other]\nTerminal=true\n";
  EXPECT_EQ(norvane::DesktopEntryValue(entry, "Exec"), "vim %F");
  EXPECT_EQ(norvane::DesktopEntryValue(entry, "Name"), "Vim");
  EXPECT_EQ(norvane::DesktopEntryValue(entry, "Icon"), std::nullopt);
  EXPECT_FALSE(norvane::NeedsTerminal(entry));

  // Without a Terminal key the answer is no. The second row has no line break at its end, so an
  // unfinished last line must be read as well.
  const struct {
    const char* entry;
    bool terminal;
  } cases[] = {
      {"[Desktop Entry]\nExec=vim %F\nTerminal=true\n", true},
      {"[Desktop Entry]\nExec=vim %F\nTerminal = true", true},
      {"[Desktop Entry]\nExec=gedit %U\n", false},
      {"[Desktop Entry]\nTerminal=True\n", false},  // the value is "true" exactly
      {"[Desktop Action edit]\nTerminal=true\n[Desktop Entry]\nExec=gedit\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::NeedsTerminal(c.entry), c.terminal) << c.entry;
}

// Two calls make the command: UserTerminal picks the terminal's leading words from what is on the
// path, and LaunchCommand puts them before the program's words. The command stays a list of words,
// so the blank in "my log.adi" needs no quoting.
TEST(DesktopEntry, ATerminalProgramRunsInTheUsersTerminalOrNotAtAll) {
  const Words vim{"vim", "/logs/my log.adi"};
  const struct {
    const char* name;
    // Where two terminals are present, a fixed preference decides, not the sorted order of this
    // set: xdg-terminal-exec wins over x-terminal-emulator, though it sorts after it.
    std::set<std::string> onPath;
    bool needsTerminal;
    Words command;
  } cases[] = {
      {"a desktop program as it is", {}, false, vim},
      {"a terminal program, no terminal: not started", {}, true, {}},
      {"in Debian's terminal", {"x-terminal-emulator", "xterm"}, true,
       {"x-terminal-emulator", "-e", "vim", "/logs/my log.adi"}},
      {"the desktop's chooser first", {"xdg-terminal-exec", "x-terminal-emulator"}, true,
       {"xdg-terminal-exec", "vim", "/logs/my log.adi"}},
      {"GNOME's", {"gnome-terminal", "xterm"}, true, {"gnome-terminal", "--", "vim", "/logs/my log.adi"}},
      {"Xfce's", {"xfce4-terminal"}, true, {"xfce4-terminal", "-x", "vim", "/logs/my log.adi"}},
      {"xterm", {"xterm"}, true, {"xterm", "-e", "vim", "/logs/my log.adi"}},
      {"some other program on the path only", {"bash"}, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Words terminal =
        norvane::UserTerminal([&](std::string_view program) { return c.onPath.contains(std::string(program)); });
    EXPECT_EQ(norvane::LaunchCommand(vim, c.needsTerminal, terminal), c.command);
  }
  EXPECT_EQ(norvane::LaunchCommand({}, false, {"xterm", "-e"}), Words{});  // no program: nothing
}

// %U gives the URL and %f or %F the path; %i gives no word here. An Exec line without a place for
// the file gets the path as its last word, as mousepad does, but an empty line stays empty. Quoted
// text is one word, with its escaped quotes and the doubled percent sign made plain.
TEST(DesktopEntry, ExecLineGetsTheFile) {
  const std::string path = "/logs/my log.adi", url = "file:///logs/my%20log.adi";
  struct {
    const char* exec;
    Words arguments;
  } cases[] = {
      {"gedit --new-window %U", {"gedit", "--new-window", url}},
      {"\"/opt/My Editor/ed\" -n %f %i", {"/opt/My Editor/ed", "-n", path}},
      {"\"a \\\"quoted\\\" word\"", {"a \"quoted\" word", path}},
      {"mousepad", {"mousepad", path}},
      {"sh -c \"echo 100%%\" %F", {"sh", "-c", "echo 100%", path}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::ExecArguments(c.exec, path, url), c.arguments) << c.exec;
}

// The command for an entry: its Exec line for the file, in the user's
// terminal where it needs one, nothing where it needs one and there is none.
TEST(DesktopEntry, CommandRunsTheExecLineInATerminalWhereItNeedsOne) {
  // The lambda returned keeps a view of the name, not a copy, so the name must outlive it; the
  // string literals passed here do.
  const auto only = [](std::string_view present) {
    return [present](std::string_view program) { return program == present; };
  };
  const std::string gui = "[Desktop Entry]\nExec=mousepad %f\n";
  const std::string tui = "[Desktop Entry]\nExec=vim %f\nTerminal=true\n";
  EXPECT_EQ(norvane::DesktopCommand(gui, "/l.adi", "file:///l.adi", only("xterm")), (Words{"mousepad", "/l.adi"}));
  EXPECT_EQ(norvane::DesktopCommand(tui, "/l.adi", "file:///l.adi", only("xterm")),
            (Words{"xterm", "-e", "vim", "/l.adi"}));
  EXPECT_EQ(norvane::DesktopCommand(tui, "/l.adi", "file:///l.adi", only("none")), Words{});
  EXPECT_EQ(norvane::DesktopCommand("[Desktop Entry]\nName=x\n", "/l.adi", "file:///l.adi", only("xterm")), Words{});
}

// A program id is looked for as it is, then with its first "-" as a folder.
TEST(DesktopEntry, AProgramsFileIsLookedForByItsIdThenInItsVendorsFolder) {
  EXPECT_EQ(norvane::DesktopFileNames("mousepad.desktop"), Words{"mousepad.desktop"});
  // Just the first dash becomes a slash: kde4-kate-x gives kde4/kate-x, not kde4/kate/x.
  EXPECT_EQ(norvane::DesktopFileNames("kde4-kate-x.desktop"), (Words{"kde4-kate-x.desktop", "kde4/kate-x.desktop"}));
}

// The type whose program opens the log: its type by name, else text.
TEST(DesktopEntry, TheLogOpensWithTheProgramForItsTypeByNameElseForText) {
  using norvane::TOpener;
  // ForItsType falls back to text/plain when the name gives no type or gives
  // application/octet-stream; ForText gives text/plain even where the name has a type of its own.
  const struct {
    TOpener opener;
    const char* byName;
    const char* type;
  } cases[] = {
      {TOpener::ForItsType, "text/x-adif", "text/x-adif"},
      {TOpener::ForItsType, "", "text/plain"},
      {TOpener::ForItsType, "application/octet-stream", "text/plain"},
      {TOpener::ForText, "text/x-adif", "text/plain"},
      {TOpener::ForText, "", "text/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::OpenerMimeType(c.opener, c.byName), c.type) << c.byName;
}
