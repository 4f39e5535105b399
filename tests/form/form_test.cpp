// The window's rules without a toolkit (form/): the power fields' typing
// and stepping, the one table of designed values and settings keys, loading
// and saving, the presets, the powers a run is given or refused, when Apply
// may run, dropped files and the about text.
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

// --- The power fields ---

struct TTypingCase {
  // The label is also the end of the test's name, so it is written without blanks and must be
  // unique within its table.
  const char* label;
  const char* kept;  // what the typing leaves standing
  const char* typed;
  const char* decimalPoint;
  std::optional<std::string> put;  // nothing: refused
};

// GoogleTest finds PrintTo by the argument's type; without it a failed case would be printed as
// the raw bytes of the struct.
void PrintTo(const TTypingCase& c, std::ostream* os) { *os << c.label; }

class PowerTypingTest : public ::testing::TestWithParam<TTypingCase> {};

// PowerTyping gets the text left standing and the new text apart, and returns what to insert, not
// the whole field. The insert is taken or refused as a whole: "1.2." is refused for its second
// point, not cut to "1.2".
TEST_P(PowerTypingTest, TakesDigitsAndOnePointShownAsAPoint) {
  const TTypingCase& c = GetParam();
  EXPECT_EQ(norvane::PowerTyping(c.kept, c.typed, c.decimalPoint), c.put);
}

