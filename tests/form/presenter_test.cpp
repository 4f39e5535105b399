// The window's behaviour on the presenter (form/presenter.h), on a view
// that records what it is asked: the file field's keys and clicks, the
// run's boxes in order, the power fields' typing, marks and reasons in
// several locales, the start, presets, language, open-afterwards and the
// settings kept once. What these prove holds for both windows.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "presenter.h"
#include "applyrun.h"
#include "formdesc.h"
#include "testutil.h"
#include "texts.h"
#include "undo.h"

using norvane::TBox;
using norvane::TBoxIcon;
using norvane::TKey;
using norvane::TLanguage;
using norvane::TKeyOutcome;
using norvane::TModifiers;
using norvane::TMouseButton;
using norvane::TNorvanePresenter;
using norvane::TOpener;
using testutil::TTempDir;
using testutil::WriteFile;

namespace {

// A view that shows nothing and records everything; boxes, the dialog and
// the openers answer from queues.
class TFakeView : public norvane::INorvaneView {
 public:
  // Holds the box by value beside the busy state at that instant. Both are needed later: the
  // presenter may have switched busy off again by the time a test looks, so a box shown under the
  // busy cursor could not be told from the final state.
  struct TShownBox {
    TBox box;
    bool busyWhileShown = false;
  };
  // The maps are keyed by control or menu item name. Tests read them with operator[], which
  // inserts a default, so a control never set reads as an empty text, not enabled, not checked or
  // not marked. An expectation of "" or false therefore also holds when the presenter made no call
  // at all.
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, bool, std::less<>> enabled;
  std::map<std::string, bool, std::less<>> checked;
  std::map<std::string, std::string, std::less<>> marks;
  // The whole history of focus calls, not just the last. A test can check back() for where the
  // focus went, or an unchanged size for a step that must not move it.
  std::vector<std::string> focus;
  std::vector<TShownBox> boxes;
  std::deque<int> boxAnswers;  // the escape answer when empty
  std::vector<norvane::TOpenRequest> dialogs;
  // An empty queue and a queued std::nullopt both stand for a cancelled dialog. The explicit
  // nullopt is of use when a cancel has to come before a later answer.
  std::deque<std::optional<norvane::TOpenChoice>> dialogAnswers;
  std::vector<std::pair<std::string, TOpener>> opened;
  std::vector<std::pair<norvane::TConditions, std::string>> conditionDialogs;  // shown, focus
  std::deque<std::optional<norvane::TConditions>> conditionAnswers;
  // Both openers succeed unless a test replaces the map. An opener left out of a replacement would
  // read as false through operator[] in OpenWith.
  std::map<TOpener, bool> canOpen{{TOpener::ForItsType, true}, {TOpener::ForText, true}};
  // Each SetBusy call in order. Busy() looks at the last one, while a test of the cursor compares
  // the full sequence, which also shows a missing or doubled switch.
  std::vector<bool> busy;
  int textsShown = 0;
  int closed = 0;

  bool Busy() const { return !busy.empty() && busy.back(); }

  void SetText(std::string_view control, const std::string& text) override { texts[std::string(control)] = text; }
  void SetEnabled(std::string_view control, bool on) override { enabled[std::string(control)] = on; }
  void SetChecked(std::string_view control, bool on) override { checked[std::string(control)] = on; }
  void SetMark(std::string_view control, const std::string& hint) override { marks[std::string(control)] = hint; }
  void SetFocus(std::string_view control) override { focus.emplace_back(control); }
  void ShowTexts() override { ++textsShown; }
  // Records the box before it answers, so a box counts as shown whatever the answer is. An answer
  // is an index into the box's buttons: with the misread question's three buttons, 0 reads by
  // ADIF's rules, 1 writes as is and 2 cancels. With nothing queued it acts like Escape, which
  // lets a test leave out answers it does not care about.
  int ShowBox(const TBox& box) override {
    boxes.push_back({box, Busy()});
    if (boxAnswers.empty()) return box.escapeButton;
    const int answer = boxAnswers.front();
    boxAnswers.pop_front();
    return answer;
  }
  std::optional<norvane::TOpenChoice> RunOpenDialog(const norvane::TOpenRequest& request) override {
    dialogs.push_back(request);
    if (dialogAnswers.empty()) return std::nullopt;
    auto answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  }
  // Notes the attempt before it reports success or failure, so the order in which the presenter
  // falls back from one opener to the next can be read from the list even when each of them fails.
  bool OpenWith(const std::string& path, TOpener opener) override {
    opened.emplace_back(path, opener);
    return canOpen[opener];
  }
  // Keeps the conditions the dialog was asked to show and the field to focus. After a refusal the
  // presenter asks again, and the second entry then proves that the user's own input came back and
  // not the last accepted one.
  std::optional<norvane::TConditions> RunConditionsDialog(const norvane::TConditions& shown,
                                                          std::string_view focus) override {
    conditionDialogs.emplace_back(shown, std::string(focus));
    if (conditionAnswers.empty()) return std::nullopt;
    auto answer = conditionAnswers.front();
    conditionAnswers.pop_front();
    return answer;
  }
  void SetBusy(bool on) override { busy.push_back(on); }
  void Close() override { ++closed; }
};

// Two records, one CW and one SSB, each on a line of its own and neither with a TX_PWR. Both ways
// of reading agree on it, so a run asks no question, and a run that stamps must change its bytes.
// Comparing the file with kLog thus tells whether something was written.
constexpr const char* kLog =
    "Norvane test log\n<EOH>\n"
    "<CALL:4>AB1C <MODE:2>CW <EOR>\n"
    "<CALL:4>DE2F <MODE:3>SSB <EOR>\n";

class PresenterTest : public ::testing::Test {
 protected:
  // The language is shared by the whole process, not held by the presenter. It is set before a
  // test so that the Russian texts expected below hold, and again afterwards so that a test that
  // chose English leaves nothing behind for the next.
  void SetUp() override { norvane::SetLanguage(norvane::TLanguage::Russian); }
  void TearDown() override { norvane::SetLanguage(norvane::TLanguage::Russian); }

  // Builds a presenter on the one view and runs its creation step, but not FormShown, so faults of
  // the arguments are still waiting when it returns. A further call destroys the earlier presenter
  // through emplace, and a reference returned before is then no longer valid. The settings path
  // stays the same within a test, so a later start reads what an earlier one wrote. The view is
  // not reset here; a test that loops assigns a new TFakeView first, which keeps the object's
  // address.
  TNorvanePresenter& Start(std::vector<std::string> arguments = {"norvane"}, std::string decimalPoint = ".") {
    presenter_.emplace(view, norvane::TPresenterSetup{
                                 .arguments = std::move(arguments),
                                 .settingsPath = dir / "norvane.ini",
                                 .decimalPoint = [decimalPoint] { return decimalPoint; },
                                 .aboutText = [] { return std::string("about"); },
                             });
    presenter_->FormCreate();
    return *presenter_;
  }
  // Uses the same name each time, so a second call in a loop puts the original bytes back. Files a
  // run left beside the log, such as log.bak, are not touched by this and must be removed by the
  // test where they matter.
  std::string Log(const std::string& bytes = kLog) {
    const std::string path = dir / "log.adi";
    WriteFile(path, bytes);
    return path;
  }
  // The texts alone, so that one comparison checks both their number and their wording, and a
  // failure prints what was really shown.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& shown : view.boxes) texts.push_back(shown.box.text);
    return texts;
  }

  // Members are destroyed in the reverse of this order: the presenter first, then the view it
  // calls, then the folder with its log and settings. Moving presenter_ up would let it outlive
  // the things it works on.
  TTempDir dir;
  TFakeView view;
  // An optional because a presenter takes its arguments at construction and a test chooses them in
  // Start, some tests several times over.
  std::optional<TNorvanePresenter> presenter_;
};

// --- The file field's keys and clicks ---

struct TKeyCase {
  // Becomes part of the test's name through the generator at the end of the table, so it must hold
  // letters, digits or underscores only and be unique among the rows.
  const char* name;
  TKey key;
  TModifiers modifiers;
  TKeyOutcome outcome;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name. Without
// it the struct would be shown as raw bytes. It has to stay in the namespace of the type.
void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.name; }

class LogFieldKeyTest : public PresenterTest, public ::testing::WithParamInterface<TKeyCase> {};

// The dialog is opened inside LogFieldKeyDown itself, not by the caller on seeing the outcome. The
// view answers with a cancel here, and the outcome is still Dialog, since it tells what the key
// did and not what was chosen.
TEST_P(LogFieldKeyTest, OpensTheDialogUnlessTheWindowKeepsTheKey) {
  const TKeyCase& c = GetParam();
  TNorvanePresenter& p = Start();
  EXPECT_EQ(p.LogFieldKeyDown(c.key, c.modifiers, false), c.outcome);
  EXPECT_EQ(view.dialogs.size(), c.outcome == TKeyOutcome::Dialog ? 1u : 0u);
}

// The window keeps Tab with or without Shift, Escape alone, and Alt+F4. One modifier more or less
// turns each of these into a key that opens the dialog, which is why CtrlTab, AltTab, ShiftEscape
// and a bare F4 stand beside them.
INSTANTIATE_TEST_SUITE_P(
    Presenter, LogFieldKeyTest,
    ::testing::Values(TKeyCase{"Tab", TKey::Tab, {}, TKeyOutcome::Window},
                      TKeyCase{"ShiftTab", TKey::Tab, {.Shift = true}, TKeyOutcome::Window},
                      TKeyCase{"CtrlTab", TKey::Tab, {.Control = true}, TKeyOutcome::Dialog},
                      TKeyCase{"AltTab", TKey::Tab, {.Alt = true}, TKeyOutcome::Dialog},
                      TKeyCase{"Escape", TKey::Escape, {}, TKeyOutcome::Window},
                      TKeyCase{"ShiftEscape", TKey::Escape, {.Shift = true}, TKeyOutcome::Dialog},
                      TKeyCase{"AltF4", TKey::F4, {.Alt = true}, TKeyOutcome::Window},
                      TKeyCase{"F4", TKey::F4, {}, TKeyOutcome::Dialog},
                      TKeyCase{"Enter", TKey::Enter, {}, TKeyOutcome::Dialog},
                      TKeyCase{"CtrlEnter", TKey::Enter, {.Control = true}, TKeyOutcome::Dialog},
                      TKeyCase{"Letter", TKey::Other, {}, TKeyOutcome::Dialog},
                      TKeyCase{"Down", TKey::Down, {}, TKeyOutcome::Dialog}),
    [](const auto& info) { return std::string(info.param.name); });

