// Whole small text files as line lists: read at once, written through the
// safe rewrite. For the settings file and the tests; a log is never read
// this way (a run streams it).
#pragma once

#include <string>

#include "linelist.h"

namespace norvane {

// Reads a whole file into lines. Throws "Cannot open file %s".
TLineList LoadLines(const std::string& path, TLineBreaks* breaks = nullptr);

// Writes the lines to `path` as JoinLines does, replacing the file only
// once the new content is complete on disk. Throws "Cannot create file %s"
// or "Stream write error"; the old file is then as it was. A file whose
// folder takes no new file is therefore refused, and a file with other
// names (hard links) gets a new file of its own under this one.
void SaveLines(const std::string& path, const TLineList& lines, const TLineBreaks* breaks = nullptr);

}  // namespace norvane