// A comma and a point both count as the decimal point, whichever of the two the user writes, so a
// field with "0,5" already holds one and a typed point is refused. The two-byte separator is
// replaced by the one-byte point, so the text put in can be shorter than the text typed. The
// digits outside ASCII are refused.
INSTANTIATE_TEST_SUITE_P(
    PowerRules, PowerTypingTest,
    ::testing::Values(
        TTypingCase{"Digits", "", "0123456789", ".", "0123456789"},
        TTypingCase{"Point", "0", ".", ".", "."},
        TTypingCase{"TheUsersCommaGoesInAsAPoint", "0", ",", ",", "."},
        TTypingCase{"ThePointWhereTheUserWritesAComma", "0", ".", ",", "."},
        TTypingCase{"CommaWhereTheUserWritesAPoint", "0", ",", ".", "."},
        TTypingCase{"SecondPoint", "0.5", ".", ".", std::nullopt},
        TTypingCase{"SecondPointAfterAPastedComma", "0,5", ".", ",", std::nullopt},
        TTypingCase{"TwoPointsAtOnce", "", "1.2.", ".", std::nullopt},
        TTypingCase{"ATwoByteSeparator", "1", "\xD9\xAB", "\xD9\xAB", "."},  // the Arabic one
        TTypingCase{"Plus", "", "+", ".", std::nullopt},
        TTypingCase{"Minus", "", "-", ".", std::nullopt},
        TTypingCase{"Blank", "5", " ", ".", std::nullopt},
        TTypingCase{"Letter", "5", "W", ".", std::nullopt},
        TTypingCase{"ArabicIndicDigit", "", "\xD9\xA2", ".", std::nullopt},
        TTypingCase{"FullwidthDigit", "", "\xEF\xBC\x95", ".", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

struct TStepCase {
  const char* label;
  const char* text;
  int delta;
  const char* stepped;
  const char* decimalPoint = ".";
};

void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.label; }

class StepPowerTest : public ::testing::TestWithParam<TStepCase> {};

TEST_P(StepPowerTest, MovesTheWholePartAndKeepsTheDecimals) {
  const TStepCase& c = GetParam();
  EXPECT_EQ(norvane::StepPower(c.text, c.delta, c.decimalPoint), c.stepped);
}

// The decimals are carried over as text, so 1.000 becomes 2.000. Text that is no power value
// counts as zero: "1e3" steps up to 1 and "abc" down to 0. A step below zero gives a bare 0, so
// 0.5 down is 0. At the top, 2147483646.5 up would be 2147483647.5, over the limit, so the
// decimals are dropped; .00 adds nothing and stays.
INSTANTIATE_TEST_SUITE_P(
    PowerRules, StepPowerTest,
    ::testing::Values(TStepCase{"Up", "5", 1, "6"}, TStepCase{"Down", "5", -1, "4"},
                      TStepCase{"UpKeepsTheDecimals", "0.5", 1, "1.5"},
                      TStepCase{"DownKeepsTheDecimals", "2.25", -1, "1.25"},
                      TStepCase{"TrailingZerosStay", "1.000", 1, "2.000"},
                      TStepCase{"TheUsersCommaStepsToAPoint", "1,5", 1, "2.5", ","},
                      TStepCase{"StopsAtZero", "0", -1, "0"},
                      TStepCase{"DownFromADecimalBelowOneStopsAtZero", "0.5", -1, "0"},
                      TStepCase{"LeadingZerosGo", "007", 1, "8"},
                      TStepCase{"LeadingBlanksGo", "  7", 1, "8"},
                      TStepCase{"DownKeepsTheDecimalsAboveOne", "1.5", -1, "0.5"},
                      TStepCase{"AnExponentStepsFromZero", "1e3", 1, "1"},
                      TStepCase{"BeyondTheLargestStepsFromZero", "2147483648", 1, "1"},
                      TStepCase{"EmptyStepsFromZero", "", 1, "1"},
                      TStepCase{"TextStepsFromZero", "5-+-", 1, "1"},
                      TStepCase{"TextDownStaysAtZero", "abc", -1, "0"},
                      TStepCase{"ANegativeTextStepsFromZero", "-3", 1, "1"},
                      TStepCase{"StopsAtTheLargest", "2147483647", 1, "2147483647"},
                      TStepCase{"UpToTheLargestDropsTheDecimals", "2147483646.5", 1, "2147483647"},
                      TStepCase{"ZeroDecimalsStayAtTheLargest", "2147483646.00", 1, "2147483647.00"},
                      TStepCase{"LeavesTheLargest", "2147483647", -1, "2147483646"}),
    [](const auto& info) { return std::string(info.param.label); });

// Press and Tick return the step to make now and the wait before the next Tick. The caller runs
// the timer, so the test can go through a held button without waiting.
TEST(PowerRules, AHeldStepButtonRepeatsAfter400MsThenEvery100MsWhileOnItsHalf) {
  using TStep = norvane::TStepRepeat::TStep;
  const auto same = [](TStep a, TStep b) { return a.delta == b.delta && a.nextMs == b.nextMs; };
  norvane::TStepRepeat held;
  EXPECT_TRUE(same(held.Tick(), {}));  // nothing held: the timer stops
  EXPECT_TRUE(same(held.Press(-1), {.delta = -1, .nextMs = 400}));  // a step at once
  EXPECT_TRUE(same(held.Tick(), {.delta = -1, .nextMs = 100}));
  held.Hover(false);  // off the half pressed: no step, the timer goes on
  EXPECT_FALSE(held.OnPressedHalf());
  EXPECT_TRUE(same(held.Tick(), {.delta = 0, .nextMs = 100}));
  // Back on the half, the steps go on with the next Tick, without a new wait of 400 ms.
  held.Hover(true);
  EXPECT_TRUE(same(held.Tick(), {.delta = -1, .nextMs = 100}));
  held.Release();
  EXPECT_EQ(held.Held(), 0);
  EXPECT_TRUE(same(held.Tick(), {}));
}

// What a key puts in is typing, to be taken or refused, unless it is an
// editing command's control character.
TEST(PowerRules, EverythingButAControlCharacterCountsAsTyping) {
  // Control characters, those below a blank and 0x7F, don't count. Counting as typing doesn't mean
  // that the field takes it: a letter counts here, and PowerTyping refuses it. U+1D7D8 is two
  // UTF-16 units, a surrogate pair, and neither may be mistaken for a control character.
  const struct {
    const char* label;
    std::u16string typed;
    bool typing;
  } cases[] = {
      {"Digit", u"7", true},
      {"Comma", u",", true},
      {"Blank", u" ", true},
      {"Letter", u"\u0431", true},
      {"ZeroWidthJoiner", u"\u200D", true},
      {"PrivateUse", u"\uE000", true},
      {"BeyondSixteenBits", u"\U0001D7D8", true},
      {"Nothing", u"", false},
      {"Backspace", u"\b", false},
      {"CtrlC", u"\x03", false},
      {"CtrlV", u"\x16", false},
      {"Enter", u"\r", false},
      {"Escape", u"\x1B", false},
      {"CtrlBackspace", u"\x7F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::CountsAsTyping(c.typed), c.typing) << c.label;
}

// Text put into a power field with line breaks keeps what stands before
// the first; what follows the cursor (the field's own text) stays.
TEST(PowerRules, AFieldKeepsOneLine) {
  // The cursor marks where the text put in ends. In the third row the 4 characters before it,
  // "1\n2\n", are cut at the first break to "1", the "50" after it is joined on, and the cursor
  // moves to 1.
  struct {
    const char* label;
    std::u16string text;
    std::size_t cursor;
    std::u16string kept;
    std::size_t keptCursor;
  } cases[] = {
      {"NoBreak", u"125", 2, u"125", 2},
      {"PastedLines", u"12\r\n34\n", 8, u"12", 2},
      {"PastedBeforeTheFieldsText", u"1\n2\n" u"50", 4, u"150", 1},
      {"ABreakAlone", u"5\r", 2, u"5", 1},
  };
  for (const auto& c : cases) {
    std::u16string text = c.text;
    EXPECT_EQ(norvane::KeepOneLine(text, c.cursor), c.keptCursor) << c.label;
    EXPECT_EQ(text, c.kept) << c.label;
  }
}

// --- The one table ---

TEST(FormTable, KeysAndControlsAreUniqueAndTheWindowStartsWithTheClassicQrpPowers) {
  // The tables share these sets, so a flag and a power with the same key are caught as well as two
  // flags; a shared key would make one value overwrite the other in the settings file. insert
  // gives false for a name already there. For the presets just the control is checked.
  std::set<std::string_view> keys, controls;
  const TFormValues designed = norvane::DesignedValues();
  for (const auto& row : norvane::kFlagRows) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(controls.insert(row.control).second) << row.control;
  }
  for (const auto& row : norvane::kPowerRows) {
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(controls.insert(row.control).second) << row.control;
  }
  for (const auto& row : norvane::kPresetRows) {
    EXPECT_TRUE(controls.insert(row.control).second) << row.control;
  }
  // What the window shows without a settings file.
  EXPECT_EQ(designed.CW, "5");
  EXPECT_EQ(designed.SSB, "10");
  EXPECT_EQ(designed.DIGI, "5");
  EXPECT_FALSE(designed.OnlyNew);
  EXPECT_TRUE(designed.Backup);
  EXPECT_FALSE(designed.OpenAfter);
  EXPECT_FALSE(designed.AdifRecords);
  EXPECT_EQ(designed.Log, "");
}

// DialogFolder takes no part in the comparison. A field added to TFormValues has to be added here
// too, or the tests that use this won't see it change.
bool SameValues(const TFormValues& a, const TFormValues& b) {
  return a.Log == b.Log && a.CW == b.CW && a.SSB == b.SSB && a.DIGI == b.DIGI &&
         a.OnlyNew == b.OnlyNew && a.Backup == b.Backup && a.OpenAfter == b.OpenAfter &&
         a.AdifRecords == b.AdifRecords;
}

// --- Loading and saving ---

TEST(FormSettings, AMissingFileLoadsTheDesignedValuesAndASaveBringsThemBack) {
  const TTempDir dir;
  norvane::TIniFile settings(dir / "norvane.ini");
  // Each flag and power here differs from its designed value, so one that the load passes over
  // shows up in the comparison.
  TFormValues values{.Log = "log.adi", .CW = "1", .SSB = "2", .DIGI = "3", .OnlyNew = true,
                     .Backup = false, .OpenAfter = true, .AdifRecords = true, .DialogFolder = ""};
  const TFormValues entered = values;
  norvane::LoadSettings(values, settings, ".");
  TFormValues designed = norvane::DesignedValues();
  designed.Log = "log.adi";  // the log is no setting
  EXPECT_TRUE(SameValues(values, designed));

  // The file is read while settings is still in use, so the save must have reached the disk by the
  // time SaveSettings returns. The flags come first, as 1 or 0, then the powers; the log isn't
  // among them.
  norvane::SaveSettings(entered, settings, ".");
  EXPECT_EQ(testutil::ReadFile(dir / "norvane.ini"),
            "[Default]\r\nchOnlyNew=1\r\nchBackup=0\r\nchOpenAfter=1\r\nchAdifRecords=1\r\n"
            "CW=1\r\nSSB=2\r\nDIGI=3\r\n");
  norvane::LoadSettings(values, settings, ".");
  EXPECT_TRUE(SameValues(values, entered));
}

struct TLoadCase {
  const char* label;
  const char* saved;  // the CW key's value
  const char* decimalPoint;
  const char* cw;  // as loaded
};

void PrintTo(const TLoadCase& c, std::ostream* os) { *os << c.label; }

class FormLoadTest : public ::testing::TestWithParam<TLoadCase> {};

// The CW value stands between two good keys, and a refused one must not keep the flag or SSB from
// loading. DIGI has no key in the file, so it gets its designed 5.
TEST_P(FormLoadTest, ReadsAPowerValueOrLoadsTheDesignedOne) {
  const TTempDir dir;
  const TLoadCase& c = GetParam();
  WriteFile(dir / "norvane.ini",
            std::string("[Default]\r\nchOpenAfter=1\r\nCW=") + c.saved + "\r\nSSB=20\r\n");
  const norvane::TIniFile settings(dir / "norvane.ini");
  // The powers start with a text that no case expects, so a field left untouched fails the test.
  TFormValues values{.Log = "", .CW = "entered", .SSB = "entered", .DIGI = "entered", .DialogFolder = ""};
  norvane::LoadSettings(values, settings, c.decimalPoint);
  EXPECT_EQ(values.CW, c.cw);
  EXPECT_EQ(values.SSB, "20");  // the load goes on
  EXPECT_EQ(values.DIGI, "5");
  EXPECT_TRUE(values.OpenAfter);
}

INSTANTIATE_TEST_SUITE_P(
    FormSettings, FormLoadTest,
    ::testing::Values(
        TLoadCase{"Whole", "7", ".", "7"},
        TLoadCase{"QrpHalfWatt", "0.5", ".", "0.5"},
        TLoadCase{"AsWritten", "100.0", ".", "100.0"},
        TLoadCase{"LeadingZerosGo", "007", ".", "7"},
        TLoadCase{"TheUsersComma", "12,5", ",", "12.5"},
        TLoadCase{"APointWhereTheUserWritesAComma", "12.5", ",", "12.5"},
        TLoadCase{"ACommaWhereTheUserWritesAPoint", "12,5", ".", "12.5"},
        TLoadCase{"RoundedToThreeDecimals", "1.23456", ".", "1.235"},
        TLoadCase{"AHalfDownToEven", "2.0005", ".", "2"},
        TLoadCase{"AHalfUpToEven", "0.0015", ".", "0.002"},
        TLoadCase{"MoreThanAHalfUp", "0.00051", ".", "0.001"},
        TLoadCase{"RoundedIntoTheWholePart", "9.9995", ".", "10"},
        TLoadCase{"RoundedWithTheUsersComma", "0,12345", ",", "0.123"},
        TLoadCase{"RoundedToZero", ".0004", ".", "0"},
        TLoadCase{"RoundedPastTheLargest", "2147483647.9995", ".", "5"},
        TLoadCase{"Largest", "2147483647", ".", "2147483647"},
        TLoadCase{"Beyond32Bits", "4294967296", ".", "5"},
        TLoadCase{"Negative", "-3", ".", "5"},
        TLoadCase{"Plus", "+8", ".", "5"},
        TLoadCase{"Exponent", "1e19", ".", "5"},
        TLoadCase{"Unit", "10W", ".", "5"},
        TLoadCase{"Junk", "5-+-", ".", "5"},
        TLoadCase{"Empty", "", ".", "5"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FormSettings, SavesPowerValuesWithAPointAndLeavesAFieldWithoutOneAsItWas) {
  const TTempDir dir;
  WriteFile(dir / "norvane.ini", "[Default]\r\nCW=1\r\nSSB=2\r\nDIGI=0.5\r\n");
  norvane::TIniFile settings(dir / "norvane.ini");
  TFormValues values = norvane::DesignedValues();
  values.CW = "0,25";  // typed with the user's comma
  // Leading zeros go but the zero at the end stays, and the point is taken although the user's
  // separator is a comma.
  values.SSB = "007.50";
  values.DIGI = "5-+-";
  norvane::SaveSettings(values, settings, ",");
  EXPECT_EQ(settings.ReadString("Default", "CW", ""), "0.25");
  EXPECT_EQ(settings.ReadString("Default", "SSB", ""), "7.50");
  EXPECT_EQ(settings.ReadString("Default", "DIGI", ""), "0.5");  // never 0

  // None of these can be saved, so the 0.25 of the save before stays. 0.0005 is refused here for
  // its fourth decimal, whereas a load rounds such a value; 2147483648 is one over the largest,
  // and "1,5," has two decimal points.
  for (const char* none : {"", "-1", "0.0005", "2147483648", "1,5,"}) {
    values.CW = none;
    norvane::SaveSettings(values, settings, ".");
    EXPECT_EQ(settings.ReadString("Default", "CW", ""), "0.25") << none;
  }
  // A field with no value and no key: none is written, and the next load
  // shows the designed value.
  const TTempDir fresh;
  norvane::TIniFile empty(fresh / "norvane.ini");
  // values still holds "1,5," from the last turn of the loop, so no CW key is written and the read
  // below gives back its default, "missing".
  norvane::SaveSettings(values, empty, ".");
  EXPECT_EQ(empty.ReadString("Default", "CW", "missing"), "missing");
  TFormValues loaded = values;
  norvane::LoadSettings(loaded, empty, ".");
  EXPECT_EQ(loaded.CW, "5");
}

// --- Presets and the run's values ---

TEST(FormPresets, SetOnlyTheThreePowerFields) {
  const std::pair<const char*, std::array<const char*, 3>> expected[] = {
      {"btQRPp", {"1", "1", "1"}}, {"Button1", {"5", "10", "5"}}, {"Button2", {"100", "100", "100"}}};
  // This has to stop the test: the loop pairs the two lists by index, so with fewer rows in the
  // table it would read past the end, and with more the extra ones would go unchecked.
  ASSERT_EQ(std::size(norvane::kPresetRows), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& row = norvane::kPresetRows[i];
    EXPECT_EQ(row.control, expected[i].first);
    TFormValues values{.Log = "x.adi", .CW = "a", .SSB = "b", .DIGI = "c", .OnlyNew = true,
                       .Backup = false, .OpenAfter = true, .AdifRecords = true, .DialogFolder = ""};
    TFormValues kept = values;
    norvane::ApplyPreset(values, row);
    EXPECT_EQ(values.CW, expected[i].second[0]) << row.control;
    EXPECT_EQ(values.SSB, expected[i].second[1]) << row.control;
    EXPECT_EQ(values.DIGI, expected[i].second[2]) << row.control;
    kept.CW = values.CW;
    kept.SSB = values.SSB;
    kept.DIGI = values.DIGI;
    EXPECT_TRUE(SameValues(values, kept)) << row.control;
  }
}

// The run gets each power in one form: no blanks or leading zeros, a point for the comma, and a 0
// before a bare point. So " 05" becomes 5 and ".25" becomes 0.25.
TEST(FormRun, TakesTheCanonicalPowersAndTheReadingOptions) {
  const TFormValues values{.Log = "x.adi", .CW = " 05", .SSB = "0,5", .DIGI = ".25",
                           .OnlyNew = true, .Backup = false, .OpenAfter = true,
                           .AdifRecords = true, .DialogFolder = ""};
  const norvane::TPowerValues run = norvane::RunValues(values, ",");
  EXPECT_EQ(run.CW, "5");
  EXPECT_EQ(run.SSB, "0.5");
  EXPECT_EQ(run.DIGI, "0.25");
  EXPECT_TRUE(run.OnlyNew);
  EXPECT_TRUE(run.AdifRecords);
  EXPECT_FALSE(norvane::RunValues(norvane::DesignedValues(), ".").OnlyNew);
  EXPECT_FALSE(norvane::RunValues(norvane::DesignedValues(), ".").AdifRecords);
}

// RefusedPower returns the refusal and RunValues throws it; each row asks both, so they can't come
// to disagree on the same input. In the row with "-1" and "10W" two fields are wrong, and the
// message names SSB, the earlier one.
TEST(FormRun, RefusesTheFirstFieldWithoutAPowerValueByItsName) {
  struct TCase {
    const char* cw;
    const char* ssb;
    const char* digi;
    const char* refused;  // nullptr: none
  };
  const TCase cases[] = {
      {"5", "10", "5", nullptr},
      {"", "10", "5", "Мощность CW: введите число ватт, например 10 или 0.5"},
      {"5", "5-+-", "5", "Мощность SSB: введите число ватт, например 10 или 0.5"},
      {"5", "10", "0.0005", "Мощность DIGI: не больше 3 знаков после точки (0.001 Вт — это 1 мВт)"},
      {"5", "2147483648", "5", "Мощность SSB: не больше 2147483647 Вт"},
      {"5", "-1", "10W", "Мощность SSB: введите число ватт, например 10 или 0.5"},
      {"0,5", "10", "5", nullptr},  // a comma is the decimal point in every language
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.cw) + "|" + c.ssb + "|" + c.digi);
    TFormValues values = norvane::DesignedValues();
    values.CW = c.cw;
    values.SSB = c.ssb;
    values.DIGI = c.digi;
    const auto refused = norvane::RefusedPower(values, ".");
    if (!c.refused) {
      EXPECT_FALSE(refused.has_value());
      EXPECT_NO_THROW(norvane::RunValues(values, "."));
      continue;
    }
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->message, c.refused);
    try {
      norvane::RunValues(values, ".");
      // Reached when RunValues returns without throwing, which would otherwise pass unseen.
      ADD_FAILURE() << "no refusal";
    } catch (const norvane::TPowerRefused& e) {
      EXPECT_STREQ(e.what(), c.refused);
    }
  }
}

// --- The file dialog's name, when Apply may run, and dropped files ---

// The name offered again stays whole in the folder the dialog opens in, and
// goes by its name alone from another one, so that the dialog stays there.
TEST(FormDialog, OffersANameFromAnotherFolderByItsNameAlone) {
#ifdef _WIN32
  const std::string a = "C:\\logs", b = "C:\\other";
  const char sep = '\\';
#else
  const std::string a = "/logs", b = "/other";
  const char sep = '/';
#endif
  // A separator at the end of the folder makes no difference to the comparison. With an empty
  // folder there is nothing to compare with, and the name stays whole.
  const struct {
    const char* label;
    std::string name, folder, offered;
  } cases[] = {
      {"SameFolder", a + sep + "x.adi", a, a + sep + "x.adi"},
      {"SameFolderWithASeparatorAtTheEnd", a + sep + "x.adi", a + sep, a + sep + "x.adi"},
      {"OtherFolder", b + sep + "y.adi", a, "y.adi"},
      {"NoFolderAsked", b + sep + "y.adi", "", b + sep + "y.adi"},
      {"None", "", a, ""},
      {"ARelativeName", "y.adi", a, "y.adi"},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::DialogOfferedName(c.name, c.folder), c.offered) << c.label;
}


TEST(FormApply, RunsOnAFileOrALinkToOneOnly) {
  const TTempDir dir;
  WriteFile(dir / "log.adi", "<EOH>\n");
  WriteFile(dir / "полевой журнал.adi", "<EOH>\n");
  // The folder's name ends in .adi, so the ending alone can't make it pass as a log.
  std::filesystem::create_directory(norvane::FileSystemPath(dir / "folder.adi"));
  std::vector<std::pair<std::string, bool>> cases = {
      {dir / "log.adi", true},         {dir / "полевой журнал.adi", true},
      {dir / "folder.adi", false},     {dir / "missing.adi", false},
      {dir / "журнал.adi", false},     {"", false},
  };
#ifndef _WIN32
  // symlink doesn't check its target, so a link to a missing file can be made; CanApply has to
  // follow a link to tell the two apart.
  ASSERT_EQ(::symlink((dir / "log.adi").c_str(), (dir / "link.adi").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "missing.adi").c_str(), (dir / "broken.adi").c_str()), 0);
  // /dev/null exists but is a device, not a regular file, so a check for existence wouldn't be
  // enough.
  cases.insert(cases.end(), {{dir / "link.adi", true}, {dir / "broken.adi", false},
                             {"/dev/null", false}});
#endif
  for (const auto& [path, may] : cases) EXPECT_EQ(norvane::CanApply(path), may) << path;

  // The first path that may run is taken: the folder and the missing file are passed over, and the
  // log after the chosen one is ignored.
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "missing.adi",
                                     dir / "полевой журнал.adi", dir / "log.adi"}),
            dir / "полевой журнал.adi");
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "missing.adi"}), "");
#ifndef _WIN32
  // The link's own path comes back, not that of its target.
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "missing.adi", dir / "link.adi",
                                     dir / "log.adi"}),
            dir / "link.adi");
  EXPECT_EQ(norvane::DroppedLogPath({dir / "folder.adi", dir / "broken.adi"}), "");