// The last argument says that the key is repeating. A repeat is swallowed rather than passed on,
// so holding Enter can neither press the button again nor reach the window as a key of its own.
TEST(PresenterKeys, EnterAloneOnAFocusedButtonPressesItOncePerPress) {
  EXPECT_EQ(norvane::ButtonKeyDown(TKey::Enter, {}, false), TKeyOutcome::Press);
  EXPECT_EQ(norvane::ButtonKeyDown(TKey::Enter, {}, true), TKeyOutcome::Swallowed);  // held
  EXPECT_EQ(norvane::ButtonKeyDown(TKey::Enter, {.Control = true}, false), TKeyOutcome::Window);
  EXPECT_EQ(norvane::ButtonKeyDown(TKey::Enter, {.Shift = true}, false), TKeyOutcome::Window);
  EXPECT_EQ(norvane::ButtonKeyDown(TKey::Tab, {}, false), TKeyOutcome::Window);
}

// A modifier of either kind turns the answer to no, so Shift+F10, Ctrl+F10 and Alt+F10 remain free
// for whatever else handles them.
TEST(PresenterKeys, F10AloneOpensTheMenuBar) {
  EXPECT_TRUE(norvane::OpensMenuBar(TKey::F10, {}));
  EXPECT_FALSE(norvane::OpensMenuBar(TKey::F10, {.Shift = true}));
  EXPECT_FALSE(norvane::OpensMenuBar(TKey::F10, {.Control = true}));
  EXPECT_FALSE(norvane::OpensMenuBar(TKey::F10, {.Alt = true}));
  EXPECT_FALSE(norvane::OpensMenuBar(TKey::F4, {}));
  EXPECT_FALSE(norvane::OpensMenuBar(TKey::Other, {}));
}

// Which controls have a hint, and which one shows: the mark's reason over
// the designed hint, in the current language.
TEST(PresenterHints, AMarksReasonElseTheDesignedHintInTheWindowsLanguage) {
  const norvane::TFormDesc& form = norvane::NorvaneForm();
  const struct {
    const char* control;
    // Whether the control may show a hint at all, which is asked apart from the text. A power
    // field has no text until it is marked and laSource has none here, yet both may show one;
    // btApply and chOnlyNew may not.
    bool mayShow;
    const char* mark;
    const char* russian;
    const char* english;
  } cases[] = {
      {"edLog", true, "", "Исходный файл журнала", "The log file to stamp"},
      {"edLog", true, "why", "why", "why"},
      {"rseCW", true, "", "", ""},  // a power field: no designed hint
      {"rseCW", true, "Мощность CW: не больше 2147483647 Вт", "Мощность CW: не больше 2147483647 Вт",
       "Мощность CW: не больше 2147483647 Вт"},
      {"btQRPp", true, "", "1W all modes", "1W all modes"},
      {"laSource", true, "", "", ""},  // a label: the whole of a line cut short
      {"btApply", false, "", "", ""},
      {"chOnlyNew", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + c.mark);
    // The control's description is the same object in both languages. Only the text looked up from
    // it changes, while a mark is passed through as it stands: the Russian reason is expected
    // unchanged under English too.
    const norvane::TControlDesc* control = form.Find(c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(norvane::MayShowHint(*control), c.mayShow);
    norvane::SetLanguage(TLanguage::Russian);
    EXPECT_EQ(norvane::ShownHint(*control, c.mark), c.russian);
    norvane::SetLanguage(TLanguage::English);
    EXPECT_EQ(norvane::ShownHint(*control, c.mark), c.english);
  }
  // This is a plain TEST without the fixture's TearDown, so the language must be put back here or
  // later tests in the process would start in English.
  norvane::SetLanguage(TLanguage::Russian);
}

// The presenter remembers a modifier pressed alone and acts when it is released. Another key, a
// loss of focus or a short-cut query for another key clears that memory, after which the release
// is swallowed. The dialog count stays at 1 from the first release to the end, which shows that
// none of the later sequences opens one.
TEST_F(PresenterTest, AModifierKeyOpensTheDialogOnlyWhenLetGoAlone) {
  TNorvanePresenter& p = Start();
  // Alone: pressed (and repeated while held), then let go.
  EXPECT_EQ(p.LogFieldKeyDown(TKey::Alt, {.Alt = true}, false), TKeyOutcome::Swallowed);
  EXPECT_EQ(p.LogFieldKeyDown(TKey::Alt, {.Alt = true}, true), TKeyOutcome::Swallowed);
  EXPECT_TRUE(view.dialogs.empty());
  EXPECT_EQ(p.LogFieldKeyUp(TKey::Alt), TKeyOutcome::Dialog);
  EXPECT_EQ(view.dialogs.size(), 1u);
  // Held for Shift+Tab: the window's, and letting Shift go then does nothing.
  p.LogFieldKeyDown(TKey::Shift, {.Shift = true}, false);
  // Tab is what clears the remembered Shift. If it did not, the release of Shift after moving back
  // a field would open the dialog while the user is already elsewhere.
  EXPECT_EQ(p.LogFieldKeyDown(TKey::Tab, {.Shift = true}, false), TKeyOutcome::Window);
  EXPECT_EQ(p.LogFieldKeyUp(TKey::Shift), TKeyOutcome::Swallowed);
  // Leaving the field forgets it.
  p.LogFieldKeyDown(TKey::Control, {.Control = true}, false);
  p.LogFieldFocusLost();
  EXPECT_EQ(p.LogFieldKeyUp(TKey::Control), TKeyOutcome::Swallowed);
  // Any other key let go is the toolkit's.
  EXPECT_EQ(p.LogFieldKeyUp(TKey::Other), TKeyOutcome::Window);
  EXPECT_EQ(view.dialogs.size(), 1u);
  // A modifier is kept from the short-cuts; another key asked as one ends
  // the modifier held alone.
  p.LogFieldKeyDown(TKey::Alt, {.Alt = true}, false);
  EXPECT_TRUE(p.LogFieldKeepsShortCut(TKey::Alt));
  // The question itself changes state: asked about F4, the presenter forgets the Alt held since
  // the last key press. That is why the release below gives Swallowed and no dialog.
  EXPECT_FALSE(p.LogFieldKeepsShortCut(TKey::F4));
  EXPECT_EQ(p.LogFieldKeyUp(TKey::Alt), TKeyOutcome::Swallowed);
  EXPECT_EQ(view.dialogs.size(), 1u);
}

// A click counts when the button released is the one pressed, is the left or the right one, and is
// let go inside the field.
TEST_F(PresenterTest, AClickWithEitherButtonOpensTheDialogWhereItIsLetGo) {
  TNorvanePresenter& p = Start();
  const struct {
    TMouseButton press, release;
    bool inside, opens;
  } cases[] = {
      {TMouseButton::Left, TMouseButton::Left, true, true},
      {TMouseButton::Right, TMouseButton::Right, true, true},
      {TMouseButton::Left, TMouseButton::Left, false, false},   // dragged off the field
      {TMouseButton::Left, TMouseButton::Right, true, false},   // another button let go
      {TMouseButton::Other, TMouseButton::Other, true, false},  // the middle button
  };
  std::size_t dialogs = 0;
  // The rows share one presenter on purpose. A press whose release did not count must leave
  // nothing behind that could complete a later click.
  for (const auto& c : cases) {
    p.LogFieldPress(c.press);
    EXPECT_EQ(p.LogFieldRelease(c.release, c.inside), c.opens);
    // Adds 0 or 1, so this is the running number of dialogs expected. For a row that opens none
    // the total must stand still, which also catches a dialog opened by the press.
    dialogs += c.opens;
    EXPECT_EQ(view.dialogs.size(), dialogs);
  }
}

// --- The start, the dialog, drops, presets, language ---

TEST_F(PresenterTest, StartTakesTheLogOfTheCommandLineAndFocusesTheFirstEnabledControl) {
  const std::string log = Log();
  const struct {
    std::vector<std::string> arguments;
    std::string field;
    bool apply;
  } cases[] = {
      {{"norvane"}, "", false},
      {{"norvane", log}, log, true},
      {{"norvane", dir / "missing.adi"}, "", false},
      {{"norvane", dir.Path()}, "", false},  // a folder
  };
  for (const auto& c : cases) {
    // The recorded state is cleared before Start, not after it, because creation is what fills it.
    // Cleared later, the texts and flags checked below would be gone.
    view = TFakeView();
    Start(c.arguments);
    EXPECT_EQ(view.texts["edLog"], c.field);
    EXPECT_EQ(view.enabled["btApply"], c.apply);
    // The menu item and the button are two ways to the same run and must be switched together.
    EXPECT_EQ(view.enabled["NApply"], c.apply);
    ASSERT_FALSE(view.focus.empty());
    EXPECT_EQ(view.focus.back(), c.apply ? "btApply" : "rseCW");  // the first enabled of the tab order
    // There is no settings file in the folder, so these are the built-in values: 5 for CW and 10
    // for SSB.
    EXPECT_EQ(view.texts["rseCW"], "5");
    EXPECT_EQ(view.texts["rsePHONE"], "10");
    EXPECT_TRUE(view.checked["chBackup"]);
    EXPECT_TRUE(view.checked["NLanguageSystem"]);
  }
}

// A fault of the command line is held back until FormShown, when there is a window for a box to
// stand over. Several faults are joined by a line break into one box.
TEST_F(PresenterTest, ArgumentsThatCannotBeTheLogAreSaidInABoxOnceTheWindowShows) {
  const std::string log = Log();
  const std::string missing = dir / "missing.adi";
  // In the row with both faults the second argument does exist, yet the field stays empty: the
  // first argument alone is a candidate for the log, and a missing first is not replaced by the
  // second.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string field;
    std::string box;  // empty: none
  } cases[] = {
      {"no argument", {"norvane"}, "", ""},
      {"a log", {"norvane", log}, log, ""},
      {"a missing file", {"norvane", missing}, "", "Не открыт: файла " + missing + " нет."},
      {"a folder", {"norvane", dir.Path()}, "", "Не открыт: " + dir.Path() + " — это папка, а не файл журнала."},
      {"a second log", {"norvane", log, log}, log, "Не открыт: " + log + " (окно открывает один журнал)."},
      {"both faults",
       {"norvane", missing, log},
       "",
       "Не открыт: файла " + missing + " нет.\nНе открыт: " + log + " (окно открывает один журнал)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view = TFakeView();
    TNorvanePresenter& p = Start(c.arguments);
    EXPECT_TRUE(view.boxes.empty());  // not before the window shows
    EXPECT_EQ(view.texts["edLog"], c.field);
    p.FormShown();
    // The second call must find the message already used up. The check for exactly one box below
    // would otherwise see two.
    p.FormShown();  // once only
    if (c.box.empty()) {
      EXPECT_TRUE(view.boxes.empty());
      continue;
    }
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].box.text, c.box);
    EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Warning);
    EXPECT_EQ(view.boxes[0].box.caption, p.Caption());
  }
  // In the window's language.
  view = TFakeView();
  // The settings are read during creation, so the language has to be in the file before Start.
  // Written later it would leave the message in Russian.
  WriteFile(dir / "norvane.ini", "[Default]\nLanguage=en\n");
  Start({"norvane", missing}).FormShown();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.text, "Not opened: there is no file " + missing + ".");
}

