// The window and norvane-cli in the system's language, and the window's
// Language menu: Russian (the texts as written) for a Russian system and the
// C locale, English for any other; a choice in the menu wins and is kept.

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>

#include <string>
#include <vector>

#include "powerfield.h"
#include "texts.h"
#include "toolkittranslations.h"
#include "windowtest.h"

using norvane::TLanguage;

namespace {

// Russian again once a test of another language is done, without Qt's own
// translations: as every other test reads.
struct TRussianAfterwards {
  ~TRussianAfterwards() {
    norvane::SetLanguage(TLanguage::Russian);
    norvane::UseToolkitTranslations(false);
  }
};

const std::string kLog = "Log\n<EOH>\n<CALL:4>DL1X <MODE:2>CW <EOR>\n";

}  // namespace

TEST_F(WindowTest, CaptionsMessagesAndTheCountLineSpeakTheSystemsLanguageOrTheChosenOne) {
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    const char* choice;  // kept in the settings; empty: none
    bool englishWindow;
    bool englishCli;  // the command line follows the system alone
  };
  const TCase cases[] = {
      {"ru_RU", {{"LANG", "ru_RU.UTF-8"}}, "", false, false},
      {"en_US", {{"LANG", "en_US.UTF-8"}}, "", true, true},
      {"de_DE", {{"LANG", "de_DE.UTF-8"}}, "", true, true},
      {"C", {{"LANG", "C"}}, "", false, false},
      {"English chosen on a Russian system", {{"LANG", "ru_RU.UTF-8"}}, "en", true, false},
      {"Russian chosen on an English system", {{"LC_ALL", "en_US.UTF-8"}}, "ru", false, true},
  };
  const TRussianAfterwards russian;
  const std::string log = settingsDir / "log.adi";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testutil::TMessagesLocale locale(c.env);
    testutil::WriteFile(SettingsFile(),
                        std::string("[Default]\nchBackup=0\n") +
                            (*c.choice ? std::string("Language=") + c.choice + "\n" : std::string()));
    testutil::WriteFile(log, kLog);
    services.messages.clear();
    Create();
    const bool en = c.englishWindow;
    EXPECT_EQ(window->btApply->text(), en ? "Set <TX_PWR>" : U("Установить <TX_PWR>"));
    EXPECT_EQ(window->chOnlyNew->text(), en ? "Keep existing TX_PWR values" : U("Пропускать прежние значения TX_PWR"));
    EXPECT_EQ(window->laSource->text(), en ? "ADIF file:" : U("Файл ADIF:"));
    EXPECT_EQ(window->NFile->title(), en ? "File" : U("Файл"));
    EXPECT_EQ(window->NAbout->text(), en ? "About" : U("О программе"));
    EXPECT_EQ(window->chAdifRecords->toolTip().startsWith(en ? "The header" : U("Заголовок")), true);
    EXPECT_EQ(window->NLanguage->title(), U("Language / Язык"));
    EXPECT_EQ(window->btQRPp->text(), "QRPp");  // written in English, in either
    // Qt's own buttons and file dialog: Russian for a Russian user, as they
    // were in the C locale (where the system has Qt's translations).
    if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm")) {
      const bool qtRussian = !en && std::string(c.name) != "C";
      EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtRussian ? U("Отмена") : "Cancel");
    }
    const std::string choice = c.choice;
    EXPECT_TRUE((choice.empty() ? window->NLanguageSystem
                 : choice == "en" ? window->NLanguageEnglish
                                  : window->NLanguageRussian)
                    ->isChecked());

    window->edLog->setText(Q(log));
    window->btApply->click();
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].text, en ? "Records processed in total: 1." : U("Всего обработано 1 записей."));
    EXPECT_EQ(services.messages[0].caption, "Norvane");
    window.reset();

    const auto cli = testutil::RunProgram({NORVANE_CLI, "--dry-run", log}, {});
    EXPECT_EQ(cli.out, std::string(c.englishCli ? "Records processed in total: 1." : "Всего обработано 1 записей.") +
                           " (dry run: nothing written)\n");
  }
}

TEST_F(WindowTest, TheLanguageMenuSwitchesAtOnceAndTheChoiceIsKept) {
  const TRussianAfterwards russian;
  Create();
  ASSERT_TRUE(window->NLanguageSystem->isChecked());
  window->rseCW->setText("abc");  // a field marked with its hint, in the language shown
  window->NLanguageEnglish->trigger();
  EXPECT_TRUE(window->NLanguageEnglish->isChecked());
  EXPECT_EQ(window->btExit->text(), "Close");
  EXPECT_EQ(window->NHelp->title(), "Help");
  EXPECT_EQ(window->rseCW->toolTip(), "CW power: enter a number of watts, such as 10 or 0.5");
  window.reset();
  EXPECT_NE(testutil::ReadFile(SettingsFile()).find("Language=en\r\n"), std::string::npos);

  Create();
  EXPECT_EQ(window->btExit->text(), "Close");
  window->NLanguageSystem->trigger();
  EXPECT_EQ(window->btExit->text(), U("Закрыть"));
  EXPECT_EQ(window->NHelp->title(), U("Справка"));
  window.reset();
  EXPECT_NE(testutil::ReadFile(SettingsFile()).find("Language=\r\n"), std::string::npos);
  Create();
  EXPECT_TRUE(window->NLanguageSystem->isChecked());
  EXPECT_EQ(window->btExit->text(), U("Закрыть"));
}
