// Starting a desktop entry's program (see desktoplaunch.h).
#include "desktoplaunch.h"

#include "presenter.h"

namespace norvane {

namespace {

// Returns a view into the caller's text, valid only while that text lives. A carriage return
// counts as blank, so a file with CRLF line ends still matches "[Desktop Entry]" and "true".
std::string_view Trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The known terminals and what makes each run the program that follows.
struct TTerminalRow {
  std::string_view program;
  std::string_view runOption;  // empty: the program follows at once
};

// The order of the rows is the order of preference, since UserTerminal stops at the first one
// found.
constexpr TTerminalRow kTerminals[] = {
    {"xdg-terminal-exec", ""},
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-x"},
    {"xterm", "-e"},
};

// The Exec line's words, by its quoting rules.
std::vector<std::string> Words(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // Set once a word has begun, even if nothing is in it yet: "" in quotes gives an empty argument,
  // while a run of blanks gives none.
  bool any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // Escapes work only inside quotes; outside them a backslash is an ordinary character.
      if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  // The last word has no blank after it to end it, so it is added here.
  if (any) words.push_back(word);
  return words;
}

}  // namespace

std::string OpenerMimeType(TOpener opener, std::string_view byName) {
  const bool none = byName.empty() || byName == "application/octet-stream";
  return std::string(opener == TOpener::ForText || none ? "text/plain" : byName);
}

std::vector<std::string> ExecArguments(std::string_view exec, const std::string& path, const std::string& url) {
  std::vector<std::string> arguments;
  bool fileGiven = false;
  for (std::string word : Words(exec)) {
    if (word == "%f" || word == "%F" || word == "%u" || word == "%U") {
      arguments.push_back(word == "%f" || word == "%F" ? path : url);
      fileGiven = true;
    } else if (word.size() == 2 && word[0] == '%') {
      continue;  // %i, %c, %k and the deprecated codes give nothing here
    } else {
      // The search goes on one past the "%" that was kept, so that it is not paired again:
      // "a%%%%b" becomes "a%%b".
      for (std::size_t at = word.find("%%"); at != std::string::npos; at = word.find("%%", at + 1))
        word.erase(at, 1);
      arguments.push_back(word);
    }
  }
  // An Exec line without words must stay empty: with the path added, the file itself would be
  // taken for the program.
  if (!arguments.empty() && !fileGiven) arguments.push_back(path);
  return arguments;
}

std::vector<std::string> DesktopCommand(std::string_view entry, const std::string& path, const std::string& url,
                                        const std::function<bool(std::string_view program)>& onPath) {
  // An entry without Exec reads as an empty line and so gives no command. UserTerminal, and with
  // it `onPath`, is asked only when the entry needs a terminal.
  const std::vector<std::string> program = ExecArguments(DesktopEntryValue(entry, "Exec").value_or(""), path, url);
  // A program that needs a terminal runs in the user's one, or not at all.
  return LaunchCommand(program, NeedsTerminal(entry), NeedsTerminal(entry) ? UserTerminal(onPath) : std::vector<std::string>{});
}

std::optional<std::string> DesktopEntryValue(std::string_view entry, std::string_view key) {
  bool inEntry = false;
  while (!entry.empty()) {
    const std::size_t end = entry.find('\n');
    const std::string_view line = Trimmed(entry.substr(0, end));
    // The text moves on before any `continue` below, so each pass consumes a line. A last line
    // without a line feed leaves nothing and ends the loop.
    entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Each group header sets this anew, so keys of a group that follows the entry's own are not
      // taken.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    // Only the first "=" splits the line, so "Exec=env A=1 prog" gives "env A=1 prog". The key
    // must match whole: "Name[de]" does not answer for "Name". The first match wins.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != key) continue;
    return std::string(Trimmed(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::vector<std::string> DesktopFileNames(std::string_view id) {
  std::vector<std::string> names{std::string(id)};
  if (const std::size_t dash = id.find('-'); dash != std::string_view::npos) {
    names.push_back(names[0]);
    // The position found in `id` holds here because names[1] is a plain copy of it.
    names[1][dash] = '/';
  }
  return names;
}

// A missing key compares unequal to "true", so such a program runs without a terminal. The
// comparison is exact, case included.
bool NeedsTerminal(std::string_view entry) { return DesktopEntryValue(entry, "Terminal") == "true"; }

std::vector<std::string> UserTerminal(const std::function<bool(std::string_view program)>& onPath) {
  for (const TTerminalRow& row : kTerminals) {
    if (!onPath(row.program)) continue;
    std::vector<std::string> command{std::string(row.program)};
    if (!row.runOption.empty()) command.emplace_back(row.runOption);
    return command;
  }
  return {};
}

std::vector<std::string> LaunchCommand(const std::vector<std::string>& program, bool needsTerminal,
                                       const std::vector<std::string>& terminal) {
  if (program.empty()) return {};
  if (!needsTerminal) return program;
  // Tested only after `needsTerminal`, so a missing terminal does not stop a program that needs
  // none.
  if (terminal.empty()) return {};
  std::vector<std::string> command = terminal;
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

}  // namespace norvane