#endif
  EXPECT_EQ(norvane::DroppedLogPath({}), "");

  // The log the window starts with: the first argument only, when it may run.
  EXPECT_EQ(norvane::StartLogPath({"norvane", dir / "log.adi", "second.adi"}), dir / "log.adi");
  // Unlike dropped files, the arguments aren't searched: the folder comes first, so the log after
  // it isn't tried.
  EXPECT_EQ(norvane::StartLogPath({"norvane", dir / "folder.adi", dir / "log.adi"}), "");
  EXPECT_EQ(norvane::StartLogPath({"norvane"}), "");
  EXPECT_EQ(norvane::StartLogPath({dir / "log.adi"}), "");  // the program itself
}

// --- The about text ---

TEST(FormAbout, ReadsTheVersionRecordFirstThenAsksForTheDate) {
  // asked collects the path of each date request, which shows whose date was wanted. The date
  // returned is fixed, so the expected text doesn't depend on the fixture file's real time.
  std::vector<std::string> asked;
  const auto shortDate = [&asked](const std::filesystem::path& path) {
    asked.push_back(path.string());
    return std::string("15.12.2026");
  };
  // A line a paragraph: what the program does (which the box wraps at its
  // own width), the version, the authors.
  EXPECT_EQ(norvane::AboutText(VERSION_FIXTURE_1234, shortDate),
            "Программа добавления данных о выходной мощности TX в файл аппаратного журнала формата ADIF\r\n"
            "\r\n"
            "Версия 1.2.3 (сборка 4) от 15.12.2026\r\n"
            "© 2026 Разработчики Norvane");
  // The language is one setting for the whole program, so it is put back to Russian below; the
  // refusal messages tested above are expected in Russian.
  norvane::SetLanguage(norvane::TLanguage::English);
  EXPECT_EQ(norvane::AboutText(VERSION_FIXTURE_1234, shortDate),
            "Adds the transmitter's output power (TX_PWR) to every QSO record of an ADIF log\r\n"
            "\r\n"
            "Version 1.2.3 (build 4) of 15.12.2026\r\n"
            "© 2026 The Norvane developers");
  norvane::SetLanguage(norvane::TLanguage::Russian);
  // Both texts above asked for a date, so the list is cut to its first entry. The size check at
  // the end then shows that the failed read added no request.
  asked.resize(1);
  EXPECT_EQ(asked, std::vector<std::string>{VERSION_FIXTURE_1234});
  EXPECT_THROW(norvane::AboutText(VERSION_FIXTURE_NONE, shortDate), norvane::TVersionReadError);
  EXPECT_EQ(asked.size(), 1u);  // no date without a record
}

}  // namespace
