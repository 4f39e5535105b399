// The rules and the undo through a run over a file: a run with rules reads
// by ADIF's tags; the note a run leaves beside its backup, the exchange of
// the log and its backup both ways, and every refusal with nothing
// changed.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "applyrun.h"
#include "errors.h"
#include "exchangenames.h"
#include "inputfile.h"
#include "runlock.h"
#include "testutil.h"
#include "undo.h"

namespace {

using norvane::TUndoRefusal;
using testutil::ReadFile;
using testutil::WriteFile;

const std::string kLog = "Log\n<EOH>\n<CALL:4>DL1X<MODE:2>CW<EOR>\n<CALL:4>DL2X<MODE:2>FM<EOR>\n";

void StampOnce(const std::string& path, bool note = true) {
  norvane::TApplyRun run(path, {.CW = "5", .SSB = "10", .DIGI = "7", .AdifRecords = true},
                         {.backup = true, .noteForUndo = note});
  run.Stamp();
  ASSERT_TRUE(run.WillWrite());
  run.CommitBackup();
  run.CommitLog();
}

struct TInSteps {
  explicit TInSteps(bool on) { norvane::testhooks::exchangeInSteps = on; }
  ~TInSteps() { norvane::testhooks::exchangeInSteps = false; }
};

TEST(Undo, TwiceGivesTheStampedLogBackAtOnceAndInSteps) {
  for (const bool inSteps : {false, true}) {
    SCOPED_TRACE(inSteps ? "in steps" : "at once");
    const TInSteps steps(inSteps);
    testutil::TTempDir dir;
    const std::string log = dir / "log.adi";
    WriteFile(log, kLog);
    StampOnce(log);
    const std::string stamped = ReadFile(log);
    ASSERT_NE(stamped, kLog);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));

    const norvane::TUndone undone = norvane::UndoLastRun(log);
    EXPECT_TRUE(undone.noted);
    EXPECT_EQ(ReadFile(log), kLog);
    EXPECT_EQ(ReadFile(dir / "log.bak"), stamped);
    norvane::UndoLastRun(log);
    EXPECT_EQ(ReadFile(log), stamped);
    EXPECT_EQ(ReadFile(dir / "log.bak"), kLog);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
  }
}

TEST(RunWithRules, ReadsByAdifTagsWhateverTheFlagSays) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  // A record over two lines: the line rule does not see it.
  WriteFile(log, "<EOH>\n<CALL:4>DL1X<MODE:2>FM\n<BAND:3>20m<EOR>\n");
  norvane::TApplyRun run(log, {.CW = "5", .SSB = "10", .DIGI = "7", .Rules = {.PhoneModes = true}},
                         {.backup = false});
  EXPECT_EQ(run.Stamp().RecordsSet, 1);
  run.CommitBackup();
  run.CommitLog();
  EXPECT_EQ(ReadFile(log), "<EOH>\n<CALL:4>DL1X<MODE:2>FM\n<BAND:3>20m<TX_PWR:2>10 <EOR>\n");
}

void Append(const std::string& path, const std::string& bytes) { WriteFile(path, ReadFile(path) + bytes); }

