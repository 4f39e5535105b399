// Where the settings file lives (see settingslocation.h).
#include "settingslocation.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "paths.h"

namespace norvane {

TSettingsPlace BuiltSettingsPlace() {
#ifdef NORVANE_INSTALLED_LAYOUT
  return TSettingsPlace::UserConfig;
#else
  return TSettingsPlace::BesideProgram;
#endif
}

bool InstalledMarkerBeside(const std::string& program) {
  std::error_code ec;
  return std::filesystem::is_regular_file(FileSystemPath(program).parent_path() / kInstalledMarkerName, ec);
}

TSettingsEnvironment ProcessEnvironment(const std::string& program) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  return {.program = program,
          .xdgConfigHome = xdg ? std::optional<std::string>(xdg) : std::nullopt,
          .home = home && *home ? home : "/",
          .appData = {}};
}

std::string WindowsSettingsPath(const std::string& program, const std::string& appData) {
  const TSettingsPlace place = InstalledMarkerBeside(program) ? TSettingsPlace::UserAppData : TSettingsPlace::BesideProgram;
  return SettingsPath(place, {.program = program, .xdgConfigHome = std::nullopt, .home = {}, .appData = appData});
}

namespace {

// "C:\..." or "C:/..." and "\\server\share\...": the absolute forms a
// Windows folder takes. Judged on the string, so the rule is the same
// wherever it is tested.
bool IsAbsoluteWindowsPath(const std::string& path) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && slash(path[2]))
    return true;
  return path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

}  // namespace

std::string SettingsPath(TSettingsPlace place, const TSettingsEnvironment& environment) {
  if (place == TSettingsPlace::UserAppData) {
    // Joined as text: the folder is UTF-8 and stays so, whatever the
    // system's code page.
    if (!IsAbsoluteWindowsPath(environment.appData)) {
      return ReplaceExtension(environment.program, ".ini");
    }
    std::string folder = environment.appData;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder + "Norvane\\norvane.ini";
  }
  if (place == TSettingsPlace::BesideProgram) {
    return ReplaceExtension(environment.program, ".ini");
  }
  std::filesystem::path config;
  if (environment.xdgConfigHome && std::filesystem::path(*environment.xdgConfigHome).is_absolute()) {
    config = *environment.xdgConfigHome;
  } else {
    config = std::filesystem::path(environment.home) / ".config";
  }
  return (config / "norvane" / "norvane.ini").lexically_normal().string();
}

void CreateSettingsFolder(const std::string& settingsPath) {
  namespace fs = std::filesystem;
  const fs::path folder = FileSystemPath(settingsPath).parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  // The missing folders, found from the bottom up (a drive's or a share's
  // root is never asked about), then made from the top down so that every
  // one gets the mode.
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty() && !fs::is_directory(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
    if (!fs::create_directory(*made, ec) || ec) return;
    fs::permissions(*made, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
}

}  // namespace norvane
