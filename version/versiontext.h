// The version line in standard C++, its date in the C library's (or on
// Windows the user's) short format: for norvane-cli and builds without Qt.
#pragma once

#include <filesystem>
#include <string>

#include "versionrecord.h"

namespace norvane {

// "Версия 1.2.3 (сборка 4) от <date>" (UTF-8), for builds without Qt.
std::string VersionLineText(const TVersionNumbers& v, const std::string& date);

// The date of the file's last modification in local time, as a short date
// in the user's regional format (on Windows the user's locale, elsewhere
// LC_TIME's "%x"). Throws TVersionReadError when the file cannot be dated.
std::string ShortFileDate(const std::filesystem::path& file);

// The version line of the running program's own executable: its version
// record, and the date of its last modification in local time, as a short
// date in the user's regional format (on Windows the user's locale, elsewhere
// LC_TIME's "%x"). Throws TVersionReadError when the record cannot be read.
std::string OwnVersionLineText();

}  // namespace norvane
