// The window's rules without a toolkit (form/): the power fields' number
// rules, the one table of designed values and settings keys, loading and
// saving, the presets, when Apply may run, dropped files and the about text.
// No Qt here: what these prove holds for every view.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formrules.h"
#include "formtable.h"
#include "inifile.h"
#include "paths.h"
#include "powerrules.h"
#include "testutil.h"
#include "versionrecord.h"

using norvane::TFormValues;
using testutil::TTempDir;
using testutil::WriteFile;

namespace {

// --- The power fields' numbers ---

TEST(PowerRules, ReadWholeNumberReadsA32BitDecimalOrGivesZero) {
  // Leading blanks, one sign and leading zeros are accepted, while a trailing blank spoils the
  // whole text. Zero therefore stands both for "0" and for text that is no number. The smallest
  // value is written as a subtraction because 2147483648 does not fit a 32-bit int before its sign
  // is applied.
  const std::pair<const char*, int> cases[] = {
      {"0", 0},          {"42", 42},        {"-42", -42},     {"+42", 42},
      {"  42", 42},      {"042", 42},       {"", 0},          {"-", 0},
      {"42 ", 0},        {"4 2", 0},        {"0x10", 0},      {"$10", 0},
      {"2147483647", 2147483647},           {"-2147483648", -2147483647 - 1},
      {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999999", 0},
      {"\t42", 0},       {"4\xD9\xA2", 0},  // a tab is no blank; an Arabic-Indic digit no digit
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(norvane::ReadWholeNumber(text), value) << text;
}

TEST(PowerRules, RoundHalfEvenRoundsHalvesToTheEvenNeighbourWithin64Bits) {
  // The halves tell this rule from rounding away from zero, which would turn 0.5 into 1 and 2.5
  // into 3. The lower end, minus 2 to the 63rd, is exact as a double and still belongs to the
  // range.
  const std::pair<double, std::int64_t> cases[] = {
      {0.0, 0},   {0.5, 0},   {1.5, 2},    {2.5, 2},   {-0.5, 0},  {-1.5, -2},
      {-2.5, -2}, {2.4, 2},   {2.6, 3},    {-2.6, -3}, {1e2, 100}, {-9.2e18, -9200000000000000000},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& [value, rounded] : cases) EXPECT_EQ(norvane::RoundHalfEven(value), rounded) << value;
  // The largest 64-bit integer, 2 to the 63rd less one, has no exact double; converted, it becomes
  // 9223372036854775808.0, the first value refused here. A range check that accepts values equal
  // to that converted limit would let it through. NaN compares false with everything, so it needs
  // to be refused as well.
  for (double beyond : {9223372036854775808.0, 1e19, -1e19, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(norvane::RoundHalfEven(beyond), norvane::TInvalidOperation) << beyond;
  }
  // The loop above has already shown that 1e19 throws; this block adds the exact message.
  try {
    norvane::RoundHalfEven(1e19);
  } catch (const norvane::TInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Invalid floating point operation");
  }
}

struct TStepCase {
  // Also the suffix of the test's name, so it must be unique within the suite and hold letters,
  // digits or underscores.
  const char* label;
  const char* text;
  int delta;
  const char* stepped;
};

// GoogleTest finds this by argument lookup and prints the label in place of the raw bytes of the
// struct.
void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.label; }

class StepPowerTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(StepPowerTest, StepsFromTheTextReadAsAWholeNumber) {
  // The text is read by the same rules as in the ReadWholeNumber table, then stepped and written
  // as plain digits: "  +07" reads as 7 and gives "8", while "2147483648" reads as 0 and gives
  // "-1" for a step down. At either end of the 32-bit range the value stays put, as one more step
  // would overflow an int.
  EXPECT_EQ(norvane::StepPower(GetParam().text, GetParam().delta), GetParam().stepped);
}

INSTANTIATE_TEST_SUITE_P(
    PowerRules, StepPowerTest,
    ::testing::Values(TStepCase{"Up", "5", 1, "6"}, TStepCase{"Down", "5", -1, "4"},
                      TStepCase{"DownBelowZero", "0", -1, "-1"},
                      TStepCase{"BlanksAndSignGoToPlainDigits", "  +07", 1, "8"},
                      TStepCase{"TextReadsAsZero", "abc", 1, "1"},
                      TStepCase{"BeyondThe32BitRangeReadsAsZero", "2147483648", -1, "-1"},
                      TStepCase{"StopsAtTheLargest", "2147483647", 1, "2147483647"},
                      TStepCase{"StopsAtTheSmallest", "-2147483648", -1, "-2147483648"},
                      TStepCase{"LeavesTheLargest", "2147483647", -1, "2147483646"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PowerRules, TypingTakesDigitsAndSignsOnly) {
  // The check looks at the characters and not at whether they form a number, so a lone sign or an
  // empty text passes. One wrong character refuses the whole piece, as in "5a". A blank is refused
  // here although ReadWholeNumber skips leading ones.
  const std::pair<const char*, bool> cases[] = {
      {"0123456789", true}, {"+", true},    {"-", true},      {"", true},
      {"5a", false},        {" ", false},   {".", false},     {",", false},
      {"\xD9\xA2", false},  // an Arabic-Indic digit is no digit here
      {"\xEF\xBC\x95", false},  // nor a fullwidth one
  };
  for (const auto& [typed, taken] : cases) EXPECT_EQ(norvane::MayTypeIntoPower(typed), taken) << typed;
}

// --- The one table ---

TEST(FormTable, KeysAndControlsAreUniqueAndTheDesignedValuesAreTheTables) {
  // Flag and power rows share one set of keys, since both kinds are saved in the same section,
  // where a read takes the first key of a name. Preset rows add controls but have no key.
  std::set<std::string_view> keys, controls;
  const TFormValues designed = norvane::DesignedValues();
  for (const auto& row : norvane::kFlagRows) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(controls.insert(row.control).second) << row.control;
    // A row holds a pointer to the TFormValues member it fills, so the table itself says which
    // field is compared.
    EXPECT_EQ(designed.*row.value, row.designed) << row.key;
  }
  for (const auto& row : norvane::kPowerRows) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(controls.insert(row.control).second) << row.control;
    // The row keeps a number and the field keeps text, hence the conversion.
    EXPECT_EQ(designed.*row.text, std::to_string(row.designed)) << row.key;
  }
  for (const auto& row : norvane::kPresetRows) {
    EXPECT_TRUE(controls.insert(row.control).second) << row.control;
  }
  // What the window shows without a settings file.
  EXPECT_EQ(designed.CW, "5");
  // Literal values, because the loops above compare the fields with the table and would still pass
  // if a designed number in it were changed.
  EXPECT_EQ(designed.SSB, "10");
  EXPECT_EQ(designed.DIGI, "5");
  EXPECT_FALSE(designed.OnlyNew);
  EXPECT_TRUE(designed.Backup);
  EXPECT_FALSE(designed.OpenAfter);
  EXPECT_FALSE(designed.AdifRecords);
  EXPECT_EQ(designed.Log, "");
}

// Compares field by field; a field added to TFormValues must be added here too, or the tests that
// rely on this function will not notice when it changes.
bool SameValues(const TFormValues& a, const TFormValues& b) {
  return a.Log == b.Log && a.CW == b.CW && a.SSB == b.SSB && a.DIGI == b.DIGI &&
         a.OnlyNew == b.OnlyNew && a.Backup == b.Backup && a.OpenAfter == b.OpenAfter &&
         a.AdifRecords == b.AdifRecords;
}

// --- Loading and saving ---

TEST(FormSettings, AMissingFileLoadsTheDesignedValuesAndASaveBringsThemBack) {
  const TTempDir dir;
  norvane::TIniFile settings(dir / "norvane.ini");
  // Every setting differs from its designed value, so a row that the load or the save skips shows
  // up in the comparison.
  TFormValues values{.Log = "log.adi", .CW = "1", .SSB = "2", .DIGI = "3", .OnlyNew = true,
                     .Backup = false, .OpenAfter = true, .AdifRecords = true};
  const TFormValues entered = values;
  norvane::LoadSettings(values, settings, ".");
  TFormValues designed = norvane::DesignedValues();
  designed.Log = "log.adi";  // the log is no setting
  EXPECT_TRUE(SameValues(values, designed));

  norvane::SaveSettings(entered, settings);
  // The whole file is compared, which fixes the order of the keys, flags before powers, the flags
  // as 1 and 0, and the absence of the log's path.
  EXPECT_EQ(testutil::ReadFile(dir / "norvane.ini"),
            "[Default]\r\nchOnlyNew=1\r\nchBackup=0\r\nchOpenAfter=1\r\nchAdifRecords=1\r\n"
            "CW=1\r\nSSB=2\r\nDIGI=3\r\n");
  // The settings in values are the designed ones by now, so a match with entered shows that they
  // came back from the file.
  norvane::LoadSettings(values, settings, ".");
  EXPECT_TRUE(SameValues(values, entered));
}

struct TLoadCase {
  const char* label;
  const char* file;
  const char* decimalPoint;
  const char* cw;   // as loaded
  const char* ssb;
  // True when the load is to throw TInvalidOperation; cw and ssb then tell how far it got.
  bool fails = false;
};

void PrintTo(const TLoadCase& c, std::ostream* os) { *os << c.label; }

class FormLoadTest : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(FormLoadTest, LoadsRowByRowAndAFailureEndsTheLoad) {
  const TTempDir dir;
  const TLoadCase& c = GetParam();
  WriteFile(dir / "norvane.ini", c.file);
  const norvane::TIniFile settings(dir / "norvane.ini");
  // The word "entered" marks a field the load has not reached. A key that is absent or unreadable
  // gives the designed value instead, such as 10 for SSB.
  TFormValues values{.Log = "", .CW = "entered", .SSB = "entered", .DIGI = "entered"};
  if (c.fails) {
    EXPECT_THROW(norvane::LoadSettings(values, settings, c.decimalPoint),
                 norvane::TInvalidOperation);
  } else {
    norvane::LoadSettings(values, settings, c.decimalPoint);
  }
  // Checked after a throw as well: rows loaded before the failure keep their new values, and
  // nothing is rolled back. With CW=8 and SSB=-1e400, CW is "8" and SSB is still "entered".
  EXPECT_EQ(values.CW, c.cw);
  EXPECT_EQ(values.SSB, c.ssb);
  EXPECT_TRUE(values.OpenAfter);  // the flags come first
}

// With a comma as separator "12,5" is 12.5 and rounds to 12, while "12.5" is no number and SSB
// falls back to 10. The load's range is 64 bits, so 4294967296 is kept as text, but 1e19 ends the
// load.
INSTANTIATE_TEST_SUITE_P(
    FormSettings, FormLoadTest,
    ::testing::Values(
        TLoadCase{"Whole", "[Default]\r\nchOpenAfter=1\r\nCW=7\r\nSSB=20\r\n", ".", "7", "20"},
        TLoadCase{"HalfToEven", "[Default]\r\nchOpenAfter=1\r\nCW=12.5\r\nSSB=13.5\r\n", ".", "12",
                  "14"},
        TLoadCase{"TheUsersSeparator", "[Default]\r\nchOpenAfter=1\r\nCW=12,5\r\nSSB=12.5\r\n", ",",
                  "12", "10"},
        TLoadCase{"Beyond32Bits", "[Default]\r\nchOpenAfter=1\r\nCW=4294967296\r\n", ".",
                  "4294967296", "10"},
        TLoadCase{"Beyond64Bits", "[Default]\r\nchOpenAfter=1\r\nCW=1e19\r\nSSB=20\r\n", ".",
                  "entered", "entered", true},
        TLoadCase{"FailureAfterTheFirstNumber",
                  "[Default]\r\nchOpenAfter=1\r\nCW=8\r\nSSB=-1e400\r\nDIGI=3\r\n", ".", "8",
                  "entered", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FormSettings, SavesTheFieldsAsWholeNumbersAndZeroForOtherText) {
  const TTempDir dir;
  norvane::TIniFile settings(dir / "norvane.ini");
  TFormValues values = norvane::DesignedValues();
  values.CW = "+07";
  values.SSB = "2147483648";
  values.DIGI = "abc";
  // Saving applies the 32-bit reading of the fields, so 2147483648 is stored as 0 even though a
  // load accepts larger numbers from the file.
  norvane::SaveSettings(values, settings);
  // The empty default differs from every expected value, so a key that was not written cannot pass
  // for a stored zero.
  EXPECT_EQ(settings.ReadString("Default", "CW", ""), "7");
  EXPECT_EQ(settings.ReadString("Default", "SSB", ""), "0");
  EXPECT_EQ(settings.ReadString("Default", "DIGI", ""), "0");
}

// --- Presets and the run's values ---

TEST(FormPresets, SetOnlyTheThreePowerFields) {
  const std::pair<const char*, std::array<const char*, 3>> expected[] = {
      {"btQRPp", {"1", "1", "1"}}, {"Button1", {"5", "10", "5"}}, {"Button2", {"100", "100", "100"}}};
  // Must stop the test on a mismatch, because the loop uses one index for both arrays.
  ASSERT_EQ(std::size(norvane::kPresetRows), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& row = norvane::kPresetRows[i];
    EXPECT_EQ(row.control, expected[i].first);
    TFormValues values{.Log = "x.adi", .CW = "a", .SSB = "b", .DIGI = "c", .OnlyNew = true,
                       .Backup = false, .OpenAfter = true, .AdifRecords = true};
    TFormValues kept = values;
    norvane::ApplyPreset(values, row);
    EXPECT_EQ(values.CW, expected[i].second[0]) << row.control;
    EXPECT_EQ(values.SSB, expected[i].second[1]) << row.control;
    EXPECT_EQ(values.DIGI, expected[i].second[2]) << row.control;
    // With the three power fields copied over, the comparison below can fail just for a field that
    // the preset should have left alone.
    kept.CW = values.CW;
    kept.SSB = values.SSB;
    kept.DIGI = values.DIGI;
    EXPECT_TRUE(SameValues(values, kept)) << row.control;
  }
}

TEST(FormRun, TakesTheTextsAsShownAndTheReadingOptions) {
  const TFormValues values{.Log = "x.adi", .CW = " 05", .SSB = "abc", .DIGI = "-1",
                           .OnlyNew = true, .Backup = false, .OpenAfter = true,
                           .AdifRecords = true};
  // The texts pass through untouched: " 05" keeps its blank and zero, where SaveSettings would
  // store 5.
  const norvane::TPowerValues run = norvane::RunValues(values);
  EXPECT_EQ(run.CW, " 05");
  EXPECT_EQ(run.SSB, "abc");
  EXPECT_EQ(run.DIGI, "-1");
  EXPECT_TRUE(run.OnlyNew);
  EXPECT_TRUE(run.AdifRecords);
  // The designed values have both options off, which shows that the true results above follow the
  // input.
  EXPECT_FALSE(norvane::RunValues(norvane::DesignedValues()).OnlyNew);
  EXPECT_FALSE(norvane::RunValues(norvane::DesignedValues()).AdifRecords);
}

// --- When Apply may run, and dropped files ---

TEST(FormApply, RunsOnAFileOrALinkToOneOnly) {
  const TTempDir dir;
  WriteFile(dir / "log.adi", "<EOH>\n");
  WriteFile(dir / "полевой журнал.adi", "<EOH>\n");
  // A folder with a log's extension: the decision has to rest on what the path is, not on its
  // name.
  std::filesystem::create_directory(norvane::FileSystemPath(dir / "folder.adi"));
  std::vector<std::pair<std::string, bool>> cases = {
      {dir / "log.adi", true},         {dir / "полевой журнал.adi", true},
      {dir / "folder.adi", false},     {dir / "missing.adi", false},
      {dir / "журнал.adi", false},     {"", false},
  };
#ifndef _WIN32
  ASSERT_EQ(::symlink((dir / "log.adi").c_str(), (dir / "link.adi").c_str()), 0);
  // A link may point to a name that does not exist; following it finds no file, so it counts as
  // missing. /dev/null does exist but is a device and not a regular file.
  ASSERT_EQ(::symlink((dir / "missing.adi").c_str(), (dir / "broken.adi").c_str()), 0);
  cases.insert(cases.end(), {{dir / "link.adi", true}, {dir / "broken.adi", false},
                             {"/dev/null", false}});
#endif
  for (const auto& [path, may] : cases) EXPECT_EQ(norvane::CanApply(path), may) << path;

  // The first path in the list that may run wins, so the third is taken although the fourth would
  // do as well.
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "missing.adi",
                                     dir / "полевой журнал.adi", dir / "log.adi"}),
            dir / "полевой журнал.adi");
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "missing.adi"}), "");
#ifndef _WIN32
  // The result is the link's own path and not the path of its target.
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "missing.adi", dir / "link.adi",
                                     dir / "log.adi"}),
            dir / "link.adi");
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "broken.adi"}), "");
#endif
  EXPECT_EQ(norvane::DroppedLogPath({}), "");

  // The log the window starts with: the first argument only, when it may run.
  EXPECT_EQ(norvane::StartLogPath({"norvane", dir / "log.adi", "second.adi"}), dir / "log.adi");
  // Unlike a drop, a start does not move on to the next argument when the first is unsuitable.
  EXPECT_EQ(norvane::StartLogPath({"norvane", dir / "folder.adi", dir / "log.adi"}), "");
  EXPECT_EQ(norvane::StartLogPath({"norvane"}), "");
  EXPECT_EQ(norvane::StartLogPath({dir / "log.adi"}), "");  // the program itself
}

// --- The about text ---

TEST(FormAbout, ReadsTheVersionRecordFirstThenAsksForTheDate) {
  std::vector<std::string> asked;
  // Stands in for the system's date format, so the text does not depend on the machine, and
  // records the paths it is asked about.
  const auto shortDate = [&asked](const std::filesystem::path& path) {
    asked.push_back(path.string());
    return std::string("15.12.2026");
  };
  EXPECT_EQ(norvane::AboutText(VERSION_FIXTURE_1234, shortDate),
            "Программа добавления данных о выходной мощности TX\r\n"
            "в файл аппаратного журнала формата ADIF\r\n"
            "\r\n"
            "Версия 1.2.3 (сборка 4) от 15.12.2026\r\n"
            "© 2026 Разработчики Norvane");
  // One question, about the same file the version record was read from.
  EXPECT_EQ(asked, std::vector<std::string>{VERSION_FIXTURE_1234});
  EXPECT_THROW(norvane::AboutText(VERSION_FIXTURE_NONE, shortDate), norvane::TVersionReadError);
  // Still the single question from the first call: reading the record threw before the date was
  // asked for.
  EXPECT_EQ(asked.size(), 1u);  // no date without a record
}

}  // namespace
