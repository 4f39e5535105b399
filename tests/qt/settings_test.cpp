// The settings file: what each key's value loads to, what a save writes and
// keeps, and values surviving a restart.

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <optional>

#include "powerfield.h"
#include "testutil.h"
#include "windowtest.h"

using testutil::ReadFile;
using testutil::TTempDir;
using testutil::WriteFile;

// --- What a key's value loads to ---

struct TValueCase {
  // Also becomes the test's name suffix, so it has to be unique in the table and made of letters,
  // digits and underscores only.
  const char* label;
  // Doubles as the object name of the check box to look up. A key that names no check box is
  // checked against the CW field, so a number row has to use CW.
  const char* key;
  // Copied unchanged behind the equals sign, so quotes in it reach the file and blanks inside them
  // are part of the case.
  const char* value;   // as the file holds it
  const char* locale;  // whose decimal separator the user has
  const char* shown;   // a flag: "on" or "off"; a number: the field's text
};

// Lets GoogleTest name the case in a failure instead of dumping the struct's bytes.
void PrintTo(const TValueCase& c, std::ostream* os) { *os << c.label; }

// The default locale belongs to the whole process, so each case has to put it back or later tests
// would read numbers with its separator.
class SettingsValueTest : public WindowTest, public ::testing::WithParamInterface<TValueCase> {
 protected:
  void SetUp() override { saved_ = QLocale(); }
  // The base teardown runs first, still under the case's locale; only then does the default go
  // back.
  void TearDown() override {
    WindowTest::TearDown();
    QLocale::setDefault(saved_);
  }

 private:
  QLocale saved_;
};

TEST_P(SettingsValueTest, LoadsTo) {
  const TValueCase& c = GetParam();
  // Set before the window exists, so that both the load and the field see the case's separator.
  QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
  // SSB comes after every key in the table: it shows whether the load went on.
  WriteFile(SettingsFile(),
            std::string("[Default]\r\n") + c.key + "=" + c.value + "\r\nSSB=20\r\n");
  Create();
  // The lookup decides the kind of case: chBackup finds its box and compares the tick, CW finds
  // none and falls to the text comparison.
  if (auto* box = window->findChild<QCheckBox*>(QString::fromLatin1(c.key))) {
    EXPECT_EQ(box->isChecked() ? "on" : "off", std::string(c.shown));
  } else {
    EXPECT_EQ(window->rseCW->text(), c.shown);
  }
  // No value ends the load, and nothing is reported.
  EXPECT_TRUE(services.errors.empty());
  // SSB defaults to 10, so 20 can only come from the line behind the tested one.
  EXPECT_EQ(window->rsePHONE->text(), "20");
  EXPECT_FALSE(window->rseCW->Faulty());  // a loaded power is always one
  // The window opens and works.
  ShowActive();
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  EXPECT_EQ(window->rseCW->text(), "100");
}

