// The power field: what typing, pasting and cutting do to it, stepping by
// key and by its step button, and that its text is never reformatted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

#include "powerfield.h"

using norvane::TPowerEdit;
using norvane::TStepButton;

namespace {

// A field in a small window of its own, with a neighbour to take the focus.
class PowerFieldTest : public ::testing::Test {
 protected:
  // The window must be declared before its two children, since their initializers take its
  // address. As their parent it also deletes them, so the fixture has no clean-up of its own. The
  // field is made first and so comes first in the tab order.
  QWidget host;
  TPowerEdit* field = new TPowerEdit(&host);
  QLineEdit* neighbour = new QLineEdit(&host);

  void SetUp() override {
    field->setGeometry(10, 10, 121, 21);
    neighbour->setGeometry(10, 40, 121, 21);
    host.resize(200, 80);
    host.show();
    QApplication::setActiveWindow(&host);
    // hasFocus() is true only in an active window. A failed assertion here keeps the test body
    // from running at all.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    field->setFocus();
  }

  // Sends a press and a release with an unknown key code, so the field can judge the input by its
  // text alone.
  void Type(const QString& text) {
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
  }
};

}  // namespace

TEST_F(PowerFieldTest, TypingTakesDigitsAndSignsOnlyAndBeepsOtherwise) {
  // Each pair holds the typed text in UTF-8 and whether the field takes it. Taken text lands after
  // the "12" set beforehand, so "7" gives "127", while "a" leaves "12" and signals once.
  const std::pair<const char*, bool> cases[] = {
      {"0", true}, {"7", true},  {"9", true},  {"+", true},  {"-", true},
      {"a", false}, {" ", false}, {".", false}, {",", false}, {"e", false},
      {"=", false}, {"б", false}, {"٣", false},  // an Arabic-Indic digit
  };
  for (const auto& [typed, taken] : cases) {
    SCOPED_TRACE(typed);
    field->setText("12");
    field->setCursorPosition(2);
    // A new spy for each case starts its count at zero, so refusals from earlier cases don't add
    // up.
    QSignalSpy refused(field, &TPowerEdit::CharRefused);
    Type(QString::fromUtf8(typed));
    EXPECT_EQ(field->text(), taken ? "12" + QString::fromUtf8(typed) : QString("12"));
    EXPECT_EQ(refused.count(), taken ? 0 : 1);
  }
}

TEST_F(PowerFieldTest, EditingKeysAreNotRefused) {
  QSignalSpy refused(field, &TPowerEdit::CharRefused);
  field->setText("123");
  field->setCursorPosition(3);
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "12");
  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), "2");
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->selectedText(), "2");
  // Undo takes back the Delete alone: "2" becomes "12" again, not "123", because the Backspace
  // before it is a separate step.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(refused.count(), 0);
}

TEST_F(PowerFieldTest, PasteAndCutAreNotFiltered) {
  QSignalSpy refused(field, &TPowerEdit::CharRefused);
  QGuiApplication::clipboard()->setText("abc 1.5");
  field->selectAll();
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "abc 1.5");
  // As the context menu pastes.
  field->setText("7");
  field->setCursorPosition(1);
  field->paste();
  EXPECT_EQ(field->text(), "7abc 1.5");

  // Three characters from position 1 of "7abc 1.5" are "abc", so the cut leaves "7 1.5" with its
  // blank and point untouched.
  field->setSelection(1, 3);
  QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "7 1.5");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc");
  EXPECT_EQ(refused.count(), 0);
}

TEST_F(PowerFieldTest, PastedLineBreakEndsThePastedText) {
  field->setText("abcd");
  field->setCursorPosition(2);
  // Only "12" goes in, between "ab" and "cd", and the cursor moves from 2 to 4, just behind it.
  // The "34" after the break is dropped.
  QGuiApplication::clipboard()->setText("12\r\n34\n");
  field->paste();
  EXPECT_EQ(field->text(), "ab12cd");
  EXPECT_EQ(field->cursorPosition(), 4);
}

