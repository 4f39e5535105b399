// norvane-cli: stamps the transmitter power into ADIF logs from the command
// line (clirun.h). Here only the arguments, as each system hands them over.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "clirun.h"
#ifdef _WIN32
#include "console_windows.h"
#endif

#ifdef _WIN32
// Arguments come as UTF-16, so that any path reaches the run whole, and
// are taken as Windows programs take them (wildcards, "/?"); a console
// gets its text in UTF-16.
int wmain(int argc, wchar_t** argv) {
  try {
    const norvane::TConsoleText console;
    std::vector<std::string> args = norvane::WindowsArguments(norvane::Utf8Arguments(argc, argv));
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    return norvane::RunCli(static_cast<int>(args.size()), pointers.data(), std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "norvane-cli: out of memory" << std::endl;
    return 1;
  }
}
#else
int main(int argc, char** argv) { return norvane::RunCli(argc, argv, std::cout, std::cerr); }
#endif
