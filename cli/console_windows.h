// Windows only: the command line's arguments as UTF-8, Windows' own ways
// with them (wildcards the program expands, "/?"), and standard output and
// error that show every character on a console. Not the program's options.
#pragma once

#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace norvane {

// The arguments wmain received, in UTF-8, as the program keeps every text.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// The arguments as a Windows program takes them, the shell having left
// them as typed: "/?" asks for the help, and a file argument holding "*"
// or "?" stands for the files it matches, in name order, folders left out
// (one matching nothing stays as it is: see IsUnmatchedPattern). Options
// (from "-") are left alone, and after "--" every argument is a file.
std::vector<std::string> WindowsArguments(const std::vector<std::string>& args);

// A file argument that WindowsArguments left holding "*" or "?" (past a
// "\\?\" or "\\.\" prefix): a pattern that matches no file, since no
// Windows file name holds either.
bool IsUnmatchedPattern(const std::string& path);

// Text written to a console in UTF-16 (WriteConsoleW), so that the console
// shows every character whatever its code page. The UTF-8 bytes the
// program writes are held until a character is whole.
class TConsoleBuffer : public std::streambuf {
 public:
  explicit TConsoleBuffer(void* console) : console_(console) {}
  ~TConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  void* console_;  // the console's HANDLE
  std::string pending_;
};

// For as long as it lives, standard output and standard error each go out
// through a TConsoleBuffer where they are a console; where they are
// redirected (a file, a pipe) they stay the UTF-8 bytes they are.
class TConsoleText {
 public:
  TConsoleText();
  ~TConsoleText();
  TConsoleText(const TConsoleText&) = delete;
  TConsoleText& operator=(const TConsoleText&) = delete;

 private:
  struct TStream;
  std::vector<std::unique_ptr<TStream>> streams_;
};

}  // namespace norvane
