#pragma once

// Windows only: the command line's arguments as UTF-8, and a console that
// shows UTF-8.

#include <string>
#include <vector>

namespace norvane {

// The arguments wmain received, in UTF-8, as the program keeps every text.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);

// For as long as it lives, the console shows what the program writes as
// UTF-8 (the count message, errors naming Cyrillic paths); the console's
// code page is given back at the end. Output that goes to a file or a pipe
// is the same UTF-8 bytes.
class TUtf8Console {
 public:
  TUtf8Console();
  ~TUtf8Console();
  TUtf8Console(const TUtf8Console&) = delete;
  TUtf8Console& operator=(const TUtf8Console&) = delete;

 private:
  unsigned oldCodePage_ = 0;
};

}  // namespace norvane
