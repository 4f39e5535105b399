// Program start through RunNorvane, as main runs it: the arguments after
// Qt's own options, the window's start state, and the ways the program ends,
// each through FormDestroy.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <string>
#include <vector>

#include "fakeservices.h"
#include "program.h"
#include "testutil.h"
#include "ufmNorvane.h"

using norvane::TfmNorvane;

namespace {

// Start drives a whole program run: it builds the argument list, inspects the window from a hook
// inside the event loop, and then lets the given action close it. This record carries what the
// hook saw out to the tests, because the window can no longer be asked once RunNorvane has
// returned. One set of tests varies the argument and compares title, field and focus; the other
// varies the way of closing and checks that the window's Destroying signal comes after the loop.
struct TRun {
  int exitCode = -1;
  QString title;
  QString field;
  bool applyEnabled = false;
  QString focus;
  bool windowWasTheInstance = false;
  bool closedByTheAction = false;
  int destroyedAfterTheLoop = 0;
};

// Starts the program with `arguments` (after "-platform offscreen", which
// Qt takes for itself), calls `act` once the event loop runs, and records
// what the window showed and how it ended.
TRun Start(const std::vector<std::string>& arguments, void (*act)(TfmNorvane&)) {
  std::vector<std::string> all = {"norvane", "-platform", "offscreen"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `all`, so that vector must neither grow nor go away
  // before RunNorvane returns.
  for (auto& a : all) argv.push_back(a.data());
  // argv ends with a null entry that argc does not count: with one argument, argc is 4 and argv
  // holds 5 entries.
  argv.push_back(nullptr);
  int argc = static_cast<int>(all.size());

  TFakeServices services;
  TRun run;
  bool loopEnded = false;
  norvane::TStartHooks hooks;
  hooks.services = &services;
  // The hook holds this function's locals by reference, so it may run only while Start is still
  // active.
  hooks.running = [&](TfmNorvane& w) {
    run.windowWasTheInstance = &w == norvane::fmNorvane;
    run.title = QApplication::applicationDisplayName();
    // Qt reports a focus widget only for an active window, so the window is activated before the
    // focus is read below.
    QApplication::setActiveWindow(&w);
    (void)QTest::qWaitForWindowActive(&w);
    run.field = w.edLog->text();
    run.applyEnabled = w.btApply->isEnabled() && w.NApply->isEnabled();
    run.focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "";
    // Only a signal after aboutToQuit is counted: one sent too early leaves 0 and a repeated one
    // gives 2, so the expected 1 checks both order and number.
    QObject::connect(&w, &TfmNorvane::Destroying, [&] {
      if (loopEnded) ++run.destroyedAfterTheLoop;
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [&] { loopEnded = true; });
    act(w);
    // Read before the fallback close; otherwise an action that did nothing would look as if it had
    // closed the window.
    run.closedByTheAction = !w.isVisible();
    if (w.isVisible()) w.close();  // so that a failing way still ends the test
  };
  run.exitCode = norvane::RunNorvane(argc, argv.data(), hooks);
  EXPECT_EQ(norvane::fmNorvane, nullptr);
  EXPECT_TRUE(services.errors.empty());
  return run;
}

void CloseBox(TfmNorvane& w) { w.close(); }

}  // namespace

// fieldFilled decides three expectations at once: the field's text, whether Apply is enabled, and
// whether the focus is on btApply or rseCW.
struct TStartCase {
  const char* label;
  const char* argument;  // in the temporary folder; nullptr: none
  bool fieldFilled;
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << c.label; }

class ProgramStartTest : public ::testing::TestWithParam<TStartCase> {};

TEST_P(ProgramStartTest, TakesTheArgumentAfterQtsOwnOptions) {
  const testutil::TTempDir dir;
  testutil::WriteFile(dir / "log.adi", "<EOH>\r\n");
  ::mkdir((dir / "folder").c_str(), 0755);
  const TStartCase& c = GetParam();
  std::vector<std::string> arguments;
  // A null argument must not reach the path operator, which takes a std::string.
  if (c.argument) arguments.push_back(dir / c.argument);
  const TRun run = Start(arguments, CloseBox);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.title, "Norvane");
  EXPECT_TRUE(run.windowWasTheInstance);
  // The argument is used only when fieldFilled is true, which holds for ExistingFile alone, so the
  // null of NoArgument is not touched.
  EXPECT_EQ(run.field, c.fieldFilled ? QString::fromStdString(dir / c.argument) : QString());
  EXPECT_EQ(run.applyEnabled, c.fieldFilled);
  EXPECT_EQ(run.focus, c.fieldFilled ? "btApply" : "rseCW");
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramStartTest,
                         ::testing::Values(TStartCase{"NoArgument", nullptr, false},
                                           TStartCase{"ExistingFile", "log.adi", true},
                                           TStartCase{"MissingPath", "missing.adi", false},
                                           TStartCase{"Folder", "folder", false}),
                         [](const auto& info) { return std::string(info.param.label); });

struct TEndCase {
  const char* label;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*close)(TfmNorvane&);
};

void PrintTo(const TEndCase& c, std::ostream* os) { *os << c.label; }

class ProgramEndTest : public ::testing::TestWithParam<TEndCase> {};

TEST_P(ProgramEndTest, ClosingEndsTheProgramThroughFormDestroy) {
  const TRun run = Start({}, GetParam().close);
  // Without this check the fallback close in Start would let a dead button or key pass, as the
  // program would still end with code 0.
  EXPECT_TRUE(run.closedByTheAction);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.destroyedAfterTheLoop, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Program, ProgramEndTest,
    ::testing::Values(
        TEndCase{"ExitButton", [](TfmNorvane& w) { QTest::mouseClick(w.btExit, Qt::LeftButton); }},
        TEndCase{"ExitMenu", [](TfmNorvane& w) { w.NExit->trigger(); }},
        TEndCase{"AltX", [](TfmNorvane& w) { QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier); }},
        TEndCase{"Escape", [](TfmNorvane& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        TEndCase{"CloseBox", CloseBox}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ProgramStart, QtsOwnOptionsAreNotTakenForTheLog) {
  // "-style fusion" is Qt's; nothing is left for the log field.
  const TRun run = Start({"-style", "fusion"}, CloseBox);
  EXPECT_EQ(run.field, QString());
  EXPECT_EQ(run.exitCode, 0);
}
