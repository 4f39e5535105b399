// Program start through RunNorvane, as main runs it: the arguments after
// Qt's own options, the window's start state, the ways the program ends,
// each through FormDestroy, and the settings file beside the executable or
// in the user's configuration folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "applyrun.h"
#include "fakeservices.h"
#include "windowcontrols.h"
#include "program.h"
#include "powerfield.h"
#include "settingslocation.h"
#include "testutil.h"
#include "ufmNorvane.h"

using norvane::TfmNorvane;

namespace {

struct TRun {
  int exitCode = -1;
  QString title;
  QString field;
  bool applyEnabled = false;
  QString focus;
  bool windowWasTheInstance = false;
  bool closedByTheAction = false;
  int destroyedAfterTheLoop = 0;
  QString settingsPath;         // the window's default one
  std::vector<QString> errors;  // the error boxes shown
  std::vector<QString> shown;   // every box and dialog, in order
};

// Starts the program with `arguments` (after "-platform offscreen", which
// Qt takes for itself), calls `act` once the event loop runs, and records
// what the window showed and how it ended. The settings file is `settings`,
// by default one in a fresh folder; empty: the one beside the executable.
TRun Start(const std::vector<std::string>& arguments, const std::function<void(TfmNorvane&)>& act,
           std::optional<std::string> settings = std::nullopt) {
  const testutil::TTempDir settingsDir;
  if (!settings) settings = settingsDir / "norvane.ini";
  std::vector<std::string> all = {"norvane", "-platform", "offscreen"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(all.size());

  TFakeServices services;
  TRun run;
  bool loopEnded = false;
  norvane::TStartHooks hooks;
  hooks.services = &services;
  hooks.settingsPath = QString::fromStdString(*settings);
  hooks.running = [&](TfmNorvane& w) {
    run.windowWasTheInstance = &w == norvane::fmNorvane;
    run.settingsPath = norvane::DefaultSettingsPath();
    run.title = QApplication::applicationDisplayName();
    QApplication::setActiveWindow(&w);
    (void)QTest::qWaitForWindowActive(&w);
    run.field = TControls(w).edLog->text();
    run.applyEnabled = TControls(w).btApply->isEnabled() && TControls(w).NApply->isEnabled();
    run.focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    QObject::connect(&w, &TfmNorvane::Destroying, [&] {
      if (loopEnded) ++run.destroyedAfterTheLoop;
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [&] { loopEnded = true; });
    act(w);
    run.closedByTheAction = !w.isVisible();
    if (w.isVisible()) w.close();  // so that a failing way still ends the test
  };
  run.exitCode = norvane::RunNorvane(argc, argv.data(), hooks);
  EXPECT_EQ(norvane::fmNorvane, nullptr);
  for (const auto& box : services.errors) run.errors.push_back(box.text);
  run.shown = services.shown;
  return run;
}

void CloseBox(TfmNorvane& w) { ClickCloseBox(w); }

// The signal arrives; the window closes from the event loop.
template <int Signal>
void Raise(TfmNorvane& w) {
  ::raise(Signal);
  (void)QTest::qWaitFor([&] { return !w.isVisible(); });
}

}  // namespace

struct TStartCase {
  const char* label;
  const char* argument;  // in the temporary folder; nullptr: none
  bool fieldFilled;
  const char* box;  // the box shown once the window shows, %1 the argument; nullptr: none
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << c.label; }

class ProgramStartTest : public ::testing::TestWithParam<TStartCase> {};

TEST_P(ProgramStartTest, TakesTheArgumentAfterQtsOwnOptions) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  ::mkdir((dir / "folder").c_str(), 0755);
  const TStartCase& c = GetParam();
  std::vector<std::string> arguments;
  if (c.argument) arguments.push_back(dir / c.argument);
  const TRun run = Start(arguments, CloseBox);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.title, "Norvane");
  EXPECT_TRUE(run.windowWasTheInstance);
  EXPECT_EQ(run.field, c.fieldFilled ? QString::fromStdString(dir / c.argument) : QString());
  EXPECT_EQ(run.applyEnabled, c.fieldFilled);
  EXPECT_EQ(run.focus, c.fieldFilled ? "btApply" : "rseCW");
  EXPECT_TRUE(run.errors.empty());
  std::vector<QString> boxes;
  if (c.box) boxes.push_back(QString::fromUtf8(c.box).arg(QString::fromStdString(dir / c.argument)));
  EXPECT_EQ(run.shown, boxes);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramStartTest,
                         ::testing::Values(TStartCase{"NoArgument", nullptr, false, nullptr},
                                           TStartCase{"ExistingFile", "log.adi", true, nullptr},
                                           TStartCase{"MissingPath", "missing.adi", false,
                                                      "question: Не открыт: файла %1 нет."},
                                           TStartCase{"Folder", "folder", false,
                                                      "question: Не открыт: %1 — это папка, а не файл журнала."}),
                         [](const auto& info) { return std::string(info.param.label); });

