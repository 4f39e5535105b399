// Starting a desktop entry's program (see desktoplaunch.h).
#include "desktoplaunch.h"

namespace norvane {

namespace {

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

constexpr TTerminalRow kTerminals[] = {
    {"xdg-terminal-exec", ""},
    {"x-terminal-emulator", "-e"},
    {"gnome-terminal", "--"},
    {"konsole", "-e"},
    {"xfce4-terminal", "-x"},
    {"xterm", "-e"},
};

}  // namespace

std::optional<std::string> DesktopEntryValue(std::string_view entry, std::string_view key) {
  bool inEntry = false;
  while (!entry.empty()) {
    const std::size_t end = entry.find('\n');
    const std::string_view line = Trimmed(entry.substr(0, end));
    entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != key) continue;
    return std::string(Trimmed(line.substr(equals + 1)));
  }
  return std::nullopt;
}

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
  if (terminal.empty()) return {};
  std::vector<std::string> command = terminal;
  command.insert(command.end(), program.begin(), program.end());
  return command;
}

}  // namespace norvane
