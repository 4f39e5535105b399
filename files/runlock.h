// One run per log at a time: the hold a run keeps on its log from the
// moment it opens it until it is dropped, so that a second run on the same
// log (a second window, norvane-cli started twice, a script) waits a moment
// and then refuses, instead of the two putting their backups over each
// other. Not the lease that keeps other programs out while the log is
// overwritten (replacefile.h).
#pragma once

#include <string>

#include "inputfile.h"
#include "replacefile.h"

namespace norvane {

class TRunLock {
 public:
  // How long a second run waits for the first before it refuses.
  static constexpr int kWaitMilliseconds = 2000;

  TRunLock() = default;
  ~TRunLock();
  TRunLock(const TRunLock&) = delete;
  TRunLock& operator=(const TRunLock&) = delete;

  // Holds the log at `path`, opened as `reader`, against other runs. Throws
  // "Cannot open file %s: another run is rewriting this log"
  // (TFileErrorKind::AnotherRun) when another run holds it for longer than
  // kWaitMilliseconds, or replaced it while this one waited.
  //
  // POSIX: an open file description lock (flock) on the log as read; the
  // new log, once made, is held too (TFileReplacer::
  // HoldNewFileAgainstOtherRuns), so that whichever file stands at the
  // log's name is held until the run ends; a run that waited checks that
  // the name still holds the file it read. A run whose read lease breaks
  // while it waits (the run it waits for opened the log to overwrite it in
  // place, and waits for every other open of the log to go) refuses at once. An overwrite in place takes the
  // hold over with the descriptor it writes through, and keeps it to the
  // end of the run; in the moment between, its new file is named and held
  // in the private folder, where a run arriving then finds it
  // (FinishCutShortRun). Windows: a named mutex
  // of the session for the log's full path, released by the system should
  // the program die.
  // Returns false where the hold came at once but the log no longer stands
  // as `reader` opened it (another run replaced or overwrote it in the
  // moment before): the caller reads it again.
  [[nodiscard]] bool Hold(const std::string& path, const TInputFile& reader);
  // Also holds the run's new log, where the platform holds files.
  void HoldNewLog(const std::string& path, TFileReplacer& log);

  // Holds the file at `path` against runs as Hold does, by a descriptor of
  // the lock's own that leaves the name free to be renamed and replaced
  // (an undo's exchange of the log and its backup): one file per lock.
  // Throws as Hold does, or "Cannot open file %s" with the system's reason.
  void HoldFile(const std::string& path);

 private:
  [[maybe_unused]] void* mutex_ = nullptr;  // Windows: the mutex's handle
  [[maybe_unused]] int fd_ = -1;            // POSIX: the descriptor HoldFile opened
};

}  // namespace norvane
