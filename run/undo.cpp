// The note of the last run and its undo (undo.h).

#include "undo.h"

#include <memory>
#include <optional>
#include <sstream>

#include "adifrecords.h"
#include "errors.h"
#include "exchangenames.h"
#include "filestate.h"
#include "inputfile.h"
#include "paths.h"
#include "replacefile.h"
#include "runlock.h"
#include "systemfile.h"

namespace norvane {

namespace {

constexpr const char* kNoteHead = "norvane last run 1";

struct TNote {
  TFileState log;
  TFileState backup;
};

std::string Line(const char* name, const TFileState& s) {
  return std::string(name) + " " + std::to_string(s.device) + " " + std::to_string(s.index) + " " +
         std::to_string(s.size) + " " + std::to_string(s.modified) + "\n";
}

// The note at `path`: nothing when there is none, or it is no such note.
// Throws a TFileError, with the system's reason, where a file there cannot
// be read.
std::optional<TNote> ReadNote(const std::string& path) {
  int error = 0;
  if (!StateOf(path, error)) {
    if (error != 0) throw CannotOpen(path, error);
    return std::nullopt;
  }
  TInputFile in(path);
  std::string text(4096, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const std::size_t n = in.Read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  std::istringstream lines(text);
  std::string head;
  if (!std::getline(lines, head) || head != kNoteHead) return std::nullopt;
  TNote note;
  for (auto [name, state] : {std::pair{"log", &note.log}, std::pair{"backup", &note.backup}}) {
    std::string word;
    if (!(lines >> word >> state->device >> state->index >> state->size >> state->modified) || word != name) {
      return std::nullopt;
    }
  }
  return note;
}

bool WriteNote(const std::string& path, const TNote& note) {
  try {
    // A file there that is no note of ours stays.
    if (StateOf(path) && !ReadNote(path)) return false;
    TFileReplacer out(path, TFileReplacer::TMode::NewFileAtName);
    out.CheckWritable();
    out.Write(std::string(kNoteHead) + "\n" + Line("log", note.log) + Line("backup", note.backup));
    out.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The file at `path` holds an <EOH> or an <EOR> as ADIF's tags read it.
bool IsALog(const std::string& path) {
  TInputFile in(path);
  TAdifRecordWriter reader({}, [](std::string_view) {});
  const TPageBuffer buffer(std::size_t{1} << 20);
  while (const std::size_t got = in.Read(buffer.Data(), buffer.Size())) {
    reader.Add(std::string_view(buffer.Data(), got));
    if (reader.Outcome().HeaderSeen) return true;
  }
  reader.Finish();
  return reader.Outcome().HeaderSeen;
}

// The state of the file at `path`. A look the system fails says its
// reason, not that the file is missing or changed.
TFileState StateOrReason(const std::string& path) {
  int error = 0;
  if (const auto state = StateOf(path, error)) return *state;
  if (error == 0) TInputFile{path};  // throws, with the system's reason
  throw CannotOpen(path, error);
}

}  // namespace

TUndoRefused::TUndoRefused(TUndoRefusal why, std::string path)
    : std::runtime_error("undo refused"), why_(why), path_(std::move(path)) {}

std::string UndoNotePath(const std::string& logPath) { return ReplaceExtension(logPath, ".bak") + ".undo"; }

bool NoteRunForUndo(const std::string& logPath, const std::string& backupPath) {
  const auto log = StateOf(logPath);
  const auto backup = StateOf(backupPath);
  if (!log || !backup || log->SameFile(*backup)) return false;
  return WriteNote(UndoNotePath(logPath), {*log, *backup});
}

void TellUndoSteps(std::vector<TCutShortStep>& steps, const std::string& logPath) {
  if (steps.empty()) return;
  std::optional<TNote> note;
  try {
    note = ReadNote(UndoNotePath(logPath));
  } catch (const TFileError&) {
    return;  // a note that cannot be read tells nothing: the steps are a run's
  }
  const auto log = StateOf(logPath);
  const auto backup = StateOf(ReplaceExtension(logPath, ".bak"));
  if (!note || !log) return;
  const bool asNoted = backup && *log == note->log && *backup == note->backup;
  const bool exchanged = backup && *log == note->backup && *backup == note->log;
  using TKind = TCutShortStep::TKind;
  using TBy = TCutShortStep::TBy;
  for (TCutShortStep& step : steps) {
    if (step.kind == TKind::BackupPutInPlace && exchanged) step.by = TBy::Undo;
    if (step.kind == TKind::SecondNameRemoved && asNoted) step.by = TBy::RunOrUndo;
    if (step.kind == TKind::NewFileRemoved && exchanged) step.by = TBy::RunOrUndo;
  }
}

TUndone UndoLastRun(const std::string& logPath) {
  const std::string backupPath = ReplaceExtension(logPath, ".bak");
  if (!StateOf(logPath)) TInputFile{logPath};  // throws, with the system's reason
  // One run or undo on the log at a time (the log, and below its backup,
  // held as a run holds them); what a run or an undo cut short left is
  // finished or undone first.
  TRunLock logLock;
  logLock.HoldFile(logPath);
  TUndone undone{.backupPath = backupPath,
                 .cutShort = FinishCutShortRun(logPath, backupPath, StateOrReason(logPath), nullptr)};
  TellUndoSteps(undone.cutShort, logPath);
  // (as it now stands: the look may have finished a rewrite of it)
  const TFileState log = StateOrReason(logPath);
  int error = 0;
  const auto backup = StateOf(backupPath, error);
  if (error != 0) throw CannotOpen(backupPath, error);
  if (!backup) throw TUndoRefused(TUndoRefusal::NoBackup, backupPath);
  TRunLock backupLock;
  backupLock.HoldFile(backupPath);
  if (!IsALog(backupPath)) throw TUndoRefused(TUndoRefusal::BackupNotALog, backupPath);
  const std::string notePath = UndoNotePath(logPath);
  const auto note = ReadNote(notePath);
  if (!note) throw TUndoRefused(TUndoRefusal::NoNote, notePath);
  // An undo cut short in the middle of its exchange, which the look above
  // just finished, or after it, before its note: the files the note tells
  // stand exchanged, each as it stood, as this undo would leave them; they
  // are noted so.
  if (log == note->backup && *backup == note->log) {
    undone.earlierExchange = true;
    undone.noted = NoteRunForUndo(logPath, backupPath);
    return undone;
  }
  if (!(log == note->log)) throw TUndoRefused(TUndoRefusal::LogChanged, logPath);
  if (!(*backup == note->backup)) throw TUndoRefused(TUndoRefusal::BackupChanged, backupPath);
  ExchangeNames(logPath, backupPath);
  undone.noted = NoteRunForUndo(logPath, backupPath);
  return undone;
}

}  // namespace norvane
