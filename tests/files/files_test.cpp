// The path helpers and the file errors of files/, on their own: the
// backup's name, a file's folder, and the kinds and texts a failed file
// step gives its callers.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cutshort.h"
#include "errors.h"
#include "paths.h"

namespace {

TEST(BackupPath, ReplacesTheFileNamesExtension) {
  using norvane::ReplaceExtension;
  EXPECT_EQ(ReplaceExtension("log.adi", ".bak"), "log.bak");
  EXPECT_EQ(ReplaceExtension("/home/op/2026.logs/field.day.adi", ".bak"), "/home/op/2026.logs/field.day.bak");
  EXPECT_EQ(ReplaceExtension("/home/op/v1.2/log", ".bak"), "/home/op/v1.2/log.bak");
  EXPECT_EQ(ReplaceExtension("log.", ".bak"), "log.bak");
  EXPECT_EQ(ReplaceExtension("./log", ".ini"), "./log.ini");
  EXPECT_EQ(ReplaceExtension("/opt/norvane/bin/norvane", ".ini"), "/opt/norvane/bin/norvane.ini");
}

// The folder a new file is made in beside the log: a root stays whole, or
// the new file would land in the current folder.
TEST(FolderOf, KeepsARootWholeAndABareNameInTheCurrentFolder) {
  struct TCase {
    const char* name;
    const char* path;
    const char* folder;
  };
  const std::vector<TCase> cases = {
      {"bare name", "log.adi", "."},
      {"current folder", "./log.adi", "."},
      {"at the root", "/log.adi", "/"},
      {"in a folder", "/home/op/2026.logs/log.adi", "/home/op/2026.logs"},
#ifdef _WIN32
      {"drive root", "C:\\log.adi", "C:\\"},
      {"drive root, forward slash", "C:/log.adi", "C:/"},
      {"drive's current folder", "C:log.adi", "C:"},
      {"backslashes", "C:\\logs\\log.adi", "C:\\logs"},
      {"both slashes", "C:\\logs/2026\\log.adi", "C:\\logs/2026"},
      {"network share", "\\\\server\\share\\log.adi", "\\\\server\\share"},
#endif
  };
  for (const TCase& c : cases) EXPECT_EQ(norvane::FolderOf(c.path), c.folder) << c.name;
}

// Callers decide by the kind, never by the text; the reason is the
// system's own.
TEST(FileError, KindTextAndReason) {
  using norvane::TFileErrorKind;
  const auto shown = [](const std::string& p) { return p; };
  const struct {
    norvane::TFileError error;
    TFileErrorKind kind;
    std::string text;
  } cases[] = {
      {norvane::CannotOpen("log.adi"), TFileErrorKind::CannotOpen, "Cannot open file log.adi"},
      {norvane::CannotCreate("log.bak").Because("it is a named pipe (FIFO)"), TFileErrorKind::CannotCreate,
       "Cannot create file log.bak: it is a named pipe (FIFO)"},
      {norvane::FileChanged("log.adi"), TFileErrorKind::ChangedElsewhere,
       "File changed while it was being processed: log.adi"},
      {norvane::CutShort("log.adi", 0, "the log can be restored from its complete new content in c"),
       TFileErrorKind::CutShort, "Stream write error: the log can be restored from its complete new content in c"},
      {norvane::AnotherRun("log.adi"), TFileErrorKind::AnotherRun,
       "Cannot open file log.adi: another run is rewriting this log"},
#ifndef _WIN32
      {norvane::CannotCreate("log.adi", EROFS), TFileErrorKind::CannotCreate,
       "Cannot create file log.adi: Read-only file system"},
      {norvane::CannotCreate("log.adi", ENOSPC), TFileErrorKind::NoSpace,
       "Cannot create file log.adi: No space left on device"},
      {norvane::StreamWriteError("log.adi", EIO), TFileErrorKind::WriteFailed, "Stream write error: Input/output error"},
      {norvane::StreamWriteError("log.adi", EDQUOT), TFileErrorKind::NoSpace, "Stream write error: Disk quota exceeded"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.Kind(), c.kind);
    EXPECT_EQ(c.error.Text(shown, true), c.text);
  }
}

// The next run's rule for backups left waiting: a file is removed only
// where the log repeats it, the backup's name goes only to the one waiting
// backup that differs from the log, and nothing else is touched.
TEST(StagedBackups, RemovedOnlyWhereTheLogRepeatsThemPlacedOnlyWhenOne) {
  using norvane::TStagedBackupFound;
  using norvane::TStagedBackupStep;
  using TRepeats = TStagedBackupFound::TRepeats;
  const TStagedBackupFound repeats{true, TRepeats::Yes};
  const TStagedBackupFound differs{true, TRepeats::No};
  const TStagedBackupFound unknown{true, TRepeats::Unknown};
  const TStagedBackupFound foreign{false, TRepeats::No};
  const TStagedBackupFound foreignSame{false, TRepeats::Yes};
  const struct {
    const char* name;
    std::vector<TStagedBackupFound> found;
    std::vector<TStagedBackupStep> steps;
  } cases[] = {
      {"none", {}, {}},
      {"cut short before the log: repeats it", {repeats}, {TStagedBackupStep::Remove}},
      {"cut short after the log: differs", {differs}, {TStagedBackupStep::PutInPlace}},
      {"the log could not be read through", {unknown}, {TStagedBackupStep::LeaveAlone}},
      {"not a run's, even when the same", {foreign, foreignSame},
       {TStagedBackupStep::Ignore, TStagedBackupStep::Ignore}},
      {"a foreign one beside does not count", {foreign, differs},
       {TStagedBackupStep::Ignore, TStagedBackupStep::PutInPlace}},
      {"a repeating one beside does not count", {repeats, differs},
       {TStagedBackupStep::Remove, TStagedBackupStep::PutInPlace}},
      {"two that differ: neither over the other", {differs, differs},
       {TStagedBackupStep::LeaveAlone, TStagedBackupStep::LeaveAlone}},
      {"one differs, one unknown: neither", {differs, unknown},
       {TStagedBackupStep::LeaveAlone, TStagedBackupStep::LeaveAlone}},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::DecideStagedBackups(c.found), c.steps) << c.name;
}

}  // namespace
