// Which file a path names, how it stood, and who may do what with it: the
// same types on every platform, each platform's files filling them in. Not
// the reading or writing of files (inputfile.h, replacefile.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvane {

// Which file a path names and how it stood: a file replaced, rewritten or
// appended to since gives another state.
struct TFileState {
  std::uint64_t device = 0;  // the device (POSIX) or volume (Windows) the file lies on
  std::uint64_t index = 0;   // the file's number there: its inode, or its Windows file index
  std::int64_t size = 0;
  std::int64_t modified = 0;  // the last write, in nanoseconds since 1970
  // The same file, under whatever name: its content may have changed.
  bool SameFile(const TFileState& o) const { return device == o.device && index == o.index; }
  bool operator==(const TFileState& o) const {
    return SameFile(o) && size == o.size && modified == o.modified;
  }
};

// The state of the file at `path`, symbolic links followed; nothing when
// there is none.
std::optional<TFileState> StateOf(const std::string& path);
// The same; where there is a file that could not be looked at, nothing and
// the system's error in `systemError` (0 otherwise, none there among them).
std::optional<TFileState> StateOf(const std::string& path, int& systemError);

// Who may do what with a file: what a new file made in its place (the new
// log, or its backup) carries over. Each platform fills what it has and
// leaves the rest empty:
// - POSIX systems: the permission bits, owner, group and extended
//   attributes.
// - Windows: the attribute bits (hidden, archive...), read-only left out so
//   that the new file can be replaced again. A new file there gets its
//   folder's security, as any new file there.
struct TFileAccess {
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  // Extended attributes, names and values, POSIX ACLs among them
  // (system.posix_acl_access).
  std::vector<std::pair<std::string, std::string>> extendedAttributes;
  std::uint32_t attributes = 0;  // Windows file attributes
};

}  // namespace norvane