TEST(Undo, RefusedWithTheReasonAndNothingChanged) {
  struct TCase {
    const char* name;
    std::function<void(testutil::TTempDir&)> after;  // what happens between the run and the undo
    TUndoRefusal why;
    const char* about;  // the file the refusal names
    bool noted = true;
  };
  const TCase cases[] = {
      {"NoBackup", [](testutil::TTempDir& d) { std::remove((d / "log.bak").c_str()); }, TUndoRefusal::NoBackup,
       "log.bak"},
      {"BackupNotALog", [](testutil::TTempDir& d) { WriteFile(d / "log.bak", "a letter\n"); },
       TUndoRefusal::BackupNotALog, "log.bak"},
      {"NoNote", [](testutil::TTempDir&) {}, TUndoRefusal::NoNote, "log.bak.undo", false},
      {"NoteRemoved", [](testutil::TTempDir& d) { std::remove((d / "log.bak.undo").c_str()); },
       TUndoRefusal::NoNote, "log.bak.undo"},
      {"LogAppendedTo", [](testutil::TTempDir& d) { Append(d / "log.adi", "<CALL:4>DL3X<EOR>\n"); },
       TUndoRefusal::LogChanged, "log.adi"},
      {"LogReplacedAlike",
       [](testutil::TTempDir& d) {
         const std::string same = ReadFile(d / "log.adi");
         WriteFile(d / "other.adi", same);
         std::filesystem::rename(d / "other.adi", d / "log.adi");
       },
       TUndoRefusal::LogChanged, "log.adi"},
      {"BackupAppendedTo", [](testutil::TTempDir& d) { Append(d / "log.bak", "<CALL:4>DL3X<EOR>\n"); },
       TUndoRefusal::BackupChanged, "log.bak"},
      {"AnotherRunWithoutBackup",
       [](testutil::TTempDir& d) {
         norvane::TApplyRun run(d / "log.adi", {.CW = "1", .SSB = "1", .DIGI = "1"}, {.backup = false});
         run.Stamp();
         run.CommitBackup();
         run.CommitLog();
       },
       TUndoRefusal::LogChanged, "log.adi"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TTempDir dir;
    const std::string log = dir / "log.adi";
    WriteFile(log, kLog);
    StampOnce(log, c.noted);
    c.after(dir);
    const std::vector<std::string> names = dir.List();
    const std::string logBytes = ReadFile(log);
    const std::string backupBytes = testutil::Exists(dir / "log.bak") ? ReadFile(dir / "log.bak") : "";
    try {
      norvane::UndoLastRun(log);
      ADD_FAILURE() << "not refused";
    } catch (const norvane::TUndoRefused& e) {
      EXPECT_EQ(e.Why(), c.why);
      EXPECT_EQ(e.Path(), dir / c.about);
    }
    EXPECT_EQ(dir.List(), names);
    EXPECT_EQ(ReadFile(log), logBytes);
    if (!backupBytes.empty()) {
      EXPECT_EQ(ReadFile(dir / "log.bak"), backupBytes);
    }
  }
}

TEST(Undo, AFileAtTheNotesNameThatIsNoNoteStays) {
  testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  WriteFile(log, kLog);
  WriteFile(dir / "log.bak.undo", "my own notes\n");
  StampOnce(log);
  EXPECT_EQ(ReadFile(dir / "log.bak.undo"), "my own notes\n");
  EXPECT_THROW(norvane::UndoLastRun(log), norvane::TUndoRefused);
  EXPECT_EQ(ReadFile(dir / "log.bak.undo"), "my own notes\n");
}

// An undo holds the log and its backup as a run holds its log: while one
// holds either (in another thread here, as a mutex on Windows is its
// thread's), the other waits, then refuses with the run lock's reason and
// changes nothing; a hold let go within the wait lets it go ahead.
TEST(Undo, AndARunOnOneLogNeverInterleave) {
  struct TCase {
    const char* name;
    bool holdBackup;  // the file held: the backup, else the log
    bool asARun;      // held as a run holds its log, else as an undo does
    bool undoWaiting;  // the undo waits, else a run does
    bool letGo;       // the hold is let go within the wait
  };
  const TCase cases[] = {
      {"UndoWaitsForARun", false, true, true, false},
      {"UndoWaitsForAnUndoHoldingTheLog", false, false, true, false},
      {"UndoWaitsForAnUndoHoldingTheBackup", true, false, true, false},
      {"RunWaitsForAnUndo", false, false, false, false},
      {"UndoGoesAheadOnceTheRunLetsGo", false, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TTempDir dir;
    const std::string log = dir / "log.adi";
    WriteFile(log, kLog);
    StampOnce(log);
    const std::string stamped = ReadFile(log);
    const std::string held = c.holdBackup ? dir / "log.bak" : log;
    std::optional<norvane::TInputFile> reader;
    auto lock = std::make_optional<norvane::TRunLock>();
    if (c.asARun) {
      reader.emplace(held);
      ASSERT_TRUE(lock->Hold(held, *reader));
    } else {
      lock->HoldFile(held);
    }
    auto other = std::async(std::launch::async, [&] {
      if (c.undoWaiting) {
        norvane::UndoLastRun(log);
        return;
      }
      norvane::TApplyRun run(log, {.CW = "9", .SSB = "10", .DIGI = "7", .AdifRecords = true},
                             {.backup = true, .noteForUndo = true});
      run.Stamp();
      run.CommitBackup();
      run.CommitLog();
    });
    if (c.letGo) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      lock.reset();
      reader.reset();
      ASSERT_NO_THROW(other.get());
      EXPECT_EQ(ReadFile(log), kLog);
      EXPECT_EQ(ReadFile(dir / "log.bak"), stamped);
      continue;
    }
    try {
      other.get();
      ADD_FAILURE() << "not refused";
    } catch (const norvane::TFileError& e) {
      EXPECT_EQ(e.Kind(), norvane::TFileErrorKind::AnotherRun) << e.what();
      EXPECT_NE(std::string(e.what()).find("another run is rewriting this log"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(log), stamped);
    EXPECT_EQ(ReadFile(dir / "log.bak"), kLog);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"log.adi", "log.bak", "log.bak.undo"}));
  }
}

TEST(Undo, ALogThatIsNotThereIsAFileError) {
  testutil::TTempDir dir;
  EXPECT_THROW(norvane::UndoLastRun(dir / "none.adi"), norvane::TFileError);
}

}  // namespace