// Goes through four openings: cancelled, answered, cancelled again, and once more after a change
// of language. What is offered next follows the last choice taken, never a cancel.
TEST_F(PresenterTest, TheDialogIsAskedForTheFiltersAndItsChoiceIsTaken) {
  const std::string log = Log();
  TNorvanePresenter& p = Start();
  // Cancelled: nothing is remembered, the next opening offers what the first did.
  p.Click("btSelect");
  view.dialogAnswers.push_back(norvane::TOpenChoice{.fileName = log, .filterIndex = 2});
  p.Click("btSelect");
  ASSERT_EQ(view.dialogs.size(), 2u);
  EXPECT_EQ(view.dialogs[0].fileName, "");
  EXPECT_EQ(view.dialogs[1].fileName, "");
  EXPECT_EQ(view.dialogs[1].filterIndex, view.dialogs[0].filterIndex);
  // Drops the cancelled request so that index 0 is the one that was answered. The counts further
  // down start from here: 1 now, then 2 and 3.
  view.dialogs.erase(view.dialogs.begin());
  // A reference into the vector, good until the next dialog is recorded, since push_back may move
  // the elements. The checks that use it come before the next Click.
  const norvane::TOpenRequest& first = view.dialogs[0];
  const std::vector<norvane::TDialogFilter> russian{{"Файлы ADIF", "*.adi;*.adif"}, {"Все файлы", "*.*"}};
  EXPECT_EQ(first.filters, russian);
  EXPECT_EQ(first.filterIndex, norvane::NorvaneForm().OpenDialog.FilterIndex);
  EXPECT_EQ(first.defaultExt, norvane::NorvaneForm().OpenDialog.DefaultExt);
  EXPECT_EQ(view.texts["edLog"], log);
  EXPECT_TRUE(view.enabled["btApply"]);
  EXPECT_EQ(view.focus.back(), "btApply");
  // Next time: the name, the filter and the folder offered again; a
  // cancel changes nothing.
  p.Click("btSelect");
  ASSERT_EQ(view.dialogs.size(), 2u);
  EXPECT_EQ(view.dialogs[1].fileName, log);
  EXPECT_EQ(view.dialogs[1].filterIndex, 2);
  // Compared as paths, not as strings, so that on Windows a folder written with either kind of
  // slash is equal.
  EXPECT_EQ(std::filesystem::path(view.dialogs[1].folder), std::filesystem::path(dir.Path()));
  EXPECT_EQ(view.texts["edLog"], log);
  // The filters' names in the window's language.
  p.MenuChosen("NLanguageEnglish");
  p.Click("btSelect");
  ASSERT_EQ(view.dialogs.size(), 3u);
  const std::vector<norvane::TDialogFilter> english{{"ADIF files", "*.adi;*.adif"}, {"All files", "*.*"}};
  EXPECT_EQ(view.dialogs[2].filters, english);
}

// The filters as a desktop's dialog lists them, and which one it says is
// selected, by its line or by its name alone.
TEST(DesktopFilters, ListedWithBlanksEveryFileAsAStarAndFoundByLineOrName) {
  const std::vector<norvane::TDialogFilter> filters{
      {"Файлы ADIF", "*.adi;*.adif"}, {"All files", "*.*"}, {"Text", "*.txt"}, {"Dotted", "*.*.bak"}};
  const struct {
    const char* name;
    const char* line;
  } lines[] = {
      {"SeveralNamesApartByBlanks", "Файлы ADIF (*.adi *.adif)"},
      {"EveryFileShowsNamesWithoutADot", "All files (*)"},
      {"OneName", "Text (*.txt)"},
      {"OnlyTheWholeStarDotStar", "Dotted (*.*.bak)"},
  };
  // Each filter goes both ways, to its line and back, then back from the bare name, because a
  // desktop may report either as the one selected.
  for (std::size_t i = 0; i < filters.size(); ++i) {
    SCOPED_TRACE(lines[i].name);
    EXPECT_EQ(norvane::DesktopFilterLine(filters[i]), lines[i].line);
    EXPECT_EQ(norvane::DesktopFilterIndex(filters, lines[i].line), int(i) + 1);
    EXPECT_EQ(norvane::DesktopFilterIndex(filters, filters[i].name), int(i) + 1);
  }
  // The undisplayed form with *.* is neither a line this list produces nor a name in it, so it is
  // not found. An empty answer and an empty list give 0 as well.
  EXPECT_EQ(norvane::DesktopFilterIndex(filters, "All files (*.*)"), 0);
  EXPECT_EQ(norvane::DesktopFilterIndex(filters, ""), 0);
  EXPECT_EQ(norvane::DesktopFilterIndex({}, "Text"), 0);
}

// The dialog opens in the folder last used once the log's folder is gone,
// and offers the log by its name alone there, on every system.
TEST_F(PresenterTest, TheDialogStaysInItsFolderWithTheNameOfALogFromAnother) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  WriteFile(dir / "a/x.adi", kLog);
  WriteFile(dir / "b/y.adi", kLog);
  TNorvanePresenter& p = Start();
  view.dialogAnswers.push_back(norvane::TOpenChoice{.fileName = dir / "a/x.adi", .filterIndex = 1});
  p.Click("btSelect");
  p.Drop({dir / "b/y.adi"});
  p.Click("btSelect");
  ASSERT_EQ(view.dialogs.size(), 2u);
  EXPECT_EQ(view.dialogs[1].fileName, dir / "b/y.adi");  // in its own folder: whole
  std::filesystem::remove_all(dir / "b");
  p.Click("btSelect");
  ASSERT_EQ(view.dialogs.size(), 3u);
  EXPECT_EQ(std::filesystem::path(view.dialogs[2].folder), std::filesystem::path(dir / "a"));
  EXPECT_EQ(view.dialogs[2].fileName, "y.adi");
}

// A name chosen that is no file yet stands in the field; Apply stays off
// and the focus where it was.
TEST_F(PresenterTest, AChosenNameThatIsNoFileLeavesApplyOffAndTheFocus) {
  const std::string log = Log();
  // Starts with a valid log so that Apply is on and the focus already set. Otherwise Apply being
  // off at the end would prove nothing.
  TNorvanePresenter& p = Start({"norvane", log});
  const std::size_t focused = view.focus.size();
  view.dialogAnswers.push_back(norvane::TOpenChoice{.fileName = dir / "new.adi", .filterIndex = 1});
  p.Click("btSelect");
  EXPECT_EQ(view.texts["edLog"], dir / "new.adi");
  EXPECT_FALSE(view.enabled["btApply"]);
  EXPECT_FALSE(view.enabled["NApply"]);
  EXPECT_EQ(view.focus.size(), focused);
}

TEST_F(PresenterTest, ADropIsTakenAsTheDialogWouldTakeIt) {
  const std::string log = Log();
  TNorvanePresenter& p = Start();
  // CanDrop is static and asks without taking, as is needed while something is still dragged over
  // the window. Neither a folder nor a name without a file will do.
  EXPECT_FALSE(TNorvanePresenter::CanDrop({dir.Path(), dir / "missing"}));
  EXPECT_FALSE(p.Drop({dir.Path()}));
  EXPECT_EQ(view.texts["edLog"], "");
  EXPECT_TRUE(TNorvanePresenter::CanDrop({dir.Path(), log}));
  // The folder in front is passed over and the file after it is taken. One usable path in the list
  // is enough, whatever its place.
  EXPECT_TRUE(p.Drop({dir.Path(), log}));
  EXPECT_EQ(view.texts["edLog"], log);
  EXPECT_EQ(view.focus.back(), "btApply");
  p.Click("btSelect");
  EXPECT_EQ(view.dialogs.back().fileName, log);
}

