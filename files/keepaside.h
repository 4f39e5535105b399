// A file's name kept free for the length of a step: whatever stands there
// (a file, a link, never followed) moves to a new name beside it, and goes
// back to its name if the step fails. Used for an earlier backup while a
// run puts its own in place. Not the writing of files (replacefile.h).
#pragma once

#include <string>

namespace norvane {

class TKeptAside {
 public:
  // Moves what stands at `path` to a new name in the same folder, by a
  // rename that never replaces a file and never follows a link. Nothing
  // stands there: nothing is kept. A folder that takes no new names (or a
  // system that refuses the rename) keeps nothing either: the caller goes on
  // as it would without a file kept aside.
  explicit TKeptAside(std::string path);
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
};

}  // namespace norvane
