// Where the settings file lives: beside the program or in the user's
// configuration folder, by the rule the build was made for.
#pragma once

#include <optional>
#include <string>

namespace norvane {

// Where the settings file lives, and the folder it needs.
//
// - BesideProgram: the program's own path with ".ini" (ReplaceExtension).
//   A build run from its build tree keeps its settings there.
// - UserConfig: "norvane/norvane.ini" under the user's configuration folder,
//   $XDG_CONFIG_HOME, or ~/.config when that is unset, empty or not an
//   absolute path (as the XDG base directory rules say). An installed
//   program keeps its settings there, since users cannot write beside it.
//
// Which of the two a program uses is fixed when it is built
// (NORVANE_INSTALLED_LAYOUT). Nothing here touches the file itself.
enum class TSettingsPlace { BesideProgram, UserConfig };

// What the location depends on, passed in so that the rule is a plain
// function of it.
struct TSettingsEnvironment {
  std::string program;                       // the executable's path
  std::optional<std::string> xdgConfigHome;  // $XDG_CONFIG_HOME, when set
  std::string home;                          // the user's home folder
};

// The place this program was built for.
TSettingsPlace BuiltSettingsPlace();

std::string SettingsPath(TSettingsPlace place, const TSettingsEnvironment& environment);

// Creates the folders above `settingsPath` that are missing, readable by
// their owner only. A folder it cannot create is left to the write that
// follows, which reports the settings file.
void CreateSettingsFolder(const std::string& settingsPath);

}  // namespace norvane
