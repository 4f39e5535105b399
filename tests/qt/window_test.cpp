// What the window does: its start states, the file field and the file
// dialog, the presets, the apply run, failures, dropped files and closing.

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "errorbox.h"
#include "powerfield.h"
#include "testutil.h"
#include "windowtest.h"

using norvane::TfmNorvane;
using testutil::TTempDir;
using testutil::TTimeZone;

namespace {

constexpr const char* kLog =
    "ADIF export\n"
    "<ADIF_VER:5>3.1.4\n"
    "<EOH>\n"
    "<CALL:5>DL1AB <MODE:2>CW <EOR>\n"
    "<CALL:5>F5XYZ <MODE:3>SSB <TX_PWR:3>100 <EOR>\n"
    "<CALL:4>K1AB <MODE:3>FT8 <EOR>\n";

void ExpectReady(const TTestWindow& w, bool ready) {
  EXPECT_EQ(w.btApply->isEnabled(), ready);
  EXPECT_EQ(w.NApply->isEnabled(), ready);
}

}  // namespace

// --- Start states ---

struct TStartCase {
  const char* label;
  const char* argument;  // in the temporary folder; nullptr: none
  bool fieldFilled;
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << c.label; }

class StartStateTest : public WindowTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(StartStateTest, FieldApplyButtonAndFocus) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  ::mkdir((dir / "folder.adi").c_str(), 0755);
  const TStartCase& c = GetParam();
  QStringList arguments{"norvane"};
  if (c.argument) arguments << Q(dir / c.argument) << "second.adi";
  Create(arguments);
  EXPECT_EQ(window->edLog->text(), c.fieldFilled ? Q(dir / c.argument) : QString());
  ExpectReady(*window, c.fieldFilled);
  // The focus starts on the first control in tab order that can take it.
  ShowActive();
  EXPECT_EQ(QApplication::focusWidget(),
            c.fieldFilled ? static_cast<QWidget*>(window->btApply) : window->rseCW);
  if (!c.fieldFilled) {
    EXPECT_EQ(window->rseCW->selectedText(), "5");
  }
  // A path from the command line is not offered by the file dialog.
  window->btSelect->click();
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_EQ(services.dialogs[0].fileName, QString());
}

