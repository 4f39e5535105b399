// The undo of the last run over a log: a note beside its backup of how
// the log and the backup stood once the run put them in place, and the
// exchange of their names that takes the run back (and, done again,
// brings it back). Shows nothing and asks nothing.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "replacefile.h"

namespace norvane {

// Where the note of the last run over the log at `logPath` lies: beside
// its backup, the backup's name with ".undo" added ("log.bak.undo").
std::string UndoNotePath(const std::string& logPath);

// After a run put the new log at `logPath` and the old one at
// `backupPath`: notes which files these are and how they stand (their
// identities, sizes and times of last write). A file at the note's name
// that is no such note is left as it is. False when nothing was noted (an
// undo is then refused for want of a note); never throws.
bool NoteRunForUndo(const std::string& logPath, const std::string& backupPath);

// Why an undo is refused; nothing is changed then.
enum class TUndoRefusal {
  NoBackup,       // no file at the backup's name
  BackupNotALog,  // the backup holds neither <EOH> nor <EOR>
  NoNote,         // no note of a run beside the backup, or a file there that is no such note
  LogChanged,     // the log is not the file the note names, as it stood
  BackupChanged,  // the same for the backup
};

class TUndoRefused : public std::runtime_error {
 public:
  TUndoRefused(TUndoRefusal why, std::string path);
  TUndoRefusal Why() const { return why_; }
  const std::string& Path() const { return path_; }  // the file the refusal is about

 private:
  TUndoRefusal why_;
  std::string path_;
};

// What an undo did.
struct TUndone {
  std::string backupPath;
  bool noted = false;  // the note now tells the exchanged files: a second undo brings the run back
  // An undo cut short had exchanged the log and its backup (all of the
  // exchange, or the rest of it finished as `cutShort` tells) but not noted
  // it: this one only noted it, and exchanged nothing.
  bool earlierExchange = false;
  // What it first finished or undid of a run or an undo cut short, as a
  // run does (FinishCutShortRun), to be said as a run says it.
  std::vector<TCutShortStep> cutShort;
};

// Exchanges the log at `logPath` and its backup (exchangenames.h), when
// both stand as the note of the last run tells, and notes them again as
// they now stand. It holds the log and the backup against runs and other
// undos as a run does (TRunLock: "another run is rewriting this log" once
// the wait is over), and first finishes or undoes what a run or an undo
// cut short left (FinishCutShortRun). An undo cut short in the middle of
// its exchange is thereby finished; one cut short after it, before its
// note, left the two files the note tells exchanged, each as it stood:
// either is only noted (TUndone::earlierExchange), so that the user's
// second try does what the first was to. Throws TUndoRefused when it may
// not (a file changed since), a TFileError when a file step fails (a look
// at the log, the backup or the note among them, with the system's reason).
TUndone UndoLastRun(const std::string& logPath);

// Tells which of `steps`, what the next run or undo over the log at
// `logPath` finished or undid (FinishCutShortRun), were an undo's, by the
// note of the last run and how the log and its backup now stand:
// - the backup's file waiting for its name put in place, where the log
//   and the backup are now the note's two files exchanged: an undo's
//   exchange (a run's new log is never a file the note tells);
// - a second name of the log removed, where both stand as noted: a run's
//   or an undo's first step, which nothing tells apart;
// - a new file removed, where the two stand exchanged: a run's, or the
//   note an undo was writing.
// The others, and all where there is no note, are a run's.
void TellUndoSteps(std::vector<TCutShortStep>& steps, const std::string& logPath);

}  // namespace norvane
