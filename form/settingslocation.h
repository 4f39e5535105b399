// Where the settings file lives: beside the program or in the user's
// configuration folder, by the rule the build was made for (Linux) or by
// whether the program was installed (Windows).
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
// - UserAppData: "Norvane\norvane.ini" under the user's roaming
//   application data (%APPDATA%), where an installed Windows program keeps
//   them. With no such folder known (empty, or not an absolute Windows
//   path) the settings stay beside the program.
//
// On Linux the place is fixed when the program is built
// (NORVANE_INSTALLED_LAYOUT); on Windows it is UserAppData when the
// installer's marker file lies beside the program, BesideProgram otherwise
// (the portable zip, a build tree). Nothing here touches the file itself.
enum class TSettingsPlace { BesideProgram, UserConfig, UserAppData };

// What the location depends on, passed in so that the rule is a plain
// function of it.
struct TSettingsEnvironment {
  std::string program;                       // the executable's path
  std::optional<std::string> xdgConfigHome;  // $XDG_CONFIG_HOME, when set
  std::string home;                          // the user's home folder
  std::string appData;                       // Windows' %APPDATA%, or empty
};

// The file Windows' installer puts beside the programs it installs: the
// sign that norvane.exe keeps its settings per user (UserAppData). Its
// content is a note for whoever finds it; only its presence counts.
inline constexpr char kInstalledMarkerName[] = "norvane.installed";

// Whether the installer's marker lies beside the program at `program`
// (UTF-8 on Windows).
bool InstalledMarkerBeside(const std::string& program);

// The settings file of the Windows program at `program` (UTF-8) whose
// user's roaming application data is `appData` (empty: none known): in
// UserAppData when the installer's marker lies beside it, BesideProgram
// otherwise.
std::string WindowsSettingsPath(const std::string& program, const std::string& appData);

// The place this program was built for.
TSettingsPlace BuiltSettingsPlace();

std::string SettingsPath(TSettingsPlace place, const TSettingsEnvironment& environment);

// The environment of the running process for the program at `program`:
// $XDG_CONFIG_HOME when it is set, and $HOME as the home folder ("/"
// without one). No %APPDATA%: the Windows program asks the shell for it.
TSettingsEnvironment ProcessEnvironment(const std::string& program);

// Creates the folders above `settingsPath` that are missing, readable by
// their owner only. A folder it cannot create is left to the write that
// follows, which reports the settings file.
void CreateSettingsFolder(const std::string& settingsPath);

}  // namespace norvane
