// Windows only: UTF-8 arguments and console (see console_windows.h).
#include "console_windows.h"

#include <windows.h>

#include "utf16_windows.h"

namespace norvane {

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return args;
}

TUtf8Console::TUtf8Console() {
  oldCodePage_ = GetConsoleOutputCP();  // 0 without a console
  if (oldCodePage_ != 0 && oldCodePage_ != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
}

TUtf8Console::~TUtf8Console() {
  if (oldCodePage_ != 0 && oldCodePage_ != CP_UTF8) SetConsoleOutputCP(oldCodePage_);
}

}  // namespace norvane