struct TEndCase {
  const char* label;
  void (*close)(TfmNorvane&);
};

void PrintTo(const TEndCase& c, std::ostream* os) { *os << c.label; }

class ProgramEndTest : public ::testing::TestWithParam<TEndCase> {};

TEST_P(ProgramEndTest, ClosingEndsTheProgramThroughFormDestroy) {
  const TRun run = Start({}, GetParam().close);
  EXPECT_TRUE(run.closedByTheAction);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.destroyedAfterTheLoop, 1);
  EXPECT_TRUE(run.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramEndTest,
    ::testing::Values(
        TEndCase{"ExitButton", [](TfmNorvane& w) { QTest::mouseClick(TControls(w).btExit, Qt::LeftButton); }},
        TEndCase{"ExitMenu", [](TfmNorvane& w) { TControls(w).NExit->trigger(); }},
        TEndCase{"AltX", [](TfmNorvane& w) { QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier); }},
        TEndCase{"Escape", [](TfmNorvane& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        TEndCase{"CloseBox", CloseBox},
        // Logout, `kill`, Ctrl+C in the terminal, the terminal closed.
        TEndCase{"Sigterm", Raise<SIGTERM>},
        TEndCase{"Sigint", Raise<SIGINT>},
        TEndCase{"Sighup", Raise<SIGHUP>}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProgramEnd, SignalsIgnoredAtStartStayIgnoredAndTheOthersGetTheirDefaultsBack) {
  // As under nohup.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGHUP, &ignore, &saved);
  auto handler = [](int signal) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
  };
  bool hupIgnored = false;
  bool termCaught = false;
  Start({}, [&](TfmNorvane& w) {
    hupIgnored = handler(SIGHUP) == SIG_IGN;
    termCaught = handler(SIGTERM) != SIG_DFL && handler(SIGTERM) != SIG_IGN;
    w.close();
  });
  EXPECT_TRUE(hupIgnored);
  EXPECT_TRUE(termCaught);
  EXPECT_EQ(handler(SIGHUP), SIG_IGN);
  EXPECT_EQ(handler(SIGTERM), SIG_DFL);
  ::sigaction(SIGHUP, &saved, nullptr);
}

TEST(ProgramStart, QtsOwnOptionsAreNotTakenForTheLog) {
  // Options Qt takes for itself, each with a value that names an existing
  // log file and stands last: Qt takes both, and nothing is left for the
  // log field.
  const testutil::TTempDir dir;
  const std::string log = dir / "log.adi";
  testutil::WriteFile(log, "<EOH>\r\n");
  for (const char* option : {"-qwindowtitle", "-stylesheet"}) {
    SCOPED_TRACE(option);
    QStringList left;
    const TRun run = Start({option, log}, [&](TfmNorvane& w) {
      left = QCoreApplication::arguments();
      w.close();
    });
    EXPECT_EQ(left, QStringList{"norvane"});
    EXPECT_EQ(run.field, QString());
    EXPECT_FALSE(run.applyEnabled);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.empty());
  }
}

namespace {

// Takes a file out of the way for the length of a test, and puts it back.
class TSetAside {
 public:
  explicit TSetAside(std::string path) : path_(std::move(path)) {
    if (testutil::Exists(path_)) {
      saved_ = testutil::ReadFile(path_);
      std::filesystem::remove(path_);
    }
  }
  ~TSetAside() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (saved_) testutil::WriteFile(path_, *saved_);
  }

 private:
  std::string path_;
  std::optional<std::string> saved_;
};

}  // namespace

TEST(ProgramSettings, KeptBesideTheExecutable) {
  // This test program stands in for the program: its settings file is its
  // own path with ".ini".
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string ini = norvane::ReplaceExtension(program, ".ini");
  const TSetAside aside(ini);

  const TRun first = Start({}, [](TfmNorvane& w) {
    TControls(w).chOnlyNew->setChecked(true);
    TControls(w).rseCW->setText("42");
    w.close();
  }, "");
  EXPECT_EQ(first.settingsPath, QString::fromStdString(ini));
  EXPECT_TRUE(first.errors.empty());
  ASSERT_TRUE(testutil::Exists(ini));

  bool onlyNew = false;
  QString cw;
  const TRun second = Start({}, [&](TfmNorvane& w) {
    onlyNew = TControls(w).chOnlyNew->isChecked();
    cw = TControls(w).rseCW->text();
    w.close();
  }, "");
  EXPECT_TRUE(onlyNew);
  EXPECT_EQ(cw, "42");
  EXPECT_TRUE(second.errors.empty());
}

