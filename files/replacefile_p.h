// Private to files/: the steps of a commit that each platform takes its own
// way (replacefile_posix.cpp, replacefile_windows.cpp), which the commit's
// skeleton (replacefile.cpp) calls in its order. Not for code outside the
// replacer.
#pragma once

#include "replacefile.h"

namespace norvane {

// Each step either does its part or, where it fails, drops the new content
// (Discard) and throws, as Commit promises.
struct TFileReplacer::TSteps {
  // Before anything else of a commit (Windows: the log the reader holds is
  // closed, so that the new content can take its name).
  static void BeforeCommit(TFileReplacer& r);
  // What must be settled before the new content is final: POSIX systems
  // check that the name may be replaced and give the new file its access,
  // which must be set before its data is synced; Windows nothing.
  static void BeforeSync(TFileReplacer& r);
  // The new file's data to the disk: 0, or the system's error.
  static int SyncNewFile(TFileReplacer& r);
  // The new file, whole, closed and ready to take the name: POSIX systems
  // give it a name of its own first (one made without a name); Windows
  // first checks the name (the file read still there as read, not
  // read-only, not a folder), and from here holds the program's ending back
  // until the name is taken, clears the mark that would delete the file,
  // and after the close gives it the attributes.
  static void CloseNewFile(TFileReplacer& r);
  // The last check against the file read, and the new file takes the name.
  static void PutInPlace(TFileReplacer& r);
  // The name on disk, and whatever the step left to say (POSIX: the
  // folder's sync, the old file's name where its removal failed; Windows
  // nothing: the rename was written through).
  static void MakeNameDurable(TFileReplacer& r);
};

}  // namespace norvane
