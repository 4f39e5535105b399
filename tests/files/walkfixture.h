// The fixtures the fault walk and the crash model share: the ways a log is
// rewritten, the files of one case (the log, its other name, an earlier
// backup, the private folder), norvane-cli run on them, and what a clean
// run afterwards must leave.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace walkfixture {

using testutil::Exists;
using testutil::ReadFile;
using testutil::WriteFile;

inline const std::string kLog =
    "Contest log\r\n<EOH>\r\n<CALL:4>DL1X <MODE:2>CW <EOR>\r\n<CALL:4>DL2X <MODE:3>SSB <EOR>\r\n";
inline const std::string kEarlier = "earlier backup\r\n";

// One way a log is rewritten.
enum class TPath { ByRename, InPlace, CopyBackup, ClosedFolder };

struct TWalkCase {
  const char* name;
  TPath path;
  bool earlierBackup;
  bool adifRecords = false;
};

inline bool HaveStrace() { return access("/usr/bin/strace", X_OK) == 0; }

// The files of one case: the log (and its other name in place), an earlier
// backup, the private folder.
struct TFixture {
  testutil::TTempDir dir;
  std::string log = dir / "log.adi";
  std::string bak = dir / "log.bak";
  std::string other = dir / "other.adi";
  std::string cache = dir / "cache";
  const TWalkCase& c;

  explicit TFixture(const TWalkCase& walk) : c(walk) { Reset(); }

  void Reset() {
    chmod(dir.Path().c_str(), 0755);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) std::filesystem::remove_all(entry);
    std::filesystem::create_directories(cache);
    WriteFile(log, kLog);
    chmod(log.c_str(), c.path == TPath::CopyBackup ? 02640 : 0640);
    if (c.path == TPath::InPlace) link(log.c_str(), other.c_str());
    if (c.earlierBackup) WriteFile(bak, kEarlier);
    // An attribute the new log must keep (where the file system has them).
    attributed = setxattr(log.c_str(), "user.norvane-test", "kept", 4, 0) == 0;
    if (c.path == TPath::ClosedFolder) {
      // The log and its backup the user's, in a folder the user may not
      // add to: both are written over in place.
      for (const std::string& path : {log, bak, cache}) testutil::GiveToUnprivileged(path);
      chmod(dir.Path().c_str(), testutil::RunningAsRoot() ? 0755 : 0555);
    }
  }
  bool attributed = false;

  std::vector<std::string> Cli() const {
    std::vector<std::string> argv = {NORVANE_CLI, "--cw=200", "--ssb=100"};
    if (c.adifRecords) argv.push_back("--adif-records");
    argv.push_back(log);
    return argv;
  }

  testutil::TProcessResult Run(const std::vector<std::string>& before = {}) const {
    std::vector<std::string> argv = before;
    if (c.path == TPath::ClosedFolder && testutil::RunningAsRoot()) {
      // The folder root's, the run another user's.
      for (const char* a : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}) {
        argv.push_back(a);
      }
    }
    for (const auto& a : Cli()) argv.push_back(a);
    return testutil::RunProgram(argv, {"XDG_CACHE_HOME=" + cache, "TMPDIR=" + cache, "LANG=C", "LC_ALL=C"});
  }

  // The names in the log's folder and the private folder, but the private folder itself.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& name : dir.List()) {
      if (name != "cache") names.push_back(name);
    }
    // The private folder, and where it falls back to (TMPDIR).
    for (const auto& folder : std::filesystem::directory_iterator(cache)) {
      if (!folder.is_directory()) {
        names.push_back("cache/" + folder.path().filename().string());
        continue;
      }
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back("cache/" + folder.path().filename().string() + "/" + entry.path().filename().string());
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> KnownNames() const {
    // With the note an undo reads beside the backup, once a run has
    // written both.
    std::vector<std::string> names = {"log.adi", "log.bak", "log.bak.undo"};
    if (c.path == TPath::InPlace) names.push_back("other.adi");
    return names;
  }
};

// The complete copies in the private folder.
inline std::vector<std::string> CompleteCopies(const TFixture& f) {
  std::vector<std::string> copies;
  for (const auto& name : f.Names()) {
    if (name.find(".norvane-complete-") != std::string::npos) copies.push_back(name);
  }
  return copies;
}

inline std::string AfterACleanRun(TFixture& f, const std::string& newLog) {
  std::ostringstream out;
  auto again = f.Run();
  static const std::regex restore("its complete new content is in ([^ :\n]+): restore the log from it");
  if (std::smatch m; again.exitCode != 0 && std::regex_search(again.err, m, restore)) {
    // As the user is told to.
    WriteFile(f.log, ReadFile(m[1]));
    std::filesystem::remove(std::string(m[1]));
    again = f.Run();
  }
  if (again.exitCode != 0) out << "the clean run after it failed: " << again.err;
  if (ReadFile(f.log) != newLog) out << "the log is not the new one after a clean run; ";
  if (!Exists(f.bak) || ReadFile(f.bak) != kLog) out << "the backup is not the old log after a clean run; ";
  std::vector<std::string> known = f.KnownNames();
  for (const auto& name : f.Names()) {
    if (std::find(known.begin(), known.end(), name) == known.end()) out << "stray " << name << "; ";
  }
  return out.str();
}

inline const TWalkCase kCases[] = {
    {"ByRename", TPath::ByRename, false},
    {"ByRenameWithAnEarlierBackup", TPath::ByRename, true},
    {"ByRenameByAdifRecords", TPath::ByRename, true, true},
    {"InPlace", TPath::InPlace, false},
    {"InPlaceWithAnEarlierBackup", TPath::InPlace, true},
    {"InPlaceByAdifRecords", TPath::InPlace, true, true},
    {"CopyBackup", TPath::CopyBackup, false},
    {"CopyBackupWithAnEarlierBackup", TPath::CopyBackup, true},
    {"ClosedFolderWithAnEarlierBackup", TPath::ClosedFolder, true},
};

}  // namespace walkfixture
