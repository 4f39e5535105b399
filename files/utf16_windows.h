// Windows only. The program keeps every text, paths included, in UTF-8;
// the system's wide functions take and give UTF-16. These two convert at
// that edge. Invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// A path for the wide file functions: UTF-16, and from MAX_PATH characters
// on the "\\?\" form of its full path ("\\?\UNC\" for a share), so that
// a long path works whether or not the system lets long paths through.
std::wstring SystemPath(const std::string& path);

}  // namespace norvane