INSTANTIATE_TEST_SUITE_P(Window, StartStateTest,
                         ::testing::Values(TStartCase{"NoArgument", nullptr, false},
                                           TStartCase{"ExistingFile", "log.adi", true},
                                           TStartCase{"MissingPath", "missing.adi", false},
                                           TStartCase{"Folder", "folder.adi", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- The file field ---

namespace {

// The desktop asks for a context menu on a right press and on the menu key,
// beside the press itself.
void AskForAMenu(QWidget* w, QContextMenuEvent::Reason reason) {
  const QPoint at = w->rect().center();
  QContextMenuEvent menu(reason, at, w->mapToGlobal(at));
  QApplication::sendEvent(w, &menu);
}

}  // namespace

TEST_F(WindowTest, ClickRightClickAndMenuKeyInTheFileFieldOpenTheDialogAndNoMenu) {
  Create();
  ShowActive();
  QTest::mouseClick(window->edLog, Qt::LeftButton);
  EXPECT_EQ(services.dialogs.size(), 1u);
  QTest::mousePress(window->edLog, Qt::RightButton);
  AskForAMenu(window->edLog, QContextMenuEvent::Mouse);
  QTest::mouseRelease(window->edLog, Qt::RightButton);
  EXPECT_EQ(services.dialogs.size(), 2u);
  window->edLog->setFocus();
  QTest::keyPress(window->edLog, Qt::Key_Menu);
  AskForAMenu(window->edLog, QContextMenuEvent::Keyboard);
  QTest::keyRelease(window->edLog, Qt::Key_Menu);
  EXPECT_EQ(services.dialogs.size(), 3u);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

struct TKeyCase {
  const char* label;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  bool opensDialog;
};

void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.label; }

class FileFieldKeyTest : public WindowTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(FileFieldKeyTest, KeyOpensTheDialogUnlessTheWindowTakesIt) {
  const TKeyCase& c = GetParam();
  Create();
  ShowActive();
  window->edLog->setFocus();
  QTest::keyClick(window->edLog, c.key, c.modifiers);
  EXPECT_EQ(services.dialogs.size(), c.opensDialog ? 1u : 0u);
  EXPECT_EQ(window->edLog->text(), QString());  // never edited by typing
}

INSTANTIATE_TEST_SUITE_P(
    Window, FileFieldKeyTest,
    ::testing::Values(TKeyCase{"Letter", Qt::Key_A, Qt::NoModifier, true},
                      TKeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, true},
                      TKeyCase{"ArrowLeft", Qt::Key_Left, Qt::NoModifier, true},
                      TKeyCase{"Space", Qt::Key_Space, Qt::NoModifier, true},
                      TKeyCase{"ShiftAlone", Qt::Key_Shift, Qt::NoModifier, true},
                      TKeyCase{"ControlAlone", Qt::Key_Control, Qt::NoModifier, true},
                      TKeyCase{"AltAlone", Qt::Key_Alt, Qt::NoModifier, true},
                      TKeyCase{"F10", Qt::Key_F10, Qt::NoModifier, true},
                      TKeyCase{"ShiftEscape", Qt::Key_Escape, Qt::ShiftModifier, true},
                      TKeyCase{"CtrlEscape", Qt::Key_Escape, Qt::ControlModifier, true},
                      TKeyCase{"CtrlTab", Qt::Key_Tab, Qt::ControlModifier, true},
                      TKeyCase{"CtrlC", Qt::Key_C, Qt::ControlModifier, true},
                      // Ctrl+F7 belongs to NApply, which is disabled without a log.
                      TKeyCase{"CtrlF7WhileNApplyIsDisabled", Qt::Key_F7, Qt::ControlModifier, true},
                      TKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, false},
                      TKeyCase{"ShiftTab", Qt::Key_Tab, Qt::ShiftModifier, false},
                      TKeyCase{"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, false},
                      TKeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, false},
                      TKeyCase{"AltX", Qt::Key_X, Qt::AltModifier, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(WindowTest, WindowKeysInTheFileFieldDoWhatTheWindowDoes) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  ShowActive();
  window->edLog->setFocus();
  QTest::keyClick(window->edLog, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window->btSelect);
  window->edLog->setFocus();
  QTest::keyClick(window->edLog, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), window->chAdifRecords);
  window->edLog->setFocus();
  QTest::keyClick(window->edLog, Qt::Key_F7, Qt::ControlModifier);  // NApply, enabled now
  EXPECT_EQ(services.messages.size(), 1u);
  QTest::keyClick(window->edLog, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(services.dialogs.empty());
}

TEST_F(WindowTest, AltXInTheFileFieldClosesTheWindow) {
  Create();
  ShowActive();
  window->edLog->setFocus();
  QTest::keyClick(window->edLog, Qt::Key_X, Qt::AltModifier);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(services.dialogs.empty());
}

// --- The file dialog ---

// The dialog opens in the current log's folder; without a log there, in
// the folder it was last used in, which the settings keep across a restart.
TEST_F(WindowTest, DialogOpensInTheLogsFolderOrTheLastOneUsedEvenAfterARestart) {
  const TTempDir logs;
  const TTempDir other;
  testutil::WriteFile(logs / "log.adi", kLog);
  testutil::WriteFile(other / "b.adi", kLog);
  Create(Q(logs / "log.adi"));
  services.Accept(Q(other / "b.adi"));
  window->btSelect->click();
  window->btSelect->click();  // now the log is b.adi
  ASSERT_EQ(services.dialogs.size(), 2u);
  EXPECT_EQ(services.dialogs[0].folder, Q(logs.Path()));
  EXPECT_EQ(services.dialogs[1].folder, Q(other.Path()));

  // A new start without a log: the last folder, from the settings.
  window.reset();
  EXPECT_NE(testutil::ReadFile(SettingsFile()).find("LastFolder=" + other.Path() + "\r\n"), std::string::npos);
  services.dialogs.clear();
  Create();
  window->btSelect->click();
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_EQ(services.dialogs[0].folder, Q(other.Path()));

  // A folder since removed is not offered.
  window.reset();
  std::filesystem::remove_all(other.Path());
  services.dialogs.clear();
  Create();
  window->btSelect->click();
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_EQ(services.dialogs[0].folder, QString());
}

// With «Открыть файл после установки», a log the desktop has no program
// for is not passed over in silence.
TEST_F(WindowTest, LogTheDesktopCannotOpenGivesABox) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  window->chOpenAfter->setChecked(true);
  services.canOpen = false;
  window->btApply->click();
  // The program for its type, then the one for text files.
  EXPECT_EQ(services.opened, (std::vector<QString>{Q(dir / "log.adi"), Q(dir / "log.adi")}));
  EXPECT_EQ(services.openers, (std::vector<norvane::TOpener>{norvane::TOpener::ForItsType, norvane::TOpener::ForText}));
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_TRUE(services.messages[0].text.startsWith(U("Всего обработано")));
  EXPECT_EQ(services.messages[1].text,
            U("Файл не открыт: на компьютере нет программы для файлов ADIF или текстовых файлов.\n\n") +
                Q(dir / "log.adi"));
  EXPECT_EQ(services.messages[1].caption, "Norvane");
  EXPECT_TRUE(services.errors.empty());
}

TEST_F(WindowTest, AcceptingAnExistingFileEnablesApplyAndFocusesIt) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create();
  ShowActive();
  window->rseOTHER->setFocus();
  services.Accept(Q(dir / "log.adi"));
  QTest::mouseClick(window->btSelect, Qt::LeftButton);
  EXPECT_EQ(window->edLog->text(), Q(dir / "log.adi"));
  ExpectReady(*window, true);
  EXPECT_EQ(QApplication::focusWidget(), window->btApply);
}

TEST_F(WindowTest, CancellingTheDialogChangesNothing) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  ShowActive();
  window->rsePHONE->setFocus();
  services.Cancel();
  window->btSelect->click();
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_EQ(window->edLog->text(), Q(dir / "log.adi"));
  ExpectReady(*window, true);
  EXPECT_EQ(QApplication::focusWidget(), window->rsePHONE);
  // Nothing remembered: the next opening offers what the first did.
  services.Cancel();
  window->btSelect->click();
  ASSERT_EQ(services.dialogs.size(), 2u);
  EXPECT_EQ(services.dialogs[1].fileName, QString());
  EXPECT_EQ(services.dialogs[1].filterIndex, 1);
}