struct TStepCase {
  const char* before;
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* after;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of TStepCase. The
// modifiers are not printed: the Shift and Alt cases of "100" read alike in a report.
void PrintTo(const TStepCase& c, std::ostream* os) {
  *os << '"' << c.before << "\" " << (c.key == Qt::Key_Up ? "Up" : "Down") << " -> \"" << c.after << '"';
}

class PowerFieldStepTest : public PowerFieldTest, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(PowerFieldStepTest, UpAndDownStepFromTheTextReadAsAWholeNumber) {
  const TStepCase& c = GetParam();
  field->setText(QString::fromUtf8(c.before));
  QTest::keyClick(field, Qt::Key(c.key), c.modifiers);
  EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
}

// A step reads the text as a number, adds or subtracts one and writes the result plainly, so "007"
// gives "8". Text that can't be read whole counts as 0: "12.5" and "7 " both go up to "1", though
// leading blanks are accepted. The reading is limited to 32 bits but the result is not: 2147483647
// steps to 2147483648, which itself reads as 0 and so steps to 1. Modifiers don't change the size
// of the step.
INSTANTIATE_TEST_SUITE_P(
    PowerField, PowerFieldStepTest,
    ::testing::Values(
        TStepCase{"5", Qt::Key_Up, Qt::NoModifier, "6"},
        TStepCase{"5", Qt::Key_Down, Qt::NoModifier, "4"},
        TStepCase{"0", Qt::Key_Down, Qt::NoModifier, "-1"},
        TStepCase{"", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"abc", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"-", Qt::Key_Down, Qt::NoModifier, "-1"},
        TStepCase{"+", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"+7", Qt::Key_Up, Qt::NoModifier, "8"},
        TStepCase{"  7", Qt::Key_Up, Qt::NoModifier, "8"},
        TStepCase{"007", Qt::Key_Up, Qt::NoModifier, "8"},
        TStepCase{"7 ", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"--7", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"12.5", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"1e3", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"100", Qt::Key_Up, Qt::ShiftModifier, "101"},
        TStepCase{"100", Qt::Key_Down, Qt::ControlModifier, "99"},
        TStepCase{"100", Qt::Key_Up, Qt::AltModifier, "101"},
        TStepCase{"2147483647", Qt::Key_Up, Qt::NoModifier, "2147483648"},
        TStepCase{"-2147483648", Qt::Key_Down, Qt::NoModifier, "-2147483649"},
        TStepCase{"2147483648", Qt::Key_Up, Qt::NoModifier, "1"}));

TEST_F(PowerFieldTest, TypedTextIsNeverReformatted) {
  for (const char* typed : {"007", "+5", "-0", "-"}) {
    SCOPED_TRACE(typed);
    field->setFocus();
    // With everything selected, the keys replace the text left by the previous case instead of
    // adding to it.
    field->selectAll();
    QTest::keyClicks(field, typed);
    // Losing the focus ends the editing, the moment at which a field might tidy up its text.
    neighbour->setFocus();
    EXPECT_EQ(field->text(), typed);
  }
}

TEST_F(PowerFieldTest, EnteringByKeyboardSelectsTheWholeText) {
  field->setText("123");
  neighbour->setFocus();
  // The neighbour is last in the tab order, so Tab wraps round to the field.
  QTest::keyClick(neighbour, Qt::Key_Tab);
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "123");

  neighbour->setFocus();
  // Entering by mouse places the cursor where the click falls and selects nothing, unlike entering
  // by Tab.
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "");
}

