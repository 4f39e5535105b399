// What TFileClaims asks of each platform: a path made whole, and the form
// under which two names of one file compare equal as text. Private to
// fileclaims*.cpp.
#pragma once

#include <optional>
#include <string>

namespace norvane::claims {

// The path made absolute, "." and ".." resolved (and on POSIX systems the
// symbolic links followed), as far as it exists; nothing where the system
// cannot make it whole.
std::optional<std::string> FullPath(const std::string& path);

// The form names are compared in: as they are on POSIX systems, in one
// letter case on Windows, whose file names ignore it.
std::string NameKey(const std::string& path);

#ifdef _WIN32
// Windows takes both slashes; a resolved path there uses backslashes.
inline constexpr const char* kSeparators = "/\\";
inline constexpr char kSeparator = '\\';
#else
inline constexpr const char* kSeparators = "/";
inline constexpr char kSeparator = '/';
#endif

}  // namespace norvane::claims
