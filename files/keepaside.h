// A file's name kept free for the length of a step: whatever stands there
// (a file, a link, never followed) moves to a new name beside it, and goes
// back to its name if the step fails. Used for an earlier backup while a
// run puts its own in place. Not the writing of files (replacefile.h).
#pragma once

#include <string>

#include "systemfile.h"

namespace norvane {

class TKeptAside {
 public:
  // Moves what stands at `path` to a new name in the same folder, by a
  // rename that never replaces a file and never follows a link. Nothing
  // stands there: nothing is kept. A folder that takes no new names (or a
  // system that refuses the rename) keeps nothing either: the caller goes on
  // as it would without a file kept aside.
  // On POSIX systems every step goes through `folder`, the folder of `path`
  // as the caller opened it (TFileReplacer::HeldFolder), never through the
  // path again: a folder swapped for another meanwhile (a link to one among
  // them) cannot take a file of the other one aside. It stays open while
  // this lives; without it (kNoFile) nothing is kept. Windows holds no
  // folder (kNoFile) and goes by the path.
  TKeptAside(std::string path, TSystemFile folder);
  // Puts the kept file back, unless Drop or PutBack came first.
  ~TKeptAside();
  TKeptAside(const TKeptAside&) = delete;
  TKeptAside& operator=(const TKeptAside&) = delete;

  // A file is kept aside.
  bool Holds() const { return !aside_.empty(); }
  // The name it is kept under; empty when nothing is kept.
  const std::string& AsidePath() const { return aside_; }

  // The kept file takes its name again, replacing what stands there now.
  // False when the system refused: the file then stays at AsidePath.
  bool PutBack();
  // The kept file is removed (a link itself, never its target).
  void Drop();

 private:
  std::string path_;
  std::string aside_;
  TSystemFile folder_;
};

}  // namespace norvane
