// Windows only: arguments, wildcards and console text (see
// console_windows.h).
#include "console_windows.h"

#include <windows.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string_view>

#include "utf16_windows.h"

namespace norvane {

// `argc` must not be negative: the cast to `size_t` would turn it into a huge reserve. Each string
// owns its bytes, so nothing in the result points into `argv`.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return args;
}

namespace {

// The files a pattern matches, in name order, each with the pattern's
// folder before it; nothing when none does.
std::vector<std::string> Matches(const std::string& pattern) {
  // The separator stays with the folder because the search returns bare names: "logs\*.adi" gives
  // "logs\", and the colon covers "C:*.adi", which gives "C:".
  const auto slash = pattern.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, 0);
  // No match and a failed search look alike here; either way the caller keeps the pattern as
  // typed.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    // In a do-while, `continue` goes to the condition, so the search still advances past a folder.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(Utf8(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  // Byte order of the UTF-8 names, so "B.adi" comes before "a.adi".
  std::sort(names.begin(), names.end());
  for (auto& name : names) name = folder + name;
  return names;
}

}  // namespace

std::vector<std::string> WindowsArguments(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  bool filesOnly = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0) {
      out.push_back(arg);  // the program's own name
      continue;
    }
    if (!filesOnly && arg == "/?") {
      out.push_back("--help");
      continue;
    }
    // From here on neither "/?" nor a leading "-" is special, so "-old*.adi" is expanded as well.
    if (!filesOnly && arg == "--") {
      out.push_back(arg);
      filesOnly = true;
      continue;
    }
    const bool file = filesOnly || !arg.starts_with("-");
    if (file && arg.find_first_of("*?") != std::string::npos) {
      const std::vector<std::string> matches = Matches(arg);
      if (!matches.empty()) {
        out.insert(out.end(), matches.begin(), matches.end());
        continue;
      }
    }
    out.push_back(arg);
  }
  return out;
}

bool IsUnmatchedPattern(const std::string& path) {
  // "\\?\" and "\\.\" before a path are no wildcards.
  std::string_view rest(path);
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  // "\\?\C:\a.adi" is cut to "C:\a.adi" and is no pattern, while "\\?\C:\*.adi" still is one.
  if (rest.size() >= 4 && slash(rest[0]) && slash(rest[1]) && (rest[2] == '?' || rest[2] == '.') && slash(rest[3])) {
    rest.remove_prefix(4);
  }
  return rest.find_first_of("*?") != std::string_view::npos;
}

// The buffer sets up no put area, so single characters arrive here one by one. They only collect
// in `pending_`; nothing reaches the console before `sync()`.
TConsoleBuffer::int_type TConsoleBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  return c;
}

std::streamsize TConsoleBuffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  return n;
}

int TConsoleBuffer::sync() {
  // The last character may still be coming: its first bytes wait.
  std::size_t whole = pending_.size();
  // Looks back for the last lead byte. With E2 82 at the end, 82 is skipped and E2 wants 3 bytes
  // but has 2, so both wait; once AC follows, 3 is not more than 3 and all of it goes out. A lead
  // byte 4 or more back already has its full sequence.
  for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
    const auto c = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (length > back) whole = pending_.size() - back;
    break;
  }
  const std::wstring text = Utf16(std::string_view(pending_).substr(0, whole));
  // Erased before the write, so text that fails to go out is dropped, not repeated by the next
  // `sync()`.
  pending_.erase(0, whole);
  const HANDLE console = static_cast<HANDLE>(console_);
  for (std::size_t at = 0; at < text.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
    DWORD written = 0;
    // A call may write less than the chunk, and the loop goes on from `written`; without the zero
    // check it could spin forever.
    if (!WriteConsoleW(console, text.data() + at, chunk, &written, nullptr) || written == 0) return -1;
    at += written;
  }
  return 0;
}

// One standard stream going to a console, and the buffer it had before.
struct TConsoleText::TStream {
  std::ostream& stream;
  TConsoleBuffer buffer;
  // Must stay declared after `buffer`: members are initialised in this order, and this one's
  // initialiser installs the buffer in the stream.
  std::streambuf* old;
  TStream(std::ostream& s, HANDLE console) : stream(s), buffer(console), old(s.rdbuf(&buffer)) {}
  ~TStream() {
    // Flushed while the buffer is still installed, then the old one is put back before `buffer` is
    // destroyed, or the stream would keep a dangling pointer.
    stream.flush();
    stream.rdbuf(old);
  }
};

TConsoleText::TConsoleText() {
  for (auto [stream, id] : {std::pair<std::ostream*, DWORD>{&std::cout, STD_OUTPUT_HANDLE},
                            std::pair<std::ostream*, DWORD>{&std::cerr, STD_ERROR_HANDLE}}) {
    const HANDLE h = GetStdHandle(id);
    DWORD mode = 0;
    // Only a console has a console mode: a file or a pipe gets the bytes.
    if (h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode)) {
      // Held by pointer, since the stream keeps the buffer's address and a growing vector must not
      // move it.
      streams_.push_back(std::make_unique<TStream>(*stream, h));
    }
  }
}

// Defined here because destroying the `unique_ptr` elements needs the complete `TStream`, which
// the header only declares.
TConsoleText::~TConsoleText() = default;

}  // namespace norvane