TEST_F(WindowTest, ApplyStateFollowsTheFieldText) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  ::mkdir((dir / "folder").c_str(), 0755);
  Create();
  const std::pair<std::string, bool> cases[] = {
      {dir / "log.adi", true}, {dir / "folder", false}, {"", false}, {dir / "gone.adi", false}};
  for (const auto& [path, ready] : cases) {
    SCOPED_TRACE(path);
    window->edLog->setText(Q(path));
    ExpectReady(*window, ready);
  }
  EXPECT_FALSE(window->NSelectFile->isEnabled());
}

// --- Presets ---

// A preset button's click reaches the presenter, whose powers the fields
// show (what a preset sets and leaves is the presenter's, tested there).
TEST_F(WindowTest, APresetButtonsClickPutsItsPowersInTheFields) {
  Create();
  ShowActive();
  window->rseCW->setText("x");
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  EXPECT_EQ(window->rseCW->text(), "5");
  EXPECT_EQ(window->rsePHONE->text(), "10");
  EXPECT_EQ(window->rseOTHER->text(), "5");
  EXPECT_FALSE(window->rseCW->Faulty());
}

// --- The apply run ---

struct TApplyCase {
  const char* label;
  bool onlyNew;
  bool backup;
  bool openAfter;
  int how;  // 0: btApply clicked; 1: NApply from the menu; 2: Ctrl+F7
  const char* expected;
  int count;
};

void PrintTo(const TApplyCase& c, std::ostream* os) { *os << c.label; }

class ApplyTest : public WindowTest, public ::testing::WithParamInterface<TApplyCase> {};

TEST_P(ApplyTest, RunsOnThePowersTypedAndTheCheckBoxes) {
  const TApplyCase& c = GetParam();
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  ShowActive();
  // Texts no step would produce: a leading zero, a QRP half watt, no
  // whole part. The run gets each as the number it is.
  window->rseCW->selectAll();
  QTest::keyClicks(window->rseCW, "007");
  window->rsePHONE->selectAll();
  QTest::keyClicks(window->rsePHONE, "0.5");
  window->rseOTHER->selectAll();
  QTest::keyClicks(window->rseOTHER, ".25");
  window->chOnlyNew->setChecked(c.onlyNew);
  window->chBackup->setChecked(c.backup);
  window->chOpenAfter->setChecked(c.openAfter);

  switch (c.how) {
    case 0:
      QTest::mouseClick(window->btApply, Qt::LeftButton);
      break;
    case 1:
      window->NApply->trigger();
      break;
    default:
      QTest::keyClick(window->rseCW, Qt::Key_F7, Qt::ControlModifier);
      break;
  }

  EXPECT_EQ(testutil::ReadFile(dir / "log.adi"), c.expected);
  ASSERT_EQ(services.messages.size(), 1u);
  // Skipping the record that has a power already is told as well.
  EXPECT_EQ(services.messages[0].text,
            U("Всего обработано ") + QString::number(c.count) + U(" записей.") +
                (c.onlyNew ? U("\n\nПропущено записей, в которых уже есть TX_PWR: 1 («Пропускать прежние значения»).")
                           : QString()));
  EXPECT_EQ(services.messages[0].caption, "Norvane");
  EXPECT_EQ(services.messages[0].owner, window.get());
  EXPECT_EQ(testutil::Exists(dir / "log.bak"), c.backup);
  if (c.backup) {
    EXPECT_EQ(testutil::ReadFile(dir / "log.bak"), kLog);  // the log as it was
  }
  if (c.openAfter) {
    EXPECT_EQ(services.opened, std::vector<QString>{Q(dir / "log.adi")});
  } else {
    EXPECT_TRUE(services.opened.empty());
  }
  EXPECT_TRUE(services.errors.empty());
  EXPECT_EQ(window->rseCW->text(), "007");  // what was typed stays as typed
  EXPECT_EQ(window->rsePHONE->text(), "0.5");
  EXPECT_EQ(window->rseOTHER->text(), ".25");
}

