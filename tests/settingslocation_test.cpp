// Where the settings file lives: beside the program for a build run from
// its build tree, in the user's configuration folder for an installed one.

#include <gtest/gtest.h>

#include "settingslocation.h"

using norvane::SettingsPath;
using norvane::TSettingsEnvironment;
using norvane::TSettingsPlace;

namespace {

struct TLocationCase {
  const char* label;
  TSettingsPlace place;
  std::optional<std::string> xdgConfigHome;
  const char* expected;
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
  };
  EXPECT_EQ(SettingsPath(c.place, environment), c.expected);
}

constexpr auto kBeside = TSettingsPlace::BesideProgram;
constexpr auto kUser = TSettingsPlace::UserConfig;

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
                      "/home/op/.config/norvane/norvane.ini"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
