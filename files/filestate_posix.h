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
// `fd` is -1. A file system without them gives none; any other failure to
// read them sets `error` (when given) to the system's reason, so that a
// caller can refuse to make a copy with less than the file had.
std::vector<std::pair<std::string, std::string>> ExtendedAttributesOf(int fd, const std::string& path,
                                                                        int* error = nullptr);

}  // namespace norvane