INSTANTIATE_TEST_SUITE_P(
    Window, ApplyTest,
    ::testing::Values(
        TApplyCase{"ReplaceBackupOpen", false, true, true, 0,
                   "ADIF export\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n"
                   "<CALL:5>DL1AB <MODE:2>CW <TX_PWR:1>7 <EOR>\r\n"
                   "<CALL:5>F5XYZ <MODE:3>SSB <TX_PWR:3>0.5 <EOR>\r\n"
                   "<CALL:4>K1AB <MODE:3>FT8 <TX_PWR:4>0.25 <EOR>\r\n",
                   3},
        TApplyCase{"OnlyNewNoBackupNoOpen", true, false, false, 0,
                   "ADIF export\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n"
                   "<CALL:5>DL1AB <MODE:2>CW <TX_PWR:1>7 <EOR>\r\n"
                   "<CALL:5>F5XYZ <MODE:3>SSB <TX_PWR:3>100 <EOR>\r\n"
                   "<CALL:4>K1AB <MODE:3>FT8 <TX_PWR:4>0.25 <EOR>\r\n",
                   2},
        TApplyCase{"FromTheMenu", true, true, false, 1,
                   "ADIF export\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n"
                   "<CALL:5>DL1AB <MODE:2>CW <TX_PWR:1>7 <EOR>\r\n"
                   "<CALL:5>F5XYZ <MODE:3>SSB <TX_PWR:3>100 <EOR>\r\n"
                   "<CALL:4>K1AB <MODE:3>FT8 <TX_PWR:4>0.25 <EOR>\r\n",
                   2},
        TApplyCase{"CtrlF7", false, false, true, 2,
                   "ADIF export\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n"
                   "<CALL:5>DL1AB <MODE:2>CW <TX_PWR:1>7 <EOR>\r\n"
                   "<CALL:5>F5XYZ <MODE:3>SSB <TX_PWR:3>0.5 <EOR>\r\n"
                   "<CALL:4>K1AB <MODE:3>FT8 <TX_PWR:4>0.25 <EOR>\r\n",
                   3}),
    [](const auto& info) { return std::string(info.param.label); });

// A field the presenter finds to hold no power value is framed and says
// why to assistive tools; the refusal's box is over the window and the
// focus goes into the field named (which field and why: the presenter's).
TEST_F(WindowTest, ARefusedFieldIsMarkedAndTakesTheFocus) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  ShowActive();
  window->rsePHONE->setText("10W");
  window->rseOTHER->setText("");
  const QString message = U("Мощность SSB: введите число ватт, например 10 или 0.5");
  EXPECT_TRUE(window->rsePHONE->Faulty());
  EXPECT_TRUE(window->rseOTHER->Faulty());
  EXPECT_FALSE(window->rseCW->Faulty());
  EXPECT_EQ(window->rsePHONE->accessibleDescription(), message);
  EXPECT_EQ(window->rsePHONE->toolTip(), message);
  QTest::mouseClick(window->btApply, Qt::LeftButton);
  ASSERT_EQ(services.errors.size(), 1u);
  EXPECT_EQ(services.errors[0].text, message + ".");
  EXPECT_EQ(services.errors[0].owner, window.get());
  EXPECT_EQ(QApplication::focusWidget(), window->rsePHONE);
  EXPECT_EQ(testutil::ReadFile(dir / "log.adi"), kLog);
  window->rsePHONE->setText("1");
  EXPECT_FALSE(window->rsePHONE->Faulty());
  EXPECT_EQ(window->rsePHONE->accessibleDescription(), QString());
}

