// Where the settings file lives (see settingslocation.h).
#include "settingslocation.h"

#include <filesystem>
#include <system_error>

#include "paths.h"

namespace norvane {

TSettingsPlace BuiltSettingsPlace() {
#ifdef NORVANE_INSTALLED_LAYOUT
  return TSettingsPlace::UserConfig;
#else
  return TSettingsPlace::BesideProgram;
#endif
}

std::string SettingsPath(TSettingsPlace place, const TSettingsEnvironment& environment) {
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
  const fs::path folder = fs::path(settingsPath).parent_path();
  if (folder.empty()) return;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  // Each missing folder from the top down, so every one gets the mode.
  fs::path made;
  for (const fs::path& part : folder) {
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    if (!fs::create_directory(made, ec) || ec) return;
    fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
}

}  // namespace norvane
