// Windows only. The program keeps every text, paths included, in UTF-8;
// the system's wide functions take and give UTF-16. These two convert at
// that edge. Invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace norvane