TEST(ProgramSettings, RefusedWriteIsShownAndTheProgramStillCloses) {
  // A folder and a settings file nobody but root may write to; the program
  // runs as someone else.
  const testutil::TTempDir dir;
  const std::string folder = dir / "readonly";
  const std::string ini = folder + "/norvane.ini";
  ::mkdir(folder.c_str(), 0755);
  const std::string content = "[Default]\r\nCW = 42\r\n";
  testutil::WriteFile(ini, content);
  ::chmod(ini.c_str(), 0444);
  ::chmod(folder.c_str(), 0555);

  const std::string result = testutil::RunUnprivileged([&] {
    QString cw;
    const TRun run = Start({}, [&](TfmNorvane& w) {
      cw = TControls(w).rseCW->text();
      w.close();
    }, ini);
    std::string out = "loaded " + cw.toStdString() + "; exit " + std::to_string(run.exitCode) +
                      "; destroyed " + std::to_string(run.destroyedAfterTheLoop);
    for (const QString& e : run.errors) out += "; error " + e.toStdString();
    return out;
  });
  EXPECT_EQ(result, "loaded 42; exit 0; destroyed 1; error Unable to write to " + ini + ".");
  EXPECT_EQ(testutil::ReadFile(ini), content);
  // Nothing was left beside it either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
}

// An installed program's settings file, in a configuration folder that
// does not exist yet.
std::string UserSettingsPath(const std::string& xdgConfigHome) {
  return norvane::SettingsPath(norvane::TSettingsPlace::UserConfig,
                               {.program = "/usr/bin/norvane",
                                .xdgConfigHome = xdgConfigHome,
                                .home = "/nonexistent",
                                .appData = {}});
}

TEST(ProgramSettings, UserConfigFolderIsCreatedOnFirstSave) {
  const testutil::TTempDir dir;
  const std::string config = dir / "config";  // missing, like a new user's
  const std::string ini = UserSettingsPath(config);
  ASSERT_EQ(ini, config + "/norvane/norvane.ini");

  const TRun first = Start({}, [](TfmNorvane& w) {
    TControls(w).rseCW->setText("42");
    w.close();
  }, ini);
  EXPECT_TRUE(first.errors.empty());
  ASSERT_TRUE(testutil::Exists(ini));
  for (const std::string& folder : {config, config + "/norvane"}) {
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all)
        << folder;
  }

  QString cw;
  const TRun second = Start({}, [&](TfmNorvane& w) {
    cw = TControls(w).rseCW->text();
    w.close();
  }, ini);
  EXPECT_EQ(cw, "42");
  EXPECT_TRUE(second.errors.empty());
}

// The configuration folder cannot be made: the save reports the settings
// file as any refused write does, and the program still closes.
std::string CloseWithSettings(const std::string& ini) {
  const TRun run = Start({}, [](TfmNorvane& w) { w.close(); }, ini);
  std::string out = "exit " + std::to_string(run.exitCode);
  for (const QString& e : run.errors) out += "; error " + e.toStdString();
  return out;
}

TEST(ProgramSettings, ConfigFolderUnderAFileGivesTheWriteError) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "config", "not a folder");
  const std::string ini = UserSettingsPath(dir / "config");
  EXPECT_EQ(CloseWithSettings(ini), "exit 0; error Unable to write to " + ini + ".");
  EXPECT_EQ(testutil::ReadFile(dir / "config"), "not a folder");
}

TEST(ProgramSettings, UnwritableConfigFolderGivesTheWriteError) {
  // A configuration folder only root may write to; the program runs as
  // someone else.
  const testutil::TTempDir dir;
  const std::string config = dir / "config";
  ::mkdir(config.c_str(), 0555);
  const std::string ini = UserSettingsPath(config);
  const std::string result = testutil::RunUnprivileged([&] { return CloseWithSettings(ini); });
  EXPECT_EQ(result, "exit 0; error Unable to write to " + ini + ".");
  EXPECT_TRUE(std::filesystem::is_empty(config));
}
