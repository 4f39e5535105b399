// A run ended from outside at a chosen step of putting its files in place,
// for the tests of what such a run leaves on Windows (tests/run/
// windows_test.cpp):
//
//   norvane-killed-run STEP LOG [closed-folder]
//
// STEP is "reading" (the new files written, nothing put in place),
// "staged" (the backup staged, before the log's own commit), "rename-N"
// (just before the run's N-th rename: 1 the backup to its waiting name, 2
// the new log to the log's name, 3 the backup to its own; with
// closed-folder, 1 the backup's copy to its name in the private folder, 2
// the log's complete new content to its name there; a hard-linked log
// has 2 for its complete new content, 3 for the backup), "inplace-N" (just
// after the N-th piece written over a file in place), or
// "none" (the run goes to its end). With closed-folder, the log's folder
// is taken to refuse new files (testhooks::refusesNewFiles): the log and
// its backup are rewritten in place. The run is ended by TerminateProcess, as the task
// manager or a logoff ends a program: none of its own code runs after, and
// the system closes its files. Exit 0 when the run went to its end, 1 with
// the error on standard error when it failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "applyrun.h"
#include "errors.h"
#include "paths.h"
#include "replacefile.h"
#include "utf16_windows.h"

namespace {

std::string step;
std::string closedFolder;
int renames = 0;
int pieces = 0;

void End() { TerminateProcess(GetCurrentProcess(), 9); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && !(argc == 4 && std::wstring(argv[3]) == L"closed-folder")) return 2;
  step = norvane::Utf8(argv[1]);
  const std::string log = norvane::Utf8(argv[2]);
  if (argc == 4) {
    closedFolder = norvane::FolderOf(log);
    norvane::testhooks::refusesNewFiles = [](const std::string& folder) { return folder == closedFolder; };
  }
  norvane::testhooks::whileWritingInPlace = [] {
    if (step == "inplace-" + std::to_string(++pieces)) End();
  };
  norvane::testhooks::beforeCommit = [] {
    if (step == "reading") End();
  };
  norvane::testhooks::betweenCommits = [] {
    if (step == "staged") End();
  };
  norvane::testhooks::beforeRename = [] {
    if (step == "rename-" + std::to_string(++renames)) End();
  };
  try {
    norvane::TApplyRun run(log, {.CW = "5", .SSB = "10", .DIGI = "7"}, {.backup = true});
    run.Stamp();
    if (run.WillWrite()) {
      run.CommitBackup();
      run.CommitLog();
    }
  } catch (const norvane::TFileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