// The digital-mode programs' header line: by lines, the window asks first;
// written as is, nothing is changed and a message says so; read by ADIF's
// rules with the box checked, every byte but the new field is kept, line
// breaks included.
TEST_F(WindowTest, AdifRecordsCheckBoxReachesTheRun) {
  const TTempDir dir;
  const std::string log = "WSJT-X ADIF Export<eoh>\n<call:4>DL1X <mode:2>CW <eor>\n";
  testutil::WriteFile(dir / "log.adi", log);
  Create(Q(dir / "log.adi"));
  // By lines nothing would be written: the question offers reading by
  // ADIF's rules and cancelling only.
  services.questionAnswers = {1};  // «Отмена»
  window->btApply->click();
  EXPECT_EQ(testutil::ReadFile(dir / "log.adi"), log);
  EXPECT_FALSE(testutil::Exists(dir / "log.bak"));
  ASSERT_EQ(services.questions.size(), 1u);
  EXPECT_EQ(services.questions[0].buttons, (QStringList{U("Читать по правилам ADIF"), U("Отмена")}));
  EXPECT_TRUE(services.messages.empty());

  window->chAdifRecords->setChecked(true);
  window->btApply->click();
  EXPECT_EQ(testutil::ReadFile(dir / "log.adi"), "WSJT-X ADIF Export<eoh>\n<call:4>DL1X <mode:2>CW <tx_pwr:1>5 <eor>\n");
  EXPECT_EQ(testutil::ReadFile(dir / "log.bak"), log);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_TRUE(services.messages[0].text.startsWith(U("Всего обработано 1 записей.")));
}

TEST_F(WindowTest, RunShowsTheBusyCursorExceptDuringItsMessage) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  window->chOpenAfter->setChecked(true);
  window->btApply->click();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_FALSE(services.messages[0].busyCursor);
  ASSERT_EQ(services.busyAtOpen.size(), 1u);
  EXPECT_TRUE(services.busyAtOpen[0]);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The process's current folder, for as long as it lives.
class TCurrentFolder {
 public:
  explicit TCurrentFolder(const QString& folder) : before_(QDir::currentPath()) {
    if (!QDir::setCurrent(folder)) throw std::runtime_error("cannot enter " + folder.toStdString());
  }
  ~TCurrentFolder() { QDir::setCurrent(before_); }
  TCurrentFolder(const TCurrentFolder&) = delete;
  TCurrentFolder& operator=(const TCurrentFolder&) = delete;

 private:
  QString before_;
};

// kLog after a run with the window's first values.
constexpr const char* kDefaultStamped =
    "ADIF export\r\n<ADIF_VER:5>3.1.4\r\n<EOH>\r\n"
    "<CALL:5>DL1AB <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n"
    "<CALL:5>F5XYZ <MODE:3>SSB <TX_PWR:2>10 <EOR>\r\n"
    "<CALL:4>K1AB <MODE:3>FT8 <TX_PWR:1>5 <EOR>\r\n";

TEST_F(WindowTest, RelativeCommandLinePathIsOpenedByItsAbsolutePath) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  {
    const TCurrentFolder here(Q(dir.Path()));
    Create(QStringLiteral("log.adi"));
    window->chOpenAfter->setChecked(true);
    window->btApply->click();
  }
  EXPECT_EQ(window->edLog->text(), "log.adi");
  EXPECT_EQ(services.opened, std::vector<QString>{Q(dir / "log.adi")});
  EXPECT_EQ(testutil::ReadFile(dir / "log.adi"), kDefaultStamped);
}

// --- Failures ---

TEST_F(WindowTest, FailedRunIsShownInTheErrorBoxAndTheProgramGoesOn) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  ShowActive();
  ::unlink((dir / "log.adi").c_str());  // gone after it was chosen
  QTest::mouseClick(window->btApply, Qt::LeftButton);
  ASSERT_EQ(services.errors.size(), 1u);
  EXPECT_EQ(services.errors[0].text, Q("Cannot open file " + (dir / "log.adi") + "."));
  EXPECT_EQ(services.errors[0].caption, "Norvane");
  // Its second paragraph: the system's reason, and what now stands.
  EXPECT_TRUE(services.errors[0].detail.startsWith(U("Причина: ")));
  EXPECT_TRUE(services.errors[0].detail.endsWith(U("\nЖурнал не изменён."))) << services.errors[0].detail.toStdString();
  EXPECT_TRUE(services.messages.empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(window->isVisible());

  // The window still works: the next run goes through.
  testutil::WriteFile(dir / "log.adi", kLog);
  QTest::mouseClick(window->btApply, Qt::LeftButton);
  EXPECT_EQ(services.errors.size(), 1u);
  EXPECT_EQ(services.messages.size(), 1u);
}

