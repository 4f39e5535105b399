// The exchange of two files' names: each file then stands under the
// other's name, neither name ever empty of a whole file. One header, a
// file per platform (exchangenames_posix.cpp, exchangenames_windows.cpp).
// Not what is exchanged, nor when it may be (run/undo.h).
#pragma once

#include <string>

namespace norvane {

// Exchanges the files at `a` and `b`, two regular files in one folder
// (the log and its backup, for an undo).
//
// - Linux: renameat2 with RENAME_EXCHANGE, one step. Where the file system
//   takes no such exchange, three: the file at `a` gets a second name that
//   says it waits to become `b` (B.norvane-backup-XXXXXXXX, a backup
//   waiting for its name), the file at `b` is renamed over `a`, then the
//   waiting name renamed over `b`; the folder is synced after each. Name
//   `a` holds a whole file at every moment; `b` is empty of one between
//   the last two steps, while its file waits under the waiting name. A run
//   cut short at any step is finished by the next (FinishCutShortRun): a
//   second name of the file at `a` is removed, a waiting file that is not
//   the one at `a` takes `b`. A failure at the last step puts both back.
// - Other POSIX systems: the three steps.
// - Windows: the file at `b` takes `a`'s place by ReplaceFileW, the file
//   that stood there kept under such a waiting name beside it, which then
//   takes `b` (MoveFileExW). A failure at the last step names where the
//   file of `a` waits.
//
// Throws a TFileError naming `a` with the system's reason; unless it says
// so ("... the file that stood there is now at %s", "... not yet on
// disk"), nothing has changed. Call it holding both files against runs
// (TRunLock).
void ExchangeNames(const std::string& a, const std::string& b);

namespace testhooks {
// When set, the exchange goes in its steps even where the system could
// make it at once (POSIX).
extern bool exchangeInSteps;
}  // namespace testhooks

}  // namespace norvane
