// The settings file (form/inifile.h): how its lines are read, where a read
// finds its key, and what a write changes.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inifile.h"
#include "testutil.h"

using norvane::TIniFile;
using testutil::ReadFile;
using testutil::TTempDir;
using testutil::WriteFile;

using namespace std::string_view_literals;

struct TReadCase {
  const char* label;
  std::optional<std::string_view> file;  // nothing: no file
  std::optional<std::string_view> value;  // of key "CW" in section "Default"; nothing: the default
};

void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.label; }

class IniReadTest : public ::testing::TestWithParam<TReadCase> {};

TEST_P(IniReadTest, FindsTheKeyOfTheSection) {
  const TTempDir dir;
  const TReadCase& c = GetParam();
  if (c.file) WriteFile(dir / "x.ini", std::string(*c.file));
  const TIniFile ini(dir / "x.ini");
  EXPECT_EQ(ini.ReadString("Default", "CW", "(default)"), c.value.value_or("(default)"));
}

INSTANTIATE_TEST_SUITE_P(
    Ini, IniReadTest,
    ::testing::Values(
        TReadCase{"NoFile", std::nullopt, std::nullopt},
        TReadCase{"EmptyFile", "", std::nullopt},
        TReadCase{"CrLf", "[Default]\r\nCW=7\r\n", "7"},
        TReadCase{"LfOnlyNoFinalBreak", "[Other]\nCW=1\n[Default]\nCW=7", "7"},
        TReadCase{"CrOnly", "[Default]\rSSB=1\rCW=7\r", "7"},
        // LF CR is two breaks: the CR does not join the next line.
        TReadCase{"LfCr", "[Default]\n\rCW=7\n\r", "7"},
        // A NUL byte is a byte like any other, in a value as in a name.
        TReadCase{"NulBytes", "[Default]\r\nSSB=\0\r\nCW=7\0x\r\n"sv, "7\0x"sv},
        TReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Default]\r\nCW=7\r\n", "7"},
        TReadCase{"NamesInAnyCase", "[dEFAULT]\r\ncw=7\r\n", "7"},
        TReadCase{"BlanksAroundEverything", "  [ Default ]\t\r\n \t CW \t= \t7 x \t\r\n", "7 x"},
        TReadCase{"DoubleQuotes", "[Default]\r\nCW=\" 7 \"\r\n", " 7 "},
        TReadCase{"SingleQuotes", "[Default]\r\nCW='7'\r\n", "7"},
        TReadCase{"UnmatchedQuotes", "[Default]\r\nCW=\"7'\r\n", "\"7'"},
        TReadCase{"LoneQuote", "[Default]\r\nCW=\"\r\n", "\""},
        TReadCase{"EqualsInTheValue", "[Default]\r\nCW=a=b\r\n", "a=b"},
        TReadCase{"EmptyValue", "[Default]\r\nCW=\r\n", ""},
        TReadCase{"Comment", "[Default]\r\n;CW=7\r\n  ; CW=8\r\n", std::nullopt},
        TReadCase{"KeyBeforeAnySection", "CW=7\r\n[Default]\r\nSSB=1\r\n", std::nullopt},
        TReadCase{"KeyOfAnotherSection", "[Default]\r\nSSB=1\r\n[Other]\r\nCW=7\r\n", std::nullopt},
        TReadCase{"FirstKeyOfTheName", "[Default]\r\nCW=7\r\ncw=8\r\n", "7"},
        TReadCase{"FirstSectionOfTheName", "[Default]\r\n[Other]\r\n[Default]\r\nCW=7\r\n",
                  std::nullopt},
        TReadCase{"LineWithoutEquals", "[Default]\r\nCW\r\n", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Ini, EveryReadAndWriteGoesToTheFileAndAWriteChangesOnlyItsLine) {
  const TTempDir dir;
  const std::string path = dir / "x.ini";
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Default", "CW", "none"), "none");
  EXPECT_FALSE(testutil::Exists(path));  // reading creates nothing

  ini.WriteString("Default", "CW", "7");  // the first write creates the file
  EXPECT_EQ(ReadFile(path), "[Default]\r\nCW=7\r\n");

  // Changed behind the object's back: it reads and keeps the new content.
  WriteFile(path, ";top\n[default]\n cw = 7 \n; after\n\n[Next]\nA=1");
  EXPECT_EQ(ini.ReadString("DEFAULT", "Cw", "none"), "7");
  ini.WriteString("Default", "SSB", "10");  // after the section's last key
  ini.WriteString("Default", "CW", "8");    // the file's spelling of the key stays
  ini.WriteString("Next", "B", "2");        // at the end of the last section
  ini.WriteString("New", "C", "3");         // a new section at the end of the file
  // Every line keeps its own break; the new ones take the file's.
  EXPECT_EQ(ReadFile(path), ";top\n[default]\ncw=8\nSSB=10\n; after\n\n[Next]\nA=1\nB=2\n[New]\nC=3\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"x.ini"});  // nothing left beside it

  // Several keys in one write; a key that holds its value already keeps
  // its spelling, and a write that changes nothing leaves the file alone.
  WriteFile(path, "; mixed\r\n[Default]\nCW = \"8\"\rSSB=1");
  ini.WriteStrings("Default", {{"CW", "8"}, {"SSB", "1"}});
  EXPECT_EQ(ReadFile(path), "; mixed\r\n[Default]\nCW = \"8\"\rSSB=1");
#ifndef _WIN32
  struct stat before{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ini.WriteStrings("Default", {{"CW", "8"}});
  struct stat after{};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
#endif
  ini.WriteStrings("Default", {{"SSB", "2"}, {"DIGI", "3"}});
  EXPECT_EQ(ReadFile(path), "; mixed\r\n[Default]\nCW = \"8\"\rSSB=2\r\nDIGI=3\r\n");

  // A byte-order mark in front of the first section stays there.
  WriteFile(path, "\xEF\xBB\xBF[Default]\r\nCW=7\r\n");
  ini.WriteString("Default", "CW", "9");
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF[Default]\r\nCW=9\r\n");
}

// A settings write is never made in place, where a failure half-way would
// leave a damaged file: a file with other names gets a file of its own, and
// a folder that takes no new file refuses the write.
TEST(Ini, WritesNeverRewriteTheFileInPlace) {
#ifdef _WIN32
  GTEST_SKIP() << "hard links and folder modes as POSIX has them; Windows' read-only cases are in "
                  "windows_test.cpp";
#else
  const TTempDir dir;
  const std::string path = dir / "x.ini";
  const std::string other = dir / "other.ini";
  WriteFile(path, "[Default]\r\nCW=5\r\n");
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  TIniFile(path).WriteString("Default", "CW", "7");
  EXPECT_EQ(ReadFile(path), "[Default]\r\nCW=7\r\n");
  EXPECT_EQ(ReadFile(other), "[Default]\r\nCW=5\r\n");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"other.ini", "x.ini"}));

  unlink(other.c_str());
  chmod(path.c_str(), 0666);
  chmod(dir.Path().c_str(), 0555);
  const std::string result = testutil::RunUnprivileged([&] {
    try {
      TIniFile(path).WriteString("Default", "CW", "8");
      return std::string("written");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  chmod(dir.Path().c_str(), 0755);
  EXPECT_EQ(result, "Unable to write to " + path);
  EXPECT_EQ(ReadFile(path), "[Default]\r\nCW=7\r\n");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"x.ini"});
#endif
}
