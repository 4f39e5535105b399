// norvane-cli's run: reads the options, stamps each log given through the
// same run as the window's apply button, and says what happened; the
// program's main (main.cpp) only hands it the arguments.
#pragma once

#include <ostream>

namespace norvane {

// Runs norvane-cli with `argc`/`argv` as main gets them (UTF-8), writing to
// `out` (the counts, the help) and `err` (everything else); returns the
// exit status: 0 done, 1 a file failed or held no log, 2 bad usage, 3 a log
// the line rule misreads was refused. A failed allocation anywhere is
// reported and gives 1.
int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace norvane
