// Path helpers shared by the runs, the settings file and the platform files
// of files/: names only, no file is touched.
#pragma once

#include <filesystem>
#include <string>

namespace norvane {

// `path` with the extension of its file name (from the file name's last ".")
// replaced by `extension`, or `extension` appended when the name has none.
// On Windows a name's trailing dots and spaces, which the system drops,
// are dropped first.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// The folder the file at `path` lies in: "." for a bare name, a root kept
// whole ("/", and on Windows "C:\", or "C:" for "C:log.adi", which lies in
// drive C's current folder). Windows takes both slashes.
std::string FolderOf(const std::string& path);

// `path` as the file system's functions take it: on Windows the program's
// paths are UTF-8 (as every function of this layer takes them there);
// elsewhere they are the system's own bytes, taken as they are.
std::filesystem::path FileSystemPath(const std::string& path);

}  // namespace norvane
