// Where the settings file lives: beside the program for a build run from
// its build tree or a portable copy, in the user's configuration folder
// (Linux) or application data (Windows) for an installed one; and the
// folders made for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <string>

#include "settingslocation.h"
#include "testutil.h"

using norvane::SettingsPath;
using norvane::TSettingsEnvironment;
using norvane::TSettingsPlace;

namespace {

struct TLocationCase {
  const char* label;
  TSettingsPlace place;
  std::optional<std::string> xdgConfigHome;
  const char* expected;
  const char* appData = "";
};

void PrintTo(const TLocationCase& c, std::ostream* os) { *os << c.label; }

class SettingsLocationTest : public ::testing::TestWithParam<TLocationCase> {};

TEST_P(SettingsLocationTest, Is) {
  const TLocationCase& c = GetParam();
#ifdef _WIN32
  if (c.place == TSettingsPlace::UserConfig)
    GTEST_SKIP() << "the user's configuration folder is the XDG rule of an installed Linux build; "
                    "a Windows build keeps its settings beside the program";
#endif
  const TSettingsEnvironment environment{
      .program = "/home/op/src/norvane/build/bin/norvane",
      .xdgConfigHome = c.xdgConfigHome,
      .home = "/home/op",
      .appData = c.appData,
  };
  EXPECT_EQ(SettingsPath(c.place, environment), c.expected);
}

constexpr auto kBeside = TSettingsPlace::BesideProgram;
constexpr auto kUser = TSettingsPlace::UserConfig;
constexpr auto kAppData = TSettingsPlace::UserAppData;

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLocationTest,
    ::testing::Values(
        // A build tree ignores the configuration folder.
        TLocationCase{"BuildTree", kBeside, std::nullopt,
                      "/home/op/src/norvane/build/bin/norvane.ini"},
        TLocationCase{"BuildTreeWithXdgSet", kBeside, "/home/op/cfg",
                      "/home/op/src/norvane/build/bin/norvane.ini"},
        TLocationCase{"InstalledXdgSet", kUser, "/home/op/cfg", "/home/op/cfg/norvane/norvane.ini"},
        TLocationCase{"InstalledXdgTrailingSlash", kUser, "/home/op/cfg/",
                      "/home/op/cfg/norvane/norvane.ini"},
        TLocationCase{"InstalledXdgUnset", kUser, std::nullopt,
                      "/home/op/.config/norvane/norvane.ini"},
        // Empty and relative values are not valid and count as unset.
        TLocationCase{"InstalledXdgEmpty", kUser, "", "/home/op/.config/norvane/norvane.ini"},
        TLocationCase{"InstalledXdgRelative", kUser, "cfg",
                      "/home/op/.config/norvane/norvane.ini"},
        // Installed on Windows: the folder is joined as text, so a name in
        // Cyrillic stays the UTF-8 it came as.
        TLocationCase{"WindowsAppData", kAppData, std::nullopt,
                      "C:\\Users\\op\\AppData\\Roaming\\Norvane\\norvane.ini",
                      "C:\\Users\\op\\AppData\\Roaming"},
        TLocationCase{"WindowsAppDataTrailingSeparators", kAppData, std::nullopt,
                      "C:\\Users\\op\\AppData\\Roaming\\Norvane\\norvane.ini",
                      "C:\\Users\\op\\AppData\\Roaming\\\\"},
        TLocationCase{"WindowsAppDataCyrillic", kAppData, std::nullopt,
                      "C:\\Users\\\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd\\Norvane\\norvane.ini",
                      "C:\\Users\\\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd"},
        TLocationCase{"WindowsAppDataOnAShare", kAppData, std::nullopt,
                      "\\\\server\\home\\op\\Norvane\\norvane.ini", "\\\\server\\home\\op"},
        TLocationCase{"WindowsAppDataDriveRoot", kAppData, std::nullopt, "D:\\Norvane\\norvane.ini",
                      "D:\\"},
        // No folder known, or one that is no absolute Windows path: the
        // settings stay beside the program rather than beside the current
        // folder.
        TLocationCase{"WindowsAppDataUnset", kAppData, std::nullopt,
                      "/home/op/src/norvane/build/bin/norvane.ini"},
        TLocationCase{"WindowsAppDataRelative", kAppData, std::nullopt,
                      "/home/op/src/norvane/build/bin/norvane.ini", "AppData\\Roaming"},
        TLocationCase{"WindowsAppDataDriveRelative", kAppData, std::nullopt,
                      "/home/op/src/norvane/build/bin/norvane.ini", "C:AppData"}),
    [](const auto& info) { return std::string(info.param.label); });