TEST_F(PresenterTest, PresetsSetThePowerFieldsOnly) {
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  const struct {
    const char* button;
    const char *cw, *ssb, *digi;
  } cases[] = {{"btQRPp", "1", "1", "1"}, {"Button2", "100", "100", "100"}, {"Button1", "5", "10", "5"}};
  // Puts a mark on the field first, so that the presets have something to clear. The flag set next
  // is one that they must leave alone.
  p.PowerChanged("rseCW", "abc");
  p.FlagChanged("chOnlyNew", true);
  for (const auto& c : cases) {
    p.Click(c.button);
    EXPECT_EQ(view.texts["rseCW"], c.cw) << c.button;
    EXPECT_EQ(view.texts["rsePHONE"], c.ssb) << c.button;
    EXPECT_EQ(view.texts["rseOTHER"], c.digi) << c.button;
    EXPECT_EQ(view.marks["rseCW"], "") << c.button;
    // The flag set before the loop has to survive each preset in turn, since the buttons write the
    // three powers and no other value.
    EXPECT_TRUE(p.Values().OnlyNew);
    // The log, Apply and the log's bytes as they were; nothing asked.
    EXPECT_EQ(view.texts["edLog"], log) << c.button;
    EXPECT_TRUE(view.enabled["btApply"]) << c.button;
  }
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_TRUE(view.dialogs.empty());
  EXPECT_EQ(testutil::ReadFile(log), kLog);
}

TEST_F(PresenterTest, TheLanguageMenuShowsEveryTextAnewAndMarksTheChoice) {
  TNorvanePresenter& p = Start();
  p.PowerChanged("rseCW", "x");
  // The count is taken after creation, which may have shown the texts already, so just the change
  // caused by the menu is measured.
  const int shown = view.textsShown;
  p.MenuChosen("NLanguageEnglish");
  EXPECT_EQ(norvane::CurrentLanguage(), norvane::TLanguage::English);
  EXPECT_EQ(view.textsShown, shown + 1);
  // The language items behave as a group: choosing one has to clear the mark of the one before as
  // well as set its own.
  EXPECT_TRUE(view.checked["NLanguageEnglish"]);
  EXPECT_FALSE(view.checked["NLanguageSystem"]);
  // The field's text has not changed, but its reason is worded again in the new language. A mark
  // is therefore something to recompute on a switch, not a text to keep.
  EXPECT_EQ(view.marks["rseCW"], "CW power: enter a number of watts, such as 10 or 0.5");
  EXPECT_EQ(p.Values().Language, "en");
  p.MenuChosen("NLanguageRussian");
  EXPECT_EQ(view.marks["rseCW"], "Мощность CW: введите число ватт, например 10 или 0.5");
}

// --- The power fields ---

struct TPowerTextCase {
  const char* name;
  // The decimal separator the system reports, which the presenter gets through a function in its
  // setup. The rows vary it to show that it does not decide what a field accepts.
  const char* decimalPoint;
  const char* text;
  const char* mark;  // empty: a power value
};

void PrintTo(const TPowerTextCase& c, std::ostream* os) { *os << c.name; }

// Goes through PowerChanged, the path of pasted text, and not through PowerTyped, which filters
// single keystrokes. Text that typing could never produce can thus reach the field and has to be
// marked.
class PowerFieldTextTest : public PresenterTest, public ::testing::WithParamInterface<TPowerTextCase> {};

TEST_P(PowerFieldTextTest, IsMarkedWithTheReason) {
  const TPowerTextCase& c = GetParam();
  TNorvanePresenter& p = Start({"norvane"}, c.decimalPoint);
  p.PowerChanged("rsePHONE", c.text);
  EXPECT_EQ(view.marks["rsePHONE"], c.mark);
}

// Point and comma are both read as the decimal separator under either system setting. An empty
// field and one with letters share a reason, while too many decimals and too large a value each
// have their own.
INSTANTIATE_TEST_SUITE_P(
    Presenter, PowerFieldTextTest,
    ::testing::Values(
        TPowerTextCase{"Whole", ".", "100", ""},
        TPowerTextCase{"PastedCommaOnAnEnglishSystem", ".", "12,5", ""},
        TPowerTextCase{"PastedPointOnARussianSystem", ",", "12.5", ""},
        TPowerTextCase{"ArabicSeparator", "\xD9\xAB", "0.5", ""},
        TPowerTextCase{"Empty", ".", "", "Мощность SSB: введите число ватт, например 10 или 0.5"},
        TPowerTextCase{"Letters", ",", "10 W", "Мощность SSB: введите число ватт, например 10 или 0.5"},
        TPowerTextCase{"FourDecimals", ".", "1.2345",
                       "Мощность SSB: не больше 3 знаков после точки (0.001 Вт — это 1 мВт)"},
        TPowerTextCase{"TooLarge", ",", "3000000000", "Мощность SSB: не больше 2147483647 Вт"}),
    [](const auto& info) { return std::string(info.param.name); });

// PowerTyped takes the text, the two ends of the selection in either order and what is typed, and
// gives back what to insert, or nothing to refuse it. In the case with the Arabic digits the point
// is unit 2 of the text; counted in UTF-8 bytes it would be at 4, so a byte count would take the
// wrong character for the selected one.
TEST_F(PresenterTest, ACommaTypedIsTheDecimalPointInEveryLanguage) {
  for (const char* decimalPoint : {".", ",", "\xD9\xAB"}) {
    TNorvanePresenter& p = Start({"norvane"}, decimalPoint);
    EXPECT_EQ(p.PowerTyped(u"12", 2, 2, u","), u".") << decimalPoint;
    EXPECT_EQ(p.PowerTyped(u"12", 2, 2, u"."), u".") << decimalPoint;
    // Refused because a point would remain in the text beside the new one. The same comma is
    // accepted below, where the selection covers the old point.
    EXPECT_EQ(p.PowerTyped(u"1.2", 3, 3, u","), std::nullopt) << decimalPoint;  // a second point
    EXPECT_EQ(p.PowerTyped(u"12", 0, 0, u"-"), std::nullopt) << decimalPoint;
    // What the typing replaces does not count: the point selected, or
    // selected from its right.
    EXPECT_EQ(p.PowerTyped(u"1.2", 1, 2, u","), u".") << decimalPoint;
    // The ends 3 and 0 select the whole text from right to left. An implementation that took the
    // first as the start would see nothing selected and refuse the comma.
    EXPECT_EQ(p.PowerTyped(u"1.2", 3, 0, u","), u".") << decimalPoint;
    EXPECT_EQ(p.PowerTyped(u"1.2", 2, 3, u"5"), u"5") << decimalPoint;
    // Places count UTF-16 units: the point after two Arabic digits.
    EXPECT_EQ(p.PowerTyped(u"\u0661\u0661.5", 2, 3, u","), u".") << decimalPoint;
  }
}

// From 0.5, one step up gives 1.5. Two steps down pass 0.5 and would reach -0.5, so the value
// stops at 0. From 2147483646.5 a step up would give 2147483647.5 and stops at 2147483647,
// dropping the fraction.
TEST_F(PresenterTest, StepsKeepTheDecimalsAndStopAtTheBounds) {
  TNorvanePresenter& p = Start();
  p.PowerChanged("rseCW", "0.5");
  p.PowerStep("rseCW", 1);
  EXPECT_EQ(view.texts["rseCW"], "1.5");
  p.PowerStep("rseCW", -1);
  p.PowerStep("rseCW", -1);
  EXPECT_EQ(view.texts["rseCW"], "0");
  p.PowerChanged("rseCW", "2147483646.5");
  p.PowerStep("rseCW", 1);
  EXPECT_EQ(view.texts["rseCW"], "2147483647");
}

// A step button held: what each event steps, when the repeat timer fires
// next (0: it stops), and which half is drawn pressed.
TEST_F(PresenterTest, AHeldStepButtonStepsAtOnceThenRepeatsWhileThePointerStaysOnItsHalf) {
  TNorvanePresenter& p = Start();
  // A real field would already hold the user's text when the change is reported, but this view has
  // no input of its own, so the text is put in by hand before PowerChanged.
  view.texts["rseCW"] = "10";  // as typed
  p.PowerChanged("rseCW", "10");
  enum class TEvent { Press, Move, Tick, Release };
  const struct {
    const char* label;
    TEvent event;
    int half;    // pressed or moved over: +1 the upper, -1 the lower, 0 off the button
    // The delay in milliseconds until the next tick: 400 after the press, then 100 between
    // repeats. A tick off the button or on the other half still answers 100, which keeps the timer
    // alive so that stepping resumes when the pointer returns.
    int nextMs;  // a press's and a tick's answer
    const char* text;
    int shown;
  } steps[] = {
      {"ATickWithNothingHeldStopsTheTimer", TEvent::Tick, 0, 0, "10", 0},
      {"PressedUpStepsAtOnce", TEvent::Press, 1, 400, "11", 1},
      {"FirstTick", TEvent::Tick, 0, 100, "12", 1},
      {"NextTick", TEvent::Tick, 0, 100, "13", 1},
      {"OffTheButton", TEvent::Move, 0, 0, "13", 0},
      {"OffTicksStepNot", TEvent::Tick, 0, 100, "13", 0},
      {"OnTheOtherHalf", TEvent::Move, -1, 0, "13", 0},
      {"StillNoStep", TEvent::Tick, 0, 100, "13", 0},
      {"BackOnItsHalf", TEvent::Move, 1, 0, "13", 1},
      {"StepsAgain", TEvent::Tick, 0, 100, "14", 1},
      {"LetGo", TEvent::Release, 0, 0, "14", 0},
      {"ALateTickStopsTheTimer", TEvent::Tick, 0, 0, "14", 0},
      {"AMoveAfterwardsHoldsNothing", TEvent::Move, 1, 0, "14", 0},
      {"PressedDown", TEvent::Press, -1, 400, "13", -1},
      {"DownTick", TEvent::Tick, 0, 100, "12", -1},
  };
  // The rows are one continuous sequence on one presenter, not separate cases. Each starts from
  // the text and the held state left by the row before, so they cannot be reordered.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    // A move and a release give no delay of their own, so this zero is what their rows are
    // compared with.
    int next = 0;
    switch (s.event) {
      case TEvent::Press: next = p.StepPressed("rseCW", s.half); break;
      case TEvent::Move: p.StepMoved(s.half); break;
      case TEvent::Tick: next = p.StepTick(); break;
      case TEvent::Release: p.StepReleased(); break;
    }
    EXPECT_EQ(next, s.nextMs);
    EXPECT_EQ(view.texts["rseCW"], s.text);
    // The value kept for the run and the settings must move with the text on show. If a step
    // changed just one of them, the run could write another power than the one seen.
    EXPECT_EQ(p.Values().CW, s.text);
    EXPECT_EQ(p.StepShown("rseCW"), s.shown);
    EXPECT_EQ(p.StepShown("rsePHONE"), 0);  // only the field held
  }
}

