// Windows only, private to files/: the new files of runs that could not
// clean up, removed by the next run (replacefile_windows.cpp, which makes
// them, and cutshort_windows.cpp, which says what it removed).
#pragma once

#include <string>
#include <vector>

namespace norvane {

// Removes from `folder` the new files a run left there (".norvane-" and 6
// or 8 letters and digits: a power cut, a program of before the mark for
// deletion, or a run ended between that mark going and the file taking its
// name), but for one a run still holds open or one made read-only; returns
// their paths.
std::vector<std::string> RemoveLeftovers(const std::string& folder);

}  // namespace norvane