// The folders above the settings file are made, each of them, whatever
// their names: on Windows the path is UTF-8 and must not pass through the
// system's code page.
TEST(SettingsFolder, MissingFoldersAreMadeWithNamesInCyrillic) {
  testutil::TTempDir dir;
  const std::string cyrillic = "\xd0\x9d\xd0\xb0\xd1\x81\xd1\x82\xd1\x80\xd0\xbe\xd0\xb9\xd0\xba\xd0\xb8";
  const std::string folder = dir.Path() + "/" + cyrillic + "/Norvane";
  const std::string ini = folder + "/norvane.ini";
  norvane::CreateSettingsFolder(ini);
  testutil::WriteFile(ini, "[Default]\r\n");
  EXPECT_EQ(testutil::ReadFile(ini), "[Default]\r\n");
  // Made again over folders that are there: nothing changes.
  norvane::CreateSettingsFolder(ini);
  EXPECT_TRUE(testutil::Exists(ini));
}

// The process's environment as the settings' place reads it: an unset
// XDG_CONFIG_HOME is none (an empty one is kept, for SettingsPath to
// refuse), a missing HOME is the root.
TEST(SettingsLocation, TheProcessEnvironmentIsReadAsTheToolkitReadsIt) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows program keeps its settings by %APPDATA%, which the shell gives";
#else
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  ::setenv("HOME", "/home/op", 1);
  norvane::TSettingsEnvironment e = norvane::ProcessEnvironment("/bin/norvane");
  EXPECT_EQ(e.program, "/bin/norvane");
  EXPECT_EQ(e.xdgConfigHome, "/x/cfg");
  EXPECT_EQ(e.home, "/home/op");
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  e = norvane::ProcessEnvironment("/bin/norvane");
  EXPECT_EQ(e.xdgConfigHome, std::nullopt);
  EXPECT_EQ(e.home, "/");
  if (xdg) ::setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
  if (home) ::setenv("HOME", home->c_str(), 1);
#endif
}

// The installer's marker counts where it is a file beside the program.
// The Windows program's settings move to the user's application data with
// the installer's marker beside it, a file, not a folder of that name.
TEST(SettingsLocation, TheInstalledMarkerIsAFileBesideTheProgram) {
  testutil::TTempDir dir;
  const std::string program = dir.Path() + "/norvane.exe";
  const std::string appData = "C:\\Users\\op\\AppData\\Roaming";
  const std::string beside = dir.Path() + "/norvane.ini";
  EXPECT_FALSE(norvane::InstalledMarkerBeside(program));
  EXPECT_EQ(norvane::WindowsSettingsPath(program, appData), beside);
  std::filesystem::create_directory(dir.Path() + "/" + norvane::kInstalledMarkerName);
  EXPECT_FALSE(norvane::InstalledMarkerBeside(program));
  EXPECT_EQ(norvane::WindowsSettingsPath(program, appData), beside);
  std::filesystem::remove(dir.Path() + "/" + norvane::kInstalledMarkerName);
  testutil::WriteFile(dir.Path() + "/" + norvane::kInstalledMarkerName, "");
  EXPECT_TRUE(norvane::InstalledMarkerBeside(program));
  EXPECT_EQ(norvane::WindowsSettingsPath(program, appData), appData + "\\Norvane\\norvane.ini");
  EXPECT_EQ(norvane::WindowsSettingsPath(program, ""), beside) << "no application data known";
}

}  // namespace