// --- The run and its boxes ---

TEST_F(PresenterTest, ARefusedPowerSaysWhyInTheWindowsLanguageAndWritesNothing) {
  const std::string log = Log();
  const struct {
    const char* language;
    const char* text;
    const char* box;
  } cases[] = {
      {"NLanguageRussian", "1.2345", "Мощность CW: не больше 3 знаков после точки (0.001 Вт — это 1 мВт)"},
      {"NLanguageEnglish", "1.2345", "CW power: at most 3 decimals (0.001 W is 1 mW)"},
      {"NLanguageEnglish", "3000000000", "CW power: at most 2147483647 W."},
  };
  for (const auto& c : cases) {
    view = TFakeView();
    TNorvanePresenter& p = Start({"norvane", log});
    p.MenuChosen(c.language);
    p.PowerChanged("rseCW", c.text);
    p.Click("btApply");
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].box.text, c.box);
    EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Error);
    EXPECT_EQ(view.focus.back(), "rseCW");
    EXPECT_EQ(testutil::ReadFile(log), kLog);
  }
}

// Of three fields, each without a power value marked, the first in the
// table's order refuses the run by its name; nothing is written, and once
// mended the run goes on.
TEST_F(PresenterTest, TheFirstFieldWithoutAPowerValueRefusesTheRunUntilMended) {
  const struct {
    const char* label;
    const char *cw, *ssb, *digi;
    const char* refused;  // the field named
    const char* box;
  } cases[] = {
      {"EmptyCW", "", "10", "5", "rseCW", "Мощность CW: введите число ватт, например 10 или 0.5."},
      {"PastedJunkSSB", "5", "5-+-", "5", "rsePHONE", "Мощность SSB: введите число ватт, например 10 или 0.5."},
      {"TooManyDecimalsDIGI", "5", "10", "0.0005", "rseOTHER",
       "Мощность DIGI: не больше 3 знаков после точки (0.001 Вт — это 1 мВт)"},
      {"TheFirstOfTwo", "5", "10W", "", "rsePHONE", "Мощность SSB: введите число ватт, например 10 или 0.5."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The row before ended in a successful run, so the log is written afresh here to start again
    // without stamps.
    const std::string log = Log();
    view = TFakeView();
    TNorvanePresenter& p = Start({"norvane", log});
    // In the table's order, which is CW, SSB, DIGI. In the row with two bad fields, "10W" for SSB
    // is met before the empty DIGI, so the box names SSB alone.
    const std::pair<const char*, const char*> fields[] = {{"rseCW", c.cw}, {"rsePHONE", c.ssb}, {"rseOTHER", c.digi}};
    for (const auto& [field, text] : fields) p.PowerChanged(field, text);
    // In these rows "5" and "10" are the good values, so a field is expected to be free of a mark
    // exactly when it holds one of them. Fields that come after the refused one are marked as
    // well.
    for (const auto& [field, text] : fields)
      EXPECT_EQ(view.marks[field].empty(), std::string(text) == "5" || std::string(text) == "10") << field;
    p.Click("btApply");
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Error);
    EXPECT_EQ(view.focus.back(), c.refused);
    EXPECT_EQ(testutil::ReadFile(log), kLog);
    EXPECT_FALSE(testutil::Exists(dir / "log.bak"));
    // All three are mended, not just the one refused, or the next bad field would refuse the
    // second run.
    for (const auto& [field, text] : fields) p.PowerChanged(field, "1");
    EXPECT_EQ(view.marks[c.refused], "");
    p.Click("btApply");
    ASSERT_EQ(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[1].box.icon, TBoxIcon::Information);
    EXPECT_NE(testutil::ReadFile(log), kLog);
    // The mended run leaves a backup and an undo note. The next row expects that a refused run
    // makes no log.bak, so the leftovers have to go first.
    std::filesystem::remove(dir / "log.bak");
    std::filesystem::remove(norvane::UndoNotePath(log));
  }
}

TEST_F(PresenterTest, TheMisreadQuestionRecommendsReadingByAdifsRulesAndEscapeCancels) {
  // Two records on one line: the line rule misreads it.
  const std::string bytes = "h\n<EOH>\n<CALL:4>AB1C <MODE:2>CW <EOR><CALL:4>DE2F <MODE:2>CW <EOR>\n";
  const std::string log = Log(bytes);
  TNorvanePresenter& p = Start({"norvane", log});
  p.Click("btApply");  // no answer: Escape
  ASSERT_EQ(view.boxes.size(), 1u);
  // A reference into the list of boxes. The next Click records more and may move them, so the
  // default button is read and queued below before that call, and the reference is not used after
  // it.
  const TBox& question = view.boxes[0].box;
  EXPECT_EQ(question.icon, TBoxIcon::Warning);
  ASSERT_EQ(question.buttons.size(), 3u);
  EXPECT_EQ(question.buttons[question.defaultButton], "Читать по правилам ADIF");
  EXPECT_EQ(question.buttons[question.escapeButton], "Отмена");
  EXPECT_FALSE(view.boxes[0].busyWhileShown);
  EXPECT_EQ(testutil::ReadFile(log), bytes);  // cancelled: nothing written
  // An escaped question must not change the setting. The answer to read by ADIF's rules does,
  // further down: it is stored and its check box ticked, so the same log raises no question the
  // next time.
  EXPECT_FALSE(p.Values().AdifRecords);

  view.boxAnswers.push_back(question.defaultButton);
  p.Click("btApply");
  // Counts the first, escaped question too: the list is not cleared in between, which puts the
  // count message at index 2.
  ASSERT_EQ(view.boxes.size(), 3u);  // the question, then the count
  EXPECT_EQ(view.boxes[2].box.icon, TBoxIcon::Information);
  EXPECT_TRUE(p.Values().AdifRecords);
  EXPECT_TRUE(view.checked["chAdifRecords"]);
  EXPECT_NE(testutil::ReadFile(log), bytes);
}