TEST_F(WindowTest, FailureInAnyHandlerIsShownTheSameWay) {
  Create();
  ShowActive();
  services.duringDialog = [] { throw std::runtime_error("Dialog broke"); };
  QTest::mouseClick(window->btSelect, Qt::LeftButton);
  ASSERT_EQ(services.errors.size(), 1u);
  EXPECT_EQ(services.errors[0].text, "Dialog broke.");
  EXPECT_EQ(services.errors[0].caption, "Norvane");
  EXPECT_EQ(window->edLog->text(), QString());
  // The same way from a key in the file field.
  QTest::keyClick(window->edLog, Qt::Key_Return);
  EXPECT_EQ(services.errors.size(), 2u);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, FailureWhileDestroyingIsShownAndDestructionGoesOn) {
  Create();
  QObject::connect(window.get(), &TfmNorvane::Destroying,
                   [] { throw norvane::TFileError("Unable to write to /ro/norvane.ini"); });
  bool destroyed = false;
  QObject::connect(window.get(), &QObject::destroyed, [&] { destroyed = true; });
  window.reset();
  EXPECT_TRUE(destroyed);
  ASSERT_EQ(services.errors.size(), 1u);
  EXPECT_EQ(services.errors[0].text, "Unable to write to /ro/norvane.ini.");
  EXPECT_EQ(services.errors[0].caption, "Norvane");
}

// --- A file dropped onto the window ---

namespace {

std::unique_ptr<QMimeData> Drag(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

bool DragEnterAccepted(QWidget* target, const QMimeData* data) {
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  return enter.isAccepted();
}

}  // namespace

TEST_F(WindowTest, DroppedFileIsTakenAsTheDialogWouldTakeIt) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  ::mkdir((dir / "folder").c_str(), 0755);
  Create();
  ShowActive();
  window->rseOTHER->setFocus();

  EXPECT_FALSE(DragEnterAccepted(window.get(), Drag({QUrl::fromLocalFile(Q(dir / "folder"))}).get()));
  EXPECT_FALSE(DragEnterAccepted(window.get(), Drag({QUrl("https://example.org/log.adi")}).get()));
  QMimeData text;
  text.setText("log.adi");
  EXPECT_FALSE(DragEnterAccepted(window.get(), &text));

  const auto data = Drag({QUrl::fromLocalFile(Q(dir / "folder")), QUrl::fromLocalFile(Q(dir / "log.adi"))});
  EXPECT_TRUE(DragEnterAccepted(window.get(), data.get()));
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(window->edLog->text(), Q(dir / "log.adi"));
  ExpectReady(*window, true);
  EXPECT_EQ(QApplication::focusWidget(), window->btApply);
  window->btSelect->click();
  ASSERT_EQ(services.dialogs.size(), 1u);
  EXPECT_EQ(services.dialogs[0].fileName, Q(dir / "log.adi"));

  // Drops over the fields go on to the window.
  EXPECT_TRUE(window->acceptDrops());
  for (QWidget* field : std::initializer_list<QWidget*>{window->edLog, window->rseCW,
                                                       window->rsePHONE, window->rseOTHER})
    EXPECT_FALSE(field->acceptDrops()) << field->objectName().toStdString();
}

// --- The about box ---

namespace {

QString AboutText(const QString& versionLine) {
  return U("Программа добавления данных о выходной мощности TX в файл аппаратного журнала формата ADIF\r\n"
           "\r\n") +
         versionLine + U("\r\n© 2026 Разработчики Norvane");
}


// The day the test program itself was last changed, in the user's format
// (its time is the build's, so it cannot be written out beforehand).
QString FileDate(const QString& path) {
  return QLocale::system().toString(QFileInfo(path).lastModified().date(), QLocale::ShortFormat);
}

}  // namespace