TEST_F(PowerFieldTest, StepButtonHalvesStepUpAndDown) {
  TStepButton* button = field->StepButton();
  const int side = button->height();
  ASSERT_EQ(button->width(), side);
  // The gap at the right edge equals half the height the button leaves free: a side of 17 in a
  // field 21 high would give 2 pixels.
  EXPECT_EQ(button->geometry().right(), field->rect().right() - (field->height() - side) / 2);
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

  // Upper-left half up, lower-right half down, split along the diagonal.
  const std::tuple<QPoint, TStepButton::THalf, const char*> cases[] = {
      {QPoint(2, 2), TStepButton::THalf::Up, "11"},
      {QPoint(side - 2, 0), TStepButton::THalf::Up, "11"},
      {QPoint(side - 3, side - 3), TStepButton::THalf::Down, "9"},
      {QPoint(1, side - 1), TStepButton::THalf::Down, "9"},
  };
  // The second and fourth points lie close to the dividing line, where x + y is side - 1: their
  // sums are side - 2, still up, and side, already down.
  for (const auto& [point, half, after] : cases) {
    SCOPED_TRACE(after);
    field->setText("10");
    // The focus is moved away before each press, or the check after it would pass without the
    // button doing anything.
    neighbour->setFocus();
    EXPECT_EQ(button->HalfAt(point), half);
    QTest::mousePress(button, Qt::LeftButton, {}, point);
    EXPECT_TRUE(field->hasFocus());  // the press first moves the focus into the field
    EXPECT_EQ(field->text(), after);
    QTest::mouseRelease(button, Qt::LeftButton, {}, point);
    // The step belongs to the press; letting go must not add a second one.
    EXPECT_EQ(field->text(), after);
  }
}

TEST_F(PowerFieldTest, HeldStepButtonRepeatsAfter400MsThenEvery100Ms) {
  TStepButton* button = field->StepButton();
  const QPoint up(2, 2);
  field->setText("10");
  QTest::mousePress(button, Qt::LeftButton, {}, up);
  EXPECT_EQ(field->text(), "11");
  ASSERT_TRUE(button->RepeatTimer().isActive());
  EXPECT_EQ(button->RepeatTimer().interval(), TStepButton::kFirstRepeatMs);
  EXPECT_EQ(TStepButton::kFirstRepeatMs, 400);

  // Calling the tick directly spares the test the wait. The first tick also shortens the interval
  // from the long first delay to the repeat rate.
  button->Repeat();  // the timer's first tick
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(button->RepeatTimer().interval(), TStepButton::kRepeatMs);
  EXPECT_EQ(TStepButton::kRepeatMs, 100);
  button->Repeat();
  EXPECT_EQ(field->text(), "13");

  // Off the half pressed, the ticks step no more; back on it, they do.
  QTest::mouseMove(button, QPoint(button->width() - 2, button->height() - 2));
  button->Repeat();
  EXPECT_EQ(field->text(), "13");
  QTest::mouseMove(button, up);
  // Stepping resumes from 13 without a new press, so leaving the half only suspends the repeat.
  button->Repeat();
  EXPECT_EQ(field->text(), "14");

  QTest::mouseRelease(button, Qt::LeftButton, {}, up);
  EXPECT_FALSE(button->RepeatTimer().isActive());
  EXPECT_EQ(field->text(), "14");
}

TEST(ReadWholeNumber, ReadsA32BitDecimalOrGivesZero) {
  // Zero stands both for a real "0" and for anything unreadable or outside 32 bits, so a caller
  // can't tell them apart. The smallest value is written as -2147483647 - 1 because 2147483648
  // doesn't fit an int.
  const std::pair<const char*, int> cases[] = {
      {"0", 0},          {"42", 42},        {"-42", -42},     {"+42", 42},
      {"  42", 42},      {"042", 42},       {"", 0},          {"-", 0},
      {"42 ", 0},        {"4 2", 0},        {"0x10", 0},      {"$10", 0},
      {"2147483647", 2147483647},           {"-2147483648", -2147483647 - 1},
      {"2147483648", 0}, {"-2147483649", 0}, {"99999999999999999999999", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(norvane::ReadWholeNumber(text), value) << text;
}
