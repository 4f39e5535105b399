// Path helpers shared by the runs and the settings file: names only, no
// file is touched.
#pragma once

#include <string>

namespace norvane {

// `path` with the extension of its file name (from the file name's last ".")
// replaced by `extension`, or `extension` appended when the name has none.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

}  // namespace norvane