TEST_F(WindowTest, AboutShowsWhatTheToolDoesWithItsOwnVersionLine) {
  // This test program carries the version record 7.8.9.10.
  Create();
  ShowActive();
  window->NAbout->trigger();
  ASSERT_EQ(services.messages.size(), 1u);
  const QString self = QCoreApplication::applicationFilePath();
  EXPECT_EQ(services.messages[0].text,
            AboutText(U("Версия 7.8.9 (сборка 10) от ") + FileDate(self)));
  EXPECT_EQ(services.messages[0].caption, "Norvane");
  EXPECT_EQ(services.messages[0].owner, window.get());
  EXPECT_TRUE(services.errors.empty());
}

// The given programs are copies last changed at 19:30 UTC on 4 March 2024:
// five hours east of Greenwich, the 5th. The date is written out for the
// locales the tests meet; under another one the test says so and stops.
TEST_F(WindowTest, AboutShowsTheVersionOfTheGivenExecutable) {
  const std::map<QString, QString> shortDates = {
      {"C", "5 Mar 2024"}, {"en_US", "3/5/24"}, {"en_GB", "05/03/2024"}, {"de_DE", "05.03.24"}, {"ru_RU", "05.03.2024"}};
  const auto date = shortDates.find(QLocale::system().name());
  if (date == shortDates.end()) GTEST_SKIP() << "no short date written out for " << QLocale::system().name().toStdString();
  const TTimeZone zone("XXX-5");
  const TTempDir copies;
  const auto copy = [&](const char* fixture, const std::string& name) {
    const std::string path = copies / name;
    testutil::WriteFile(path, testutil::ReadFile(fixture));
    const struct timespec times[2] = {{1709580600, 0}, {1709580600, 0}};  // 2024-03-04 19:30 UTC
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return Q(path);
  };
  Create();
  window->VersionFile = copy(VERSION_FIXTURE_1234, "norvane-1234");
  window->NAbout->trigger();
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text.toStdString(),
            AboutText(U("Версия 1.2.3 (сборка 4) от ") + date->second).toStdString());
  window->VersionFile = copy(VERSION_FIXTURE_BIG, "norvane-big");
  window->NAbout->trigger();
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_EQ(services.messages[1].text.toStdString(),
            AboutText(U("Версия 10.20.300 (сборка 4000) от ") + date->second).toStdString());
  EXPECT_EQ(services.messages[1].caption, "Norvane");  // the form's caption
  EXPECT_TRUE(services.errors.empty());
}

TEST_F(WindowTest, AboutWithoutAVersionRecordShowsTheErrorBoxOnly) {
  Create();
  ShowActive();
  window->VersionFile = QStringLiteral(VERSION_FIXTURE_NONE);
  window->NAbout->trigger();
  EXPECT_TRUE(services.messages.empty());
  ASSERT_EQ(services.errors.size(), 1u);
  EXPECT_EQ(services.errors[0].text, U("Ошибка чтения файла."));
  EXPECT_EQ(services.errors[0].caption, "Norvane");
  // The program goes on.
  EXPECT_TRUE(window->isVisible());
  window->VersionFile = QStringLiteral(VERSION_FIXTURE_1234);
  window->NAbout->trigger();
  EXPECT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.errors.size(), 1u);
}

// --- Closing ---

struct TCloseCase {
  const char* label;
  void (*close)(TTestWindow&);
};

void PrintTo(const TCloseCase& c, std::ostream* os) { *os << c.label; }

class CloseTest : public WindowTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(CloseTest, ClosesTheWindowAndKeepsWhatWasEntered) {
  Create();
  ShowActive();
  int destroying = 0;
  QObject::connect(window.get(), &TfmNorvane::Destroying, [&] { ++destroying; });
  QTest::mouseClick(window->chOnlyNew, Qt::LeftButton);
  window->rseCW->setFocus();
  window->rseCW->selectAll();
  QTest::keyClicks(window->rseCW, "42");

  GetParam().close(*window);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(services.errors.empty());
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(services.dialogs.empty());

  // Closing does not destroy the window: the program does that once its
  // event loop has ended, and only then.
  const QPointer<TfmNorvane> stays = window.get();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (!stays) (void)window.release();
  ASSERT_TRUE(stays) << "closing destroyed the window";
  EXPECT_EQ(destroying, 0);

