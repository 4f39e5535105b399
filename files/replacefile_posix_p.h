// POSIX systems only: the file replacer's own state on this platform, shared
// by its parts (replacefile_posix.cpp, access_posix.cpp, backup_posix.cpp).
// Not for code outside the replacer.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "posixfiles_p.h"
#include "replacefile.h"

namespace norvane {

// The new file and the steps only this platform takes.
struct TFileReplacer::TPlatform {
  explicit TPlatform(TFileReplacer& owner) : r(owner) {}

  bool StatTarget(struct stat& st, int* error = nullptr) const;
  int MayReplace(const struct stat& st) const;
  int GiveAccess(int fd, const struct stat* old) const;
  void NoRoomBeside(const struct stat* existing, int error);
  void StartCopy(bool beside);
  // Gives the new file a name of the role `prefix` says; without one, a
  // file named already keeps its name.
  bool NameTheTempFile(const char* prefix = nullptr);
  // Gives the new file exactly this name; false where it is taken.
  bool NameTheTempFileAs(const std::string& exact);
  void SetTempPath(std::string path);
  void ClearTempPath();
  void PutInPlace();

  TFileReplacer& r;
  int tempFd = -1;
  int straySlot = -1;      // where a named new file is listed for removal on a signal
  std::string tempFolder;  // where the new file is made
  // The file's folder, opened as the replacer is made: every later step
  // beside the file goes through it, so that a folder swapped for another
  // meanwhile (a link among them) cannot take anything elsewhere.
  int folderFd = -1;
  std::string folder;
  std::string name;           // the file's name in it
  int tempFolderFd = -1;      // where the new file is made: folderFd, or the private folder's
  std::string tempName;       // the new file's name there, once it has one
  // The backup staged by BackUpOldFileTo: its name beside the backup's
  // (the old log linked there, or its copy), or in place, its copy named in
  // the private folder.
  std::string waitingName;
  bool stagedInPlace = false;
  bool keepNamed = false;  // Discard leaves the named new file (a staged backup being placed)
  int lockFd = -1;  // the new file, held against other runs (HoldNewFileAgainstOtherRuns)
  // The log overwritten in place: the descriptor the overwrite went
  // through, kept so that its hold against other runs lasts as long as the
  // run does.
  int heldLogFd = -1;
  std::size_t synced = 0;  // of the bytes written, the ones whose writing to disk has been started
};

}  // namespace norvane