// The advice fits the file: no hint at ADIF's rules where they find no log
// either, and no «Записать как есть» where the line rule would write nothing.
TEST_F(PresenterTest, TheAdviceFitsTheFile) {
  const std::string notAdif = "Файл не изменён: в нём нет ни тега <EOH>, ни тега <EOR>, это не журнал ADIF.";
  const std::vector<std::string> threeAnswers{"Читать по правилам ADIF", "Записать как есть", "Отмена"};
  const std::vector<std::string> twoAnswers{"Читать по правилам ADIF", "Отмена"};
  const struct {
    const char* name;
    // A std::string and not a char pointer, because the binary row contains zero bytes. Its length
    // is given outright there, as the usual conversion would end at the first zero.
    std::string log;
    std::string message;                 // the one box's text; empty: a question
    std::vector<std::string> answers{};  // the question's buttons
  } cases[] = {
      {"an empty file", "", notAdif},
      {"a binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20) + "\xff\xfe\x01", notAdif},
      {"text without tags", "just some notes\nand more\n", notAdif},
      {"no header end by lines, ADIF's tags show one", "WSJT-X ADIF Export<eoh>\n<call:4>DL1X <mode:2>CW <eor>\n", "",
       twoAnswers},
      {"two records on a line", "h\n<EOH>\n<CALL:4>AB1C <MODE:2>CW <EOR><CALL:4>DE2F <MODE:2>CW <EOR>\n", "",
       threeAnswers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view = TFakeView();
    const std::string log = Log(c.log);
    TNorvanePresenter& p = Start({"norvane", log});
    p.Click("btApply");  // a question is answered by Escape
    ASSERT_EQ(view.boxes.size(), 1u);
    const TBox& box = view.boxes[0].box;
    EXPECT_EQ(testutil::ReadFile(log), c.log);
    if (!c.message.empty()) {
      EXPECT_EQ(box.icon, TBoxIcon::Information);
      EXPECT_EQ(box.text, c.message);
      // A message has no choices to look at, so the row ends here. The checks below are for
      // questions.
      continue;
    }
    EXPECT_EQ(box.icon, TBoxIcon::Warning);
    EXPECT_EQ(box.buttons, c.answers);
    EXPECT_EQ(box.buttons.at(box.defaultButton), "Читать по правилам ADIF");
    EXPECT_EQ(box.buttons.at(box.escapeButton), "Отмена");
    // The text and the buttons must agree: the answer to write as is may be mentioned in the text
    // just where there is a button for it, which is the case with three answers.
    EXPECT_EQ(box.text.find("Записать как есть") != std::string::npos, c.answers.size() == 3) << box.text;
  }
}

// What a run shows, box by box: its icon, the start of its text, and for a
// question the default and Escape answers.
struct TRunCase {
  const char* name;
  // A plain pointer, so whatever a row points it to must live as long as the tests run. A literal
  // does, and so do the strings at namespace scope below.
  const char* log;
  bool onlyNew;
  std::vector<int> answers;  // to the questions, in order; none: Escape
  // The text is compared as a prefix. An empty one accepts whatever the box says, for rows where
  // the icon alone matters.
  std::vector<std::pair<TBoxIcon, std::string>> boxes;
  // Whether the log's bytes differ after the run. It is kept apart from the icon, because a run
  // can end in an error box with the log already written, as in the row where the backup cannot
  // take its name.
  bool written;
  // What stands beside the log before the run, what comes there between
  // the backup's commit and the log's, and what the last box says of them
  // in its text or detail ("%D" the log's folder).
  std::function<void(const std::filesystem::path&)> before = {};
  std::function<void(const std::filesystem::path&)> between = {};
  std::string lastSays = {};
};

// The step a row runs between the commits.
std::function<void()>& BetweenCommits() {
  static std::function<void()> step;
  return step;
}

void PrintTo(const TRunCase& c, std::ostream* os) { *os << c.name; }

class RunBoxesTest : public PresenterTest, public ::testing::WithParamInterface<TRunCase> {};

TEST_P(RunBoxesTest, ShowsItsBoxesInOrder) {
  const TRunCase& c = GetParam();
  const std::string log = Log(c.log);
  // Runs once the log exists, since one row makes a hard link to it, and before the presenter
  // starts, so that the files are found as if an earlier run had left them.
  if (c.before) c.before(dir.Path());
  TNorvanePresenter& p = Start({"norvane", log});
  p.FlagChanged("chOnlyNew", c.onlyNew);
  view.boxAnswers.assign(c.answers.begin(), c.answers.end());
  if (c.between) {
    BetweenCommits() = [&] { c.between(dir.Path()); };
    norvane::testhooks::betweenCommits = [] { BetweenCommits()(); };
  }
  p.Click("btApply");
  // The hook is global and the step refers to locals of this test. Both are cleared right after
  // the run and ahead of the first ASSERT, which returns from the function when it fails and would
  // leave them set for the next test.
  norvane::testhooks::betweenCommits = nullptr;
  BetweenCommits() = nullptr;
  ASSERT_EQ(view.boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    SCOPED_TRACE(i);
    const TBox& box = view.boxes[i].box;
    EXPECT_EQ(box.icon, c.boxes[i].first);
    EXPECT_EQ(box.text.substr(0, c.boxes[i].second.size()), c.boxes[i].second) << box.text;
    // Error boxes carry the bare name, the others the window's caption.
    EXPECT_EQ(box.caption, box.icon == TBoxIcon::Error ? "Norvane" : p.Caption());
    EXPECT_FALSE(view.boxes[i].busyWhileShown);
    // In these rows the one box with a warning icon is the misread question, so its default and
    // Escape answers can be checked without a column of their own.
    if (box.icon == TBoxIcon::Warning) {
      EXPECT_EQ(box.buttons.at(box.defaultButton), "Читать по правилам ADIF");
      EXPECT_EQ(box.buttons.at(box.escapeButton), "Отмена");
    }
  }
  EXPECT_EQ(testutil::ReadFile(log) != c.log, c.written);
  EXPECT_FALSE(view.Busy());
  if (!c.lastSays.empty() && !view.boxes.empty()) {
    std::string says = c.lastSays;
    for (auto at = says.find("%D"); at != std::string::npos; at = says.find("%D")) says.replace(at, 2, dir.Path());
    const TBox& last = view.boxes.back().box;
    // Text and detail are joined for the search, so a row need not say in which of the two the
    // sentence stands.
    EXPECT_NE((last.text + "\n" + last.detail).find(says), std::string::npos) << last.text << "\n" << last.detail;
  }
}

// Already has a TX_PWR, so with the only-new flag on there is nothing to stamp. Its row expects a
// count of 0 and a file left unchanged to the byte.
const std::string kStamped = "h\r\n<EOH>\r\n<CALL:4>AB1C <MODE:2>CW <TX_PWR:1>5 <EOR>\r\n";
// The second record starts on the line where the first ends, which is what the line rule misreads
// and what brings up the question.
const std::string kOnOneLine = "h\n<EOH>\n<CALL:4>AB1C <MODE:2>CW <EOR><CALL:4>DE2F <MODE:2>CW <EOR>\n";

INSTANTIATE_TEST_SUITE_P(
    Presenter, RunBoxesTest,
    ::testing::Values(
        TRunCase{"Stamped", kLog, false, {}, {{TBoxIcon::Information, "Всего обработано 2 записей."}}, true},
        TRunCase{"NoHeader", "<CALL:4>AB1C <MODE:2>CW\n", false, {},
                 {{TBoxIcon::Information, "Файл не изменён"}}, false},
        TRunCase{"LeftAsItWas", kStamped.c_str(), true, {}, {{TBoxIcon::Information, "Всего обработано 0 записей."}},
                 false},
        TRunCase{"MisreadEscaped", kOnOneLine.c_str(), false, {}, {{TBoxIcon::Warning, ""}}, false},
        TRunCase{"MisreadWrittenAsIs", kOnOneLine.c_str(), false, {1},
                 {{TBoxIcon::Warning, ""}, {TBoxIcon::Information, "Всего обработано"}}, true},
        TRunCase{"MisreadReadByAdif", kOnOneLine.c_str(), false, {0},
                 {{TBoxIcon::Warning, ""}, {TBoxIcon::Information, "Всего обработано 2 записей."}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// What the run tells of the files beside the log: what it finished of a
// run cut short, and where its backup waits when it cannot take its name.
INSTANTIATE_TEST_SUITE_P(
    PresenterBesideTheLog, RunBoxesTest,
    ::testing::Values(
        TRunCase{"NewFileOfARunCutShortRemoved", kLog, false, {},
                 {{TBoxIcon::Information, "Всего обработано 2 записей."}}, true,
                 [](const std::filesystem::path& d) { WriteFile(d / ".norvane-new-AbCd1234", "new content"); }, {},
                 "Прерванный ранее запуск оставил новый файл %D/.norvane-new-AbCd1234, не поставленный на место; "
                 "он удалён."},
        TRunCase{"SecondNameOfTheLogRemoved", kLog, false, {},
                 {{TBoxIcon::Information, "Всего обработано 2 записей."}}, true,
                 [](const std::filesystem::path& d) {
                   // A second name for the same file and not a copy of it. The run may remove this
                   // name without loss, because the content is still there under log.adi.
                   std::filesystem::create_hard_link(d / "log.adi", d / "log.bak.norvane-backup-AbCd1234");
                 },
                 {},
                 "Прерванный ранее запуск оставил второе имя журнала %D/log.bak.norvane-backup-AbCd1234; оно "
                 "удалено, журнал не изменён."},
        TRunCase{"BackupThatCannotTakeItsNameWaits", kLog, false, {}, {{TBoxIcon::Error, ""}}, true, {},
                 [](const std::filesystem::path& d) { std::filesystem::create_directories(d / "log.bak/inside"); },
                 "Журнал записан. Резервная копия ждёт под именем %D/log.bak.norvane-backup-"}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

TEST_F(PresenterTest, ARunShowsItsBoxesInOrderWithTheNormalCursor) {
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  p.FlagChanged("chOpenAfter", true);
  p.Click("btApply");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Information);
  EXPECT_EQ(view.boxes[0].box.caption, p.Caption());
  EXPECT_FALSE(view.boxes[0].busyWhileShown);
  // Two spans of work, each switched off again. The box falls outside both of them, as its own
  // record shows. A span left open would end the list in true.
  EXPECT_EQ(view.busy, (std::vector<bool>{true, false, true, false}));
  EXPECT_NE(testutil::ReadFile(log).find("<TX_PWR:"), std::string::npos);
  ASSERT_EQ(view.opened.size(), 1u);
  EXPECT_EQ(view.opened[0].second, TOpener::ForItsType);
}

TEST_F(PresenterTest, AFailedRunIsAnErrorBoxWithItsReasonAndTheWindowGoesOn) {
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  std::filesystem::create_directory(dir / "log.bak");  // the backup's name is taken by a folder
  // A file inside keeps the folder from being cleared by a plain remove, so the name stays blocked
  // for the whole run.
  WriteFile(dir / "log.bak/x", "x");
  p.Click("btApply");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Error);
  EXPECT_EQ(view.boxes[0].box.caption, "Norvane");
  EXPECT_FALSE(view.boxes[0].box.text.empty());
  EXPECT_FALSE(view.Busy());
  // The presenter has a busy state of its own beside the view's cursor. If it stayed set after a
  // failure, the window could not go on.
  EXPECT_FALSE(p.Busy());
}

// A fallback is tried just when the opener before it reported failure. The box comes after the
// run's own count message, so it is the second, and it ends in the path so that the user can open
// the log by hand.
TEST_F(PresenterTest, OpenAfterwardsTriesTheAdifProgramThenTheTextOneThenSaysSo) {
  const std::string log = Log();
  const struct {
    bool adif, text;
    std::vector<TOpener> tried;
    bool box;
  } cases[] = {
      {true, true, {TOpener::ForItsType}, false},
      {false, true, {TOpener::ForItsType, TOpener::ForText}, false},
      {false, false, {TOpener::ForItsType, TOpener::ForText}, true},
  };
  for (const auto& c : cases) {
    view = TFakeView();
    // Set after the view was replaced, since the new view starts with both openers succeeding.
    view.canOpen = {{TOpener::ForItsType, c.adif}, {TOpener::ForText, c.text}};
    TNorvanePresenter& p = Start({"norvane", log});
    p.FlagChanged("chOpenAfter", true);
    p.Click("btApply");
    std::vector<TOpener> tried;
    for (const auto& [path, opener] : view.opened) {
      EXPECT_TRUE(std::filesystem::path(path).is_absolute());
      tried.push_back(opener);
    }
    EXPECT_EQ(tried, c.tried);
    ASSERT_EQ(view.boxes.size(), c.box ? 2u : 1u);
    if (c.box) {
      EXPECT_EQ(view.boxes[1].box.text, std::string(norvane::Tr(norvane::kNotOpenedText)) + "\n\n" + view.opened[0].first);
    }
  }
}

// The undo of the last run: offered once a run with the backup noted it,
// the log and its backup exchanged, a second undo bringing the run back,
// refused with its reason (nothing changed) where it may not.
struct TUndoCase {
  const char* name;
  bool run;           // a run with the backup first
  // Makes the log differ from what the run left. An undo must then refuse, as an exchange would
  // put the user's later changes aside under the backup's name.
  bool changedSince;  // the log written over after it
  int undos;
  bool offered;              // the menu item enabled before the first undo
  TBoxIcon icon;             // the last undo's box
  const char* text;          // the start of its text
  // After an even number of exchanges the log is as the run left it, after an odd number it is the
  // original. The row without a run has the original throughout.
  bool logIsTheOriginal;     // afterwards, the log's name holds the log as it was before the run
};

void PrintTo(const TUndoCase& c, std::ostream* os) { *os << c.name; }

class UndoTest : public PresenterTest, public ::testing::WithParamInterface<TUndoCase> {};

// Menu items are chosen by direct calls, even where they are disabled. The row without a backup
// therefore proves that the undo itself refuses and does not rely on the item being greyed out.
TEST_P(UndoTest, ExchangesTheLogAndItsBackupOrSaysWhyNot) {
  const TUndoCase& c = GetParam();
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  EXPECT_FALSE(view.enabled["NUndo"]);
  if (c.run) p.Click("btApply");
  if (c.changedSince) WriteFile(log, std::string(kLog) + "<CALL:4>GH3I <MODE:2>CW <EOR>\n");
  // Read after the optional change, so a refused undo is compared with the log as it stood at that
  // moment and not with the run's result.
  const std::string before = testutil::ReadFile(log);
  // Tells the presenter that the file may have changed, upon which it settles anew whether undo is
  // offered. A log changed since the run is still offered; the refusal with its reason comes when
  // the item is chosen.
  p.LogChanged(log);
  EXPECT_EQ(view.enabled["NUndo"], c.offered);
  // Takes away the run's own box, so that the number of boxes equals the number of undos.
  view.boxes.clear();
  for (int i = 0; i < c.undos; ++i) p.MenuChosen("NUndo");
  ASSERT_EQ(view.boxes.size(), static_cast<std::size_t>(c.undos));
  const TBox& box = view.boxes.back().box;
  EXPECT_EQ(box.icon, c.icon);
  EXPECT_EQ(box.caption, p.Caption());
  EXPECT_EQ(box.text.substr(0, std::string(c.text).size()), c.text) << box.text;
  if (c.icon == TBoxIcon::Error) {
    EXPECT_EQ(testutil::ReadFile(log), before);  // refused: nothing changed
  }
  EXPECT_EQ(testutil::ReadFile(log) == kLog, c.logIsTheOriginal);
  EXPECT_EQ(view.enabled["NUndo"], c.run);  // the exchanged pair is noted again
}

INSTANTIATE_TEST_SUITE_P(
    Presenter, UndoTest,
    ::testing::Values(
        TUndoCase{"NoBackup", false, false, 1, false, TBoxIcon::Error,
                  "Последняя установка не отменена: нет резервной копии", true},
        TUndoCase{"LogChangedSince", true, true, 1, true, TBoxIcon::Error,
                  "Последняя установка не отменена: файл", false},
        TUndoCase{"Undone", true, false, 1, true, TBoxIcon::Information, "Журнал", true},
        TUndoCase{"TwiceIsTheRunAgain", true, false, 2, true, TBoxIcon::Information, "Журнал", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An undo cut short once it had exchanged the log and its backup, before
// it noted them: the next undo notes the exchange, exchanges nothing, and
// says so; the one after brings the run back.
TEST_F(PresenterTest, UndoFinishesAnUndoCutShortBeforeItsNote) {
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  p.Click("btApply");
  const std::string stamped = testutil::ReadFile(log);
  const std::string bak = dir / "log.bak", aside = dir / "aside";
  // The three renames do by hand what an undo does to the two files, without the note. The log
  // moves aside first because its name must be free: a rename onto an existing file replaces it on
  // POSIX systems and fails on Windows.
  ASSERT_EQ(std::rename(log.c_str(), aside.c_str()), 0);
  ASSERT_EQ(std::rename(bak.c_str(), log.c_str()), 0);
  ASSERT_EQ(std::rename(aside.c_str(), bak.c_str()), 0);
  view.boxes.clear();
  p.MenuChosen("NUndo");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Information);
  EXPECT_NE(view.boxes[0].box.text.find(norvane::Tr(
                "Прерванная ранее отмена уже обменяла журнал и резервную копию, но не успела отметить обмен; "
                "теперь он отмечен.")),
            std::string::npos)
      << view.boxes[0].box.text;
  // The log still holds the original. A second exchange here would have brought the stamped log
  // back, turning the undo the user asked for into its opposite.
  EXPECT_EQ(testutil::ReadFile(log), kLog);
  p.MenuChosen("NUndo");
  EXPECT_EQ(testutil::ReadFile(log), stamped);
}

TEST_F(PresenterTest, UndoSpeaksTheWindowsLanguage) {
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  p.MenuChosen("NLanguageEnglish");
  // No run was made, so there is no log.bak and the undo is refused. That is the quickest way to a
  // message from the undo whose whole text is known.
  p.MenuChosen("NUndo");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.text, "The last run was not undone: there is no backup " + std::string(dir / "log.bak") + ".");
}

// The conditions dialog: a refused text shows why and the dialog again as
// the user left it, on the refused field; accepted ones tick the ADIF
// rules, show their line, reach the run and are kept for the next start.
TEST_F(PresenterTest, ConditionsAreRefusedWithTheFieldOrTakenIntoTheRun) {
  // One record on the day asked for and one well before it, so that a range of a single day splits
  // them: one to be written, one outside.
  const std::string log = Log(
      "h\n<EOH>\n"
      "<CALL:4>AB1C <QSO_DATE:8>20260620 <MODE:2>CW <EOR>\n"
      "<CALL:4>DE2F <QSO_DATE:8>20260101 <MODE:2>CW <EOR>\n");
  TNorvanePresenter& p = Start({"norvane", log});
  EXPECT_EQ(view.texts["laConditions"], "");
  const norvane::TConditions bad{.From = "2026-06-20", .Bands = "20m,11m"};
  // The first answer is refused because of the band 11m, which opens the dialog again; the second
  // cancels that. Without a cancel to end it, a bad answer leads to the next dialog.
  view.conditionAnswers = {bad, std::nullopt};
  p.MenuChosen("NConditions");
  ASSERT_EQ(view.conditionDialogs.size(), 2u);
  EXPECT_EQ(view.conditionDialogs[0].second, "");
  // The whole input comes back, the valid date included, so the user mends one field and types
  // nothing twice.
  EXPECT_EQ(view.conditionDialogs[1], std::pair(bad, std::string("edBands")));
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Error);
  EXPECT_NE(view.boxes[0].box.text.find("Диапазоны: «11m»"), std::string::npos) << view.boxes[0].box.text;
  EXPECT_EQ(p.Conditions(), norvane::TConditions{});  // cancelled: nothing changes
  EXPECT_FALSE(p.Values().AdifRecords);

  const norvane::TConditions dates{.From = "2026-06-20", .To = "2026-06-20"};
  view.conditionAnswers = {dates};
  p.MenuChosen("NConditions");
  EXPECT_EQ(p.Conditions(), dates);
  EXPECT_EQ(view.texts["laConditions"], "Условия: даты");
  // Ticked by accepting the conditions, without a click on the box. The refused and cancelled
  // attempt above left it off.
  EXPECT_TRUE(p.Values().AdifRecords);
  EXPECT_TRUE(view.checked["chAdifRecords"]);

  // The preview first: Escape writes nothing, Write writes what it counted.
  const std::string before = testutil::ReadFile(log);
  view.boxes.clear();
  p.Click("btApply");
  ASSERT_EQ(view.boxes.size(), 1u);
  // A copy, not a reference, because the next Click adds to the list and this preview is compared
  // afterwards with the second one. The two must be equal, since an escaped preview changes
  // neither the log nor the settings.
  const TBox preview = view.boxes[0].box;
  EXPECT_EQ(testutil::ReadFile(log), before);
  EXPECT_EQ(preview.buttons, (std::vector<std::string>{"Записать", "Отмена"}));
  EXPECT_EQ(preview.defaultButton, 0);
  EXPECT_EQ(preview.escapeButton, 1);
  EXPECT_NE(preview.text.find("CW: 1 → "), std::string::npos) << preview.text;
  EXPECT_NE(preview.text.find("вне условий: 1"), std::string::npos) << preview.text;
  view.boxAnswers = {0};
  p.Click("btApply");
  ASSERT_EQ(view.boxes.size(), 3u);  // the preview again, then the count
  EXPECT_EQ(view.boxes[1].box, preview);
  EXPECT_TRUE(view.boxes[2].box.text.starts_with("Всего обработано 1 записей.")) << view.boxes[2].box.text;
  const std::string after = testutil::ReadFile(log);
  EXPECT_NE(after.find("<CALL:4>AB1C <QSO_DATE:8>20260620 <MODE:2>CW <TX_PWR:"), std::string::npos) << after;
  // Compared with its closing tag and line break, so that a record outside the conditions is shown
  // to be left exactly as it was.
  EXPECT_NE(after.find("<CALL:4>DE2F <QSO_DATE:8>20260101 <MODE:2>CW <EOR>\n"), std::string::npos) << after;

  p.FormDestroy();
  EXPECT_NE(testutil::ReadFile(dir / "norvane.ini").find("DateFrom=2026-06-20"), std::string::npos);
  // Kept rules tick the ADIF rules at the next start, whatever the box was.
  WriteFile(dir / "norvane.ini", "[Default]\nchAdifRecords=0\nDateFrom=2026-06-20\nDateTo=2026-06-20\n");
  view = TFakeView();
  // This start destroys the presenter that p refers to, hence the new name; p must not be used
  // from here on.
  TNorvanePresenter& again = Start({"norvane", log});
  EXPECT_EQ(again.Conditions(), dates);
  EXPECT_EQ(view.texts["laConditions"], "Условия: даты");
  EXPECT_TRUE(view.checked["chAdifRecords"]);
}

// The preview names the first records of each group (number, CALL,
// QSO_DATE, why one is outside), "…" where a group holds more, in the
// window's language; Write then writes what it counted, and the count
// message tells the same counts.
struct TPreviewCase {
  const char* name;
  norvane::TConditions conditions;
  bool english;
  // The records alone; the test puts the header in front. They are also counted for TX_PWR tags,
  // so that those already there are not taken for new ones.
  const char* records;  // after the header
  const char* preview;
  int stamped;  // the count message's number
};

void PrintTo(const TPreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewTest : public PresenterTest, public ::testing::WithParamInterface<TPreviewCase> {};

// Compares three accounts of the same run: the preview, the count message and the tags really
// added to the file. They would drift apart if the preview counted by other rules than the
// writing.
TEST_P(PreviewTest, NamesTheFirstRecordsOfEachGroupAndWritesWhatItCounted) {
  const TPreviewCase& c = GetParam();
  const std::string log = Log(std::string("h\n<EOH>\n") + c.records);
  TNorvanePresenter& p = Start({"norvane", log});
  if (c.english) p.MenuChosen("NLanguageEnglish");
  view.conditionAnswers = {c.conditions};
  p.MenuChosen("NConditions");
  view.boxes.clear();
  view.boxAnswers = {0};
  p.Click("btApply");
  ASSERT_EQ(view.boxes.size(), 2u) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(view.boxes[0].box.text, c.preview);
  EXPECT_TRUE(view.boxes[1].box.text.starts_with(
      (c.english ? "Records processed in total: " : "Всего обработано ") + std::to_string(c.stamped)))
      << view.boxes[1].box.text;
  // The count message ends in the preview's counts, the names left out.
  std::string written = c.english ? "Written, by group:" : "Записано по группам:";
  std::istringstream lines(c.preview);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    if (!line.starts_with("    ")) written += "\n" + line;
  }
  EXPECT_TRUE(view.boxes[1].box.text.ends_with("\n\n" + written)) << view.boxes[1].box.text;
  const auto values = [](const std::string& text) {
    int n = 0;
    for (std::size_t at = text.find("<TX_PWR:"); at != std::string::npos; at = text.find("<TX_PWR:", at + 1)) ++n;
    return n;
  };
  const std::string after = testutil::ReadFile(log);
  // The difference and not the total. In the repair-only row both records have a TX_PWR before and
  // after, so 2 - 2 gives 0, although one of the values was repaired.
  EXPECT_EQ(values(after) - values(c.records), c.stamped) << after;
}

// In the first row the start date is inclusive: 20260620 passes. Record 2 fails by date, 3 by
// band, and 4 has no band to judge by. In the second, four records count as phone but three are
// named before the ellipsis. In the third the power groups are absent, and both records count as
// kept even though the first is repaired as well.
INSTANTIATE_TEST_SUITE_P(
    Presenter, PreviewTest,
    ::testing::Values(
        TPreviewCase{"OutsideNamedWithWhy", {.From = "2026-06-20", .Bands = "20m"}, false,
                     "<CALL:4>AB1C <QSO_DATE:8>20260620 <BAND:3>20m <MODE:2>CW <EOR>\n"
                     "<CALL:4>DE2F <QSO_DATE:8>20260101 <BAND:3>20m <MODE:3>SSB <EOR>\n"
                     "<CALL:4>GH3I <QSO_DATE:8>20260701 <BAND:3>40m <MODE:3>FT8 <EOR>\n"
                     "<QSO_DATE:8>20260702 <MODE:3>FT8 <EOR>\n",
                     "Будет записано:\n"
                     "CW: 1 → 5 Вт\n"
                     "    №1 AB1C 20260620\n"
                     "телефон: 0 → 10 Вт\n"
                     "другие: 0 → 5 Вт\n"
                     "оставлены как есть: 0\n"
                     "вне условий: 3\n"
                     "    №2 DE2F 20260101 (раньше «Дата с»)\n"
                     "    №3 GH3I 20260701 (другой диапазон)\n"
                     "    №4 (нет CALL) 20260702 (нет ни BAND, ни FREQ)\n"
                     "исправлены: 0\n"
                     "нечитаемые TX_PWR: 0",
                     1},
        TPreviewCase{"AGroupLongerThanItsNamesEndsInAnEllipsis", {.PhoneModes = true}, true,
                     "<CALL:3>K1A <MODE:2>FM <EOR>\n<CALL:3>K1B <MODE:2>AM <EOR>\n"
                     "<CALL:3>K1C <MODE:3>SSB <EOR>\n<CALL:3>K1D <MODE:4>C4FM <EOR>\n",
                     "To be written:\n"
                     "CW: 0 → 5 W\n"
                     "phone: 4 → 10 W\n"
                     "    #1 K1A (no QSO_DATE)\n"
                     "    #2 K1B (no QSO_DATE)\n"
                     "    #3 K1C (no QSO_DATE)\n"
                     "    …\n"
                     "other: 0 → 5 W\n"
                     "kept: 0\n"
                     "outside the conditions: 0\n"
                     "repaired: 0\n"
                     "unreadable TX_PWR: 0",
                     4},
        TPreviewCase{"RepairOnlyNamesTheRepairedAndTheUnreadable", {.RepairOnly = true}, false,
                     "<CALL:3>K1A <QSO_DATE:8>20260620 <TX_PWR:4>100W <EOR>\n"
                     "<CALL:3>K1B <QSO_DATE:8>20260620 <TX_PWR:1>K <EOR>\n",
                     "Будет записано:\n"
                     "оставлены как есть: 2\n"
                     "    №1 K1A 20260620\n"
                     "    №2 K1B 20260620\n"
                     "вне условий: 0\n"
                     "исправлены: 1\n"
                     "    №1 K1A 20260620\n"
                     "нечитаемые TX_PWR: 1\n"
                     "    №2 K1B 20260620",
                     0}),
    [](const auto& info) { return std::string(info.param.name); });

// The start accepts the file without a box; the bad band is refused when the run is asked for, and
// no preview is shown ahead of the error.
TEST_F(PresenterTest, ABadConditionInTheSettingsRefusesTheRunAndWritesNothing) {
  WriteFile(dir / "norvane.ini", "[Default]\nBands=11m\n");
  const std::string log = Log();
  TNorvanePresenter& p = Start({"norvane", log});
  p.Click("btApply");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Error);
  EXPECT_EQ(testutil::ReadFile(log), kLog);
}

TEST_F(PresenterTest, AboutAndExitGoThroughTheView) {
  TNorvanePresenter& p = Start();
  p.MenuChosen("NAbout");
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].box.text, "about");
  p.Click("btExit");
  p.MenuChosen("NExit");
  // The view's Close merely counts, so the presenter lives on and both ways out can be tried in
  // one test.
  EXPECT_EQ(view.closed, 2);
}

// --- The settings, kept once ---

TEST_F(PresenterTest, SettingsThatCannotBeWrittenSayWhyInTheWindowsLanguage) {
  const struct {
    TLanguage language;
    std::string detail;
  } cases[] = {
      {TLanguage::Russian, "Причина: это папка."},
      {TLanguage::English, "Reason: it is a folder."},
  };
  // A folder can be made under that name on every system, and it makes the write fail without
  // depending on access rights.
  std::filesystem::create_directory(dir / "norvane.ini");  // the settings' name is taken by a folder
  for (const auto& c : cases) {
    view = TFakeView();
    TNorvanePresenter& p = Start();
    p.MenuChosen(c.language == TLanguage::English ? "NLanguageEnglish" : "NLanguageRussian");
    // Drops whatever the start and the menu showed, so that the one box expected is the one from
    // closing.
    view.boxes.clear();
    p.FormDestroy();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].box.icon, TBoxIcon::Error);
    // The main text is the same English sentence in both languages; the translated part is the
    // detail. The slash binds tighter than the plus, so the path is joined before the sentence is
    // put together.
    EXPECT_EQ(view.boxes[0].box.text, "Unable to write to " + dir / "norvane.ini" + ".");
    EXPECT_EQ(view.boxes[0].box.detail, c.detail);
  }
}

// The three parts share one settings file, each building on what the folder holds. A write happens
// at FormDestroy, and a value is compared by its meaning, not by its spelling in the file.
TEST_F(PresenterTest, SettingsAreWrittenOnceOnlyWhenAValueChangedKeepingTheFilesBytes) {
  const std::string ini = dir / "norvane.ini";
  {
    // A first start writes what the window showed, when it closes, once.
    TNorvanePresenter& p = Start();
    EXPECT_FALSE(testutil::Exists(ini));
    p.FormDestroy();
    // The second call must leave the file as the first wrote it. The expected text has CR LF
    // breaks and no line for the language, as none was chosen.
    p.FormDestroy();
    EXPECT_EQ(testutil::ReadFile(ini),
              "[Default]\r\nchOnlyNew=0\r\nchBackup=1\r\nchOpenAfter=0\r\nchAdifRecords=0\r\n"
              "CW=5\r\nSSB=10\r\nDIGI=5\r\n");
  }
  // A file of the user's, with LF breaks, its own spellings and a comment.
  const std::string before =
      "; mine\n[Default]\nchOnlyNew=0\nchBackup = 1\nchOpenAfter=0\nchAdifRecords=0\n"
      "CW = 05\nSSB=10\nDIGI=5\n\n[Other]\nx=1\n";
  WriteFile(ini, before);
  {
    TNorvanePresenter& p = Start();
    // "05" in the file is read as 5 and shown that way. The difference in spelling is no change of
    // value, so it must not cause a write when the window closes.
    EXPECT_EQ(p.Values().CW, "5");
    p.FormDestroy();
    EXPECT_EQ(testutil::ReadFile(ini), before);  // nothing changed: byte for byte
    EXPECT_TRUE(view.boxes.empty());
  }
  {
    TNorvanePresenter& p = Start();
    p.FlagChanged("chOnlyNew", true);
    // Typed with a comma, kept with a point: the file below gets 0.25, whatever separator was used
    // in the field.
    p.PowerChanged("rseOTHER", "0,25");
    p.FormDestroy();
    // Just the two changed lines are rewritten. The comment, the blanks round "=", the 05, the LF
    // breaks and the other section all stay as the user had them.
    EXPECT_EQ(testutil::ReadFile(ini),
              "; mine\n[Default]\nchOnlyNew=1\nchBackup = 1\nchOpenAfter=0\nchAdifRecords=0\n"
              "CW = 05\nSSB=10\nDIGI=0.25\n\n[Other]\nx=1\n");
  }
}

}  // namespace