  // FormDestroy then saves what was entered before the close.
  window.reset();
  EXPECT_EQ(destroying, 1);
  EXPECT_EQ(testutil::ReadFile(SettingsFile()),
            "[Default]\r\nchOnlyNew=1\r\nchBackup=1\r\nchOpenAfter=0\r\nchAdifRecords=0\r\n"
            "CW=42\r\nSSB=10\r\nDIGI=5\r\n");
  EXPECT_TRUE(services.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Window, CloseTest,
    ::testing::Values(
        TCloseCase{"ExitButton", [](TTestWindow& w) { QTest::mouseClick(w.btExit, Qt::LeftButton); }},
        TCloseCase{"ExitMenu", [](TTestWindow& w) { w.NExit->trigger(); }},
        TCloseCase{"AltX", [](TTestWindow& w) { QTest::keyClick(w.rseCW, Qt::Key_X, Qt::AltModifier); }},
        TCloseCase{"EscapeInAPowerField",
                   [](TTestWindow& w) { QTest::keyClick(w.rseCW, Qt::Key_Escape); }},
        TCloseCase{"EscapeOnAButton",
                   [](TTestWindow& w) {
                     w.Button1->setFocus();
                     QTest::keyClick(w.Button1, Qt::Key_Escape);
                   }},
        TCloseCase{"EscapeOnACheckBox",
                   [](TTestWindow& w) {
                     w.chBackup->setFocus();
                     QTest::keyClick(w.chBackup, Qt::Key_Escape);
                   }},
        TCloseCase{"CloseBox", [](TTestWindow& w) { ClickCloseBox(w); }}),
    [](const auto& info) { return std::string(info.param.label); });

// After a file is chosen the focus is on the apply button: it shows, and
// Enter presses it; the keypad's Enter presses a button as well.
TEST_F(WindowTest, EnterPressesTheFocusedButtonWhichIsMarked) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create();
  ShowActive();
  services.Accept(Q(dir / "log.adi"));
  QTest::mouseClick(window->btSelect, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), window->btApply);
  const QImage focused = window->btApply->grab().toImage();
  window->rseCW->setFocus();
  EXPECT_NE(window->btApply->grab().toImage(), focused);
  window->btApply->setFocus();
  QTest::keyClick(window->btApply, Qt::Key_Return);
  EXPECT_EQ(services.messages.size(), 1u);
  window->btQRPp->setFocus();
  QTest::keyClick(window->btQRPp, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(window->rseCW->text(), "1");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, EnterInAPowerFieldDoesNothing) {
  const TTempDir dir;
  testutil::WriteFile(dir / "log.adi", kLog);
  Create(Q(dir / "log.adi"));
  ShowActive();
  window->rsePHONE->setFocus();
  QTest::keyClick(window->rsePHONE, Qt::Key_Return);
  QTest::keyClick(window->rsePHONE, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->rsePHONE->text(), "10");
  EXPECT_TRUE(services.messages.empty());
  EXPECT_TRUE(services.dialogs.empty());
  EXPECT_EQ(testutil::ReadFile(dir / "log.adi"), kLog);
}

// --- The menus by keyboard ---

// F10 and Alt alone open the menu bar from any control but the file field
// (which takes every key); an Escape that closes a menu, or leaves the bar,
// leaves the window open.
TEST_F(WindowTest, F10AndAltOpenTheMenuBarAndEscapeThereKeepsTheWindow) {
  Create();
  ShowActive();
  const struct {
    const char* name;
    QWidget* control;
    bool alt;  // Alt pressed and let go; F10 otherwise
  } cases[] = {
      {"F10 on a button", window->btQRPp, false},
      {"F10 in a power field", window->rseCW, false},
      {"Alt on a check box", window->chBackup, true},
      {"Alt in a power field", window->rseCW, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShowActive();
    c.control->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.control->hasFocus(); }, 2000));
    if (c.alt) {
      QTest::keyPress(c.control, Qt::Key_Alt);
      QTest::keyRelease(c.control, Qt::Key_Alt);
    } else {
      QTest::keyClick(c.control, Qt::Key_F10);
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
      EXPECT_EQ(QApplication::activePopupWidget(), window->NFile);
    }
    EXPECT_EQ(window->MainMenu1->activeAction(), window->NFile->menuAction());
    // Escape closes the menu, then leaves the bar.
    for (int i = 0; i < 3 && (QApplication::activePopupWidget() || window->MainMenu1->activeAction()); ++i) {
      QWidget* popup = QApplication::activePopupWidget();
      QTest::keyClick(popup ? popup : static_cast<QWidget*>(window->MainMenu1), Qt::Key_Escape);
      QTest::qWait(20);
      EXPECT_TRUE(window->isVisible()) << "Escape " << i + 1;
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(window->MainMenu1->activeAction(), nullptr);
  }
  // Once out of the menus, Escape is the cancel button again.
  window->btQRPp->setFocus();
  QTest::keyClick(window->btQRPp, Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(services.dialogs.empty());
}