// Rejected values are told from accepted ones by the default: "yes" gives off for chOpenAfter but
// on for chBackup, so it falls back rather than reading as a fixed state. Decimal flags stop below
// 2147483648 (2^31), while hex may fill all 32 bits: $FFFFFFFF is on, $100000000 falls back.
// Powers keep three decimals: 1.23456 becomes 1.235, and 2.0005, halfway between 2.000 and 2.001,
// goes to the even 2.
INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsValueTest,
    ::testing::Values(
        // Flags; chOnlyNew and chOpenAfter default to off, chBackup to on.
        TValueCase{"FlagOne", "chOpenAfter", "1", "C", "on"},
        TValueCase{"AdifRecordsFlagOne", "chAdifRecords", "1", "C", "on"},
        TValueCase{"AdifRecordsFlagWord", "chAdifRecords", "yes", "C", "off"},
        TValueCase{"FlagZero", "chBackup", "0", "C", "off"},
        TValueCase{"FlagHex0x", "chOnlyNew", "0x1", "C", "on"},
        TValueCase{"FlagHexDollar", "chOpenAfter", "$A", "C", "on"},
        TValueCase{"FlagHexZero", "chBackup", "0X0", "C", "off"},
        TValueCase{"FlagHexAll32Bits", "chOpenAfter", "$FFFFFFFF", "C", "on"},
        TValueCase{"FlagMinusOne", "chOpenAfter", "-1", "C", "on"},
        TValueCase{"FlagBlanksInFront", "chOpenAfter", "\"  1\"", "C", "on"},
        TValueCase{"FlagWordOff", "chOpenAfter", "yes", "C", "off"},
        TValueCase{"FlagWordOn", "chBackup", "yes", "C", "on"},
        TValueCase{"FlagTextBehind", "chOpenAfter", "1x", "C", "off"},
        TValueCase{"FlagEmpty", "chBackup", "", "C", "on"},
        TValueCase{"FlagBeyond31Bits", "chOpenAfter", "2147483648", "C", "off"},
        TValueCase{"FlagBeyond32Bits", "chOpenAfter", "4294967296", "C", "off"},
        TValueCase{"FlagHexBeyond32Bits", "chOpenAfter", "$100000000", "C", "off"},
        // Power values; CW defaults to 5.
        TValueCase{"Whole", "CW", "7", "C", "7"},
        TValueCase{"BlanksInQuotes", "CW", "\" 7 \"", "C", "7"},
        TValueCase{"QrpHalfWatt", "CW", "0.5", "C", "0.5"},
        TValueCase{"Decimals", "CW", "12.5", "C", "12.5"},
        TValueCase{"MoreThanThreeDecimalsRounded", "CW", "1.23456", "C", "1.235"},
        TValueCase{"AHalfAtTheFourthDecimalToEven", "CW", "2.0005", "C", "2"},
        TValueCase{"CommaWherePointIsTheSeparator", "CW", "12,5", "C", "12.5"},
        TValueCase{"CommaWhereCommaIsTheSeparator", "CW", "12,5", "de_DE", "12.5"},
        TValueCase{"PointWhereCommaIsTheSeparator", "CW", "12.5", "de_DE", "12.5"},
        TValueCase{"Plus", "CW", "+8", "C", "5"},
        TValueCase{"Minus", "CW", "-3", "C", "5"},
        TValueCase{"Exponent", "CW", "1e2", "C", "5"},
        TValueCase{"Text", "CW", "abc", "C", "5"},
        TValueCase{"Empty", "CW", "", "C", "5"},
        TValueCase{"Beyond32Bits", "CW", "4294967296", "C", "5"},
        TValueCase{"Beyond64Bits", "CW", "1e19", "C", "5"},
        TValueCase{"BeyondADouble", "CW", "-1e400", "C", "5"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Saving ---

TEST_F(WindowTest, WithoutASettingsFileTheDefaultsShowAndTheFirstSaveCreatesIt) {
  Create();
  EXPECT_FALSE(window->chOnlyNew->isChecked());
  EXPECT_TRUE(window->chBackup->isChecked());
  EXPECT_FALSE(window->chOpenAfter->isChecked());
  EXPECT_FALSE(window->chAdifRecords->isChecked());
  EXPECT_EQ(window->rseCW->text(), "5");
  EXPECT_EQ(window->rsePHONE->text(), "10");
  EXPECT_EQ(window->rseOTHER->text(), "5");
  // Loading alone must not create the file.
  EXPECT_FALSE(testutil::Exists(SettingsFile()));
  // Destroying the window is what saves, so the file can be read only after this.
  window.reset();
  EXPECT_EQ(ReadFile(SettingsFile()),
            "[Default]\r\nchOnlyNew=0\r\nchBackup=1\r\nchOpenAfter=0\r\nchAdifRecords=0\r\n"
            "CW=5\r\nSSB=10\r\nDIGI=5\r\n");
  // The folder holds nothing else, so the save leaves no helper file behind.
  EXPECT_EQ(settingsDir.List(), std::vector<std::string>{"norvane.ini"});
  EXPECT_TRUE(services.errors.empty());
}

TEST_F(WindowTest, SaveKeepsOtherSectionsKeysAndCommentsInOrder) {
  WriteFile(SettingsFile(),
            "; Norvane\n"
            "[Other]\n"
            "CW=1\n"
            " ; in Other\n"
            "\n"
            "[ default ]\n"
            "cw = 7\n"
            "; keep me\n"
            "Extra=x\n"
            "chbackup=\"0\"\n"
            "\n"
            "[Paths]\n"
            "Last=/home/logs\n");
  Create();
  // Section and key match without regard to case or the blanks around them: 7 comes from "cw"
  // under "[ default ]", not 1 from the CW under [Other].
  EXPECT_EQ(window->rseCW->text(), "7");
  EXPECT_FALSE(window->chBackup->isChecked());
  window->chOnlyNew->setChecked(true);
  // One change to a key the file has and one to a key it lacks. The existing line keeps its
  // lower-case name but loses the blanks around the equals sign; chbackup is unchanged in value
  // and so keeps even its quotes.
  window->rseCW->setText("8");
  window.reset();
  // Every other line byte for byte, the file's own line breaks kept; the
  // keys it lacked come after its last one.
  EXPECT_EQ(ReadFile(SettingsFile()),
            "; Norvane\n"
            "[Other]\n"
            "CW=1\n"
            " ; in Other\n"
            "\n"
            "[ default ]\n"
            "cw=8\n"
            "; keep me\n"
            "Extra=x\n"
            "chbackup=\"0\"\n"
            "chOnlyNew=1\n"
            "chOpenAfter=0\n"
            "chAdifRecords=0\n"
            "SSB=10\n"
            "DIGI=5\n"
            "\n"
            "[Paths]\n"
            "Last=/home/logs\n");
}

TEST_F(WindowTest, FieldWithoutAPowerValueKeepsItsLastSavedValue) {
  WriteFile(SettingsFile(), "[Default]\r\nCW=0.5\r\nSSB=4294967296\r\n");
  Create();
  EXPECT_EQ(window->rsePHONE->text(), "10");  // no power value: the design value
  // Three ways to hold no power: text that is no number, an empty field, and 0.0005, which three
  // decimals would round to 0.
  window->rseCW->setText("5-+-");
  window->rsePHONE->clear();
  window->rseOTHER->setText("0.0005");
  window.reset();
  // Never turned into 0: CW and SSB stay as they were, DIGI has no key yet.
  EXPECT_EQ(ReadFile(SettingsFile()),
            "[Default]\r\nCW=0.5\r\nSSB=4294967296\r\nchOnlyNew=0\r\nchBackup=1\r\n"
            "chOpenAfter=0\r\nchAdifRecords=0\r\n");
  EXPECT_TRUE(services.errors.empty());
  // The second load shows the effect: CW reads its kept line, SSB is still unusable and gives 10,
  // and DIGI without a key gives 5.
  Create();
  EXPECT_EQ(window->rseCW->text(), "0.5");
  EXPECT_EQ(window->rsePHONE->text(), "10");
  EXPECT_EQ(window->rseOTHER->text(), "5");
}

TEST_F(WindowTest, ATypedQrpValueIsSavedWithAPointAndReadBack) {
  // Held in an optional so that the locale can be swapped halfway through the test.
  std::optional<TLocaleScope> locale(std::in_place, "de_DE");
  Create();
  ShowActive();
  window->rseCW->setFocus();
  window->rseCW->selectAll();
  QTest::keyClicks(window->rseCW, "0,5");  // the user's separator
  // The typed comma is already a point in the field, before any save.
  EXPECT_EQ(window->rseCW->text(), "0.5");
  window->rseOTHER->setText("0,25");  // pasted with it
  window.reset();
  EXPECT_EQ(ReadFile(SettingsFile()),
            "[Default]\r\nchOnlyNew=0\r\nchBackup=1\r\nchOpenAfter=0\r\nchAdifRecords=0\r\n"
            "CW=0.5\r\nSSB=10\r\nDIGI=0.25\r\n");
  // Swapped only after the save, so the file was written under the comma locale and is read under
  // a point one.
  locale.emplace("C");
  Create();
  EXPECT_EQ(window->rseCW->text(), "0.5");
  EXPECT_EQ(window->rseOTHER->text(), "0.25");
}

TEST_F(WindowTest, ValuesAndOptionsAreBackAtTheNextStartButNotTheLog) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  Create(Q(dir / "log.adi"));
  ShowActive();
  // Each click flips a default, so chBackup goes off while the other three go on.
  QTest::mouseClick(window->chOnlyNew, Qt::LeftButton);
  QTest::mouseClick(window->chBackup, Qt::LeftButton);
  QTest::mouseClick(window->chOpenAfter, Qt::LeftButton);
  QTest::mouseClick(window->chAdifRecords, Qt::LeftButton);
  window->rseCW->setFocus();
  window->rseCW->selectAll();
  QTest::keyClicks(window->rseCW, "25");
  window->rsePHONE->setFocus();
  // One step up from the default 10 gives the 11 expected below.
  QTest::keyClick(window->rsePHONE, Qt::Key_Up);
  window->rseOTHER->setFocus();
  window->rseOTHER->selectAll();
  QTest::keyClicks(window->rseOTHER, "0.005");
  QTest::mouseClick(window->btExit, Qt::LeftButton);
  // Exit hides the window but the object lives on until the reset.
  EXPECT_FALSE(window->isVisible());
  window.reset();

  Create();
  EXPECT_TRUE(window->chOnlyNew->isChecked());
  EXPECT_FALSE(window->chBackup->isChecked());
  EXPECT_TRUE(window->chOpenAfter->isChecked());
  EXPECT_TRUE(window->chAdifRecords->isChecked());
  EXPECT_EQ(window->rseCW->text(), "25");
  EXPECT_EQ(window->rsePHONE->text(), "11");
  EXPECT_EQ(window->rseOTHER->text(), "0.005");
  EXPECT_EQ(window->edLog->text(), QString());
  // Searching the file as well shows that the log's name was never stored, not merely ignored on
  // loading.
  EXPECT_EQ(ReadFile(SettingsFile()).find("log.adi"), std::string::npos);

  // And once more from a preset.
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  window.reset();
  Create();
  // The preset replaced 25, 11 and 0.005, so these values come from the second save.
  EXPECT_EQ(window->rseCW->text(), "100");
  EXPECT_EQ(window->rsePHONE->text(), "100");
  EXPECT_EQ(window->rseOTHER->text(), "100");
  EXPECT_TRUE(services.errors.empty());
}
