// The exchange of two files' names: each file then stands under the
// other's name, neither name ever empty of a whole file. One header, a
// file per platform (exchangenames_posix.cpp, exchangenames_windows.cpp).
// Not what is exchanged, nor when it may be (run/undo.h).
#pragma once

#include <string>

namespace norvane {

// Exchanges the files at `a` and `b`, two regular files in one folder.
//
// - Linux: renameat2 with RENAME_EXCHANGE, one step. Where the file system
//   takes no such exchange, three: a second name for the file at `a` (a
//   hard link under a fresh name beside it), the file at `b` renamed over
//   `a`, then that second name renamed over `b`. Each name holds one file
//   whole at every moment; a failure at the last step puts both back.
// - Other POSIX systems: the three steps.
// - Windows: the file at `b` takes `a`'s place by ReplaceFileW, the file
//   that stood there kept under a fresh name beside it, which then takes
//   `b` (MoveFileExW). Name `a` always holds a whole file; `b` is empty of
//   one between the two steps. A failure at the last step names where the
//   file of `a` waits.
//
// Throws a TFileError naming `a` with the system's reason; unless it says
// so ("... the file that stood there is now at %s"), nothing has changed.
void ExchangeNames(const std::string& a, const std::string& b);

namespace testhooks {
// When set, the exchange goes in its steps even where the system could
// make it at once (POSIX).
extern bool exchangeInSteps;
}  // namespace testhooks

}  // namespace norvane
