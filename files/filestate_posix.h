// POSIX systems only: a file's state and extended attributes as the system
// gives them, for the platform's input file and file replacer. Not for code
// above files/ (filestate.h is).
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "filestate.h"

namespace norvane {

TFileState StateFrom(const struct stat& st);

// The extended attributes of an open file, or of the file at `path` when
// `fd` is -1; the ones that cannot be read are left out.
std::vector<std::pair<std::string, std::string>> ExtendedAttributesOf(int fd, const std::string& path);

}  // namespace norvane
