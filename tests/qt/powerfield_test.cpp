// The power field as a view: Qt's keys, input method text, clipboard and
// step button presses in a window's field, each carried to the presenter
// and back (what the presenter decides is tested in tests/form), the mark
// of a field without a power value, and that its text is never reformatted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

#include "powerfield.h"
#include "windowtest.h"

using norvane::TPowerEdit;
using norvane::TStepButton;

namespace {

// The window's SSB field, with the CW field before it in the tab order to
// take the focus.
class PowerFieldTest : public WindowTest {
 protected:
  TPowerEdit* field = nullptr;
  TPowerEdit* neighbour = nullptr;

  void SetUp() override {
    Create();
    ShowActive();
    field = window->rsePHONE;
    neighbour = window->rseCW;
    field->setFocus();
  }
};

}  // namespace

enum class TTyped { Taken, Refused, Ignored };

struct TTypeCase {
  const char* label;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* text;  // UTF-8
  TTyped outcome;
};

TEST_F(PowerFieldTest, TypingTakesDigitsAndAPointOnlyAndBeepsOtherwise) {
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const TTypeCase cases[] = {
      {"0", Qt::Key_unknown, none, "0", TTyped::Taken},
      {"7", Qt::Key_unknown, none, "7", TTyped::Taken},
      {"9", Qt::Key_unknown, none, "9", TTyped::Taken},
      {".", Qt::Key_unknown, none, ".", TTyped::Taken},
      {"keypad 7", Qt::Key_7, Qt::KeypadModifier, "7", TTyped::Taken},
      {"keypad 0", Qt::Key_0, Qt::KeypadModifier, "0", TTyped::Taken},
      {"keypad .", Qt::Key_Period, Qt::KeypadModifier, ".", TTyped::Taken},
      {"+", Qt::Key_unknown, none, "+", TTyped::Refused},
      {"-", Qt::Key_unknown, none, "-", TTyped::Refused},
      {"Shift+=", Qt::Key_Plus, Qt::ShiftModifier, "+", TTyped::Refused},
      {"keypad +", Qt::Key_Plus, Qt::KeypadModifier, "+", TTyped::Refused},
      {"keypad -", Qt::Key_Minus, Qt::KeypadModifier, "-", TTyped::Refused},
      {"a", Qt::Key_unknown, none, "a", TTyped::Refused},
      {"blank", Qt::Key_unknown, none, " ", TTyped::Refused},
      {"e", Qt::Key_unknown, none, "e", TTyped::Refused},
      {"=", Qt::Key_unknown, none, "=", TTyped::Refused},
      {"Cyrillic be", Qt::Key_unknown, none, "б", TTyped::Refused},
      {"Arabic-Indic three", Qt::Key_unknown, none, "٣", TTyped::Refused},
      // Text that comes with Alt or Meta held, or with Ctrl and Alt (AltGr
      // on some keyboards), is typed text all the same.
      {"Alt+a", Qt::Key_A, Qt::AltModifier, "a", TTyped::Refused},
      {"Ctrl+Alt+a", Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a", TTyped::Refused},
      {"Meta+a", Qt::Key_A, Qt::MetaModifier, "a", TTyped::Refused},
      {"Alt+Shift+a", Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier, "A", TTyped::Refused},
      // Characters that are not printable but go into a line edit: format
      // characters (even with Ctrl+Shift), private-use ones, and those
      // beyond the 16-bit range.
      {"zero-width joiner", Qt::Key_unknown, none, "\u200D", TTyped::Refused},
      {"Ctrl+Shift+zero-width non-joiner", Qt::Key_unknown,
       Qt::ControlModifier | Qt::ShiftModifier, "\u200C", TTyped::Refused},
      {"private use", Qt::Key_unknown, none, "\uE000", TTyped::Refused},
      {"double-struck zero", Qt::Key_unknown, none, "\U0001D7D8", TTyped::Refused},
      // Text with exactly Ctrl or Ctrl+Shift held makes a short-cut: not
      // typed, so neither taken nor refused.
      {"Ctrl+b", Qt::Key_B, Qt::ControlModifier, "b", TTyped::Ignored},
      {"Ctrl+Shift+b", Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, "B", TTyped::Ignored},
      {"Ctrl+7", Qt::Key_7, Qt::ControlModifier, "7", TTyped::Ignored},
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const QString typed = QString::fromUtf8(c.text);
    field->setText("12");
    field->setCursorPosition(2);
    QSignalSpy refused(field, &TPowerEdit::CharRefused);
    QTest::sendKeyEvent(QTest::Click, field, c.key, typed, c.modifiers);
    EXPECT_EQ(field->text(), c.outcome == TTyped::Taken ? "12" + typed : QString("12"));
    EXPECT_EQ(refused.count(), c.outcome == TTyped::Refused ? 1 : 0);
  }
}

TEST_F(PowerFieldTest, TakesOnePointAndTheUsersSeparatorShownAsAPoint) {
  const TLocaleScope german("de_DE");
  QSignalSpy refused(field, &TPowerEdit::CharRefused);
  field->clear();
  QTest::keyClicks(field, "0,5");
  EXPECT_EQ(field->text(), "0.5");
  QTest::keyClicks(field, ",");
  QTest::keyClicks(field, ".");
  EXPECT_EQ(field->text(), "0.5");  // a second point is refused
  EXPECT_EQ(refused.count(), 2);
  // Typed over the selected point, a point is no second one.
  field->setSelection(1, 1);
  QTest::keyClicks(field, ",");
  EXPECT_EQ(field->text(), "0.5");
  EXPECT_EQ(refused.count(), 2);

  QInputMethodEvent comma;
  comma.setCommitString(",");
  field->setText("12");
  field->setCursorPosition(2);
  QCoreApplication::sendEvent(field, &comma);
  EXPECT_EQ(field->text(), "12.");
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
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2");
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

  field->setSelection(1, 3);
  QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "7 1.5");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc");
  EXPECT_EQ(refused.count(), 0);
}

TEST_F(PowerFieldTest, PastedLineBreakEndsThePastedText) {
  field->setText("abcd");
  field->setCursorPosition(2);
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

void PrintTo(const TStepCase& c, std::ostream* os) {
  *os << '"' << c.before << "\" " << (c.key == Qt::Key_Up ? "Up" : "Down") << " -> \"" << c.after << '"';
}

class PowerFieldStepTest : public PowerFieldTest, public ::testing::WithParamInterface<TStepCase> {};

TEST_P(PowerFieldStepTest, UpAndDownStepTheWholePartWithinZeroAndTheLargest) {
  const TStepCase& c = GetParam();
  field->setText(QString::fromUtf8(c.before));
  QTest::keyClick(field, Qt::Key(c.key), c.modifiers);
  EXPECT_EQ(field->text(), QString::fromUtf8(c.after));
}

INSTANTIATE_TEST_SUITE_P(
    PowerField, PowerFieldStepTest,
    // Where a step goes and stops is StepPower's (tests/form); here, that
    // the keys step whatever modifier is held.
    ::testing::Values(
        TStepCase{"5", Qt::Key_Up, Qt::NoModifier, "6"},
        TStepCase{"5", Qt::Key_Down, Qt::NoModifier, "4"},
        TStepCase{"0.5", Qt::Key_Up, Qt::NoModifier, "1.5"},
        TStepCase{"0.5", Qt::Key_Down, Qt::NoModifier, "0"},
        TStepCase{"abc", Qt::Key_Up, Qt::NoModifier, "1"},
        TStepCase{"100", Qt::Key_Up, Qt::ShiftModifier, "101"},
        TStepCase{"100", Qt::Key_Down, Qt::ControlModifier, "99"},
        TStepCase{"100", Qt::Key_Up, Qt::AltModifier, "101"},
        TStepCase{"2147483647", Qt::Key_Up, Qt::NoModifier, "2147483647"}));

TEST_F(PowerFieldTest, TypedTextIsNeverReformatted) {
  for (const char* typed : {"007", "5.", ".5", "100.0"}) {
    SCOPED_TRACE(typed);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    neighbour->setFocus();
    EXPECT_EQ(field->text(), typed);
  }
}

TEST_F(PowerFieldTest, EnteringByKeyboardSelectsTheWholeText) {
  field->setText("123");
  neighbour->setFocus();
  QTest::keyClick(neighbour, Qt::Key_Tab);
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "123");

  neighbour->setFocus();
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), "");
}

TEST_F(PowerFieldTest, StepButtonHalvesStepUpAndDown) {
  TStepButton* button = field->StepButton();
  const int side = button->height();
  ASSERT_EQ(button->width(), side);
  EXPECT_EQ(button->geometry().right(), field->rect().right() - (field->height() - side) / 2);
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

  // Upper-left half up, lower-right half down, split along the diagonal.
  const std::tuple<QPoint, int, const char*> cases[] = {
      {QPoint(2, 2), 1, "11"},
      {QPoint(side - 2, 0), 1, "11"},
      {QPoint(side - 3, side - 3), -1, "9"},
      {QPoint(1, side - 1), -1, "9"},
  };
  for (const auto& [point, half, after] : cases) {
    SCOPED_TRACE(after);
    field->setText("10");
    neighbour->setFocus();
    EXPECT_EQ(button->HalfAt(point), half);
    QTest::mousePress(button, Qt::LeftButton, {}, point);
    EXPECT_TRUE(field->hasFocus());  // the press first moves the focus into the field
    EXPECT_EQ(field->text(), after);
    QTest::mouseRelease(button, Qt::LeftButton, {}, point);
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
  EXPECT_EQ(button->RepeatTimer().interval(), norvane::kFirstStepRepeatMs);
  EXPECT_EQ(norvane::kFirstStepRepeatMs, 400);

  button->Repeat();  // the timer's first tick
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(button->RepeatTimer().interval(), norvane::kStepRepeatMs);
  EXPECT_EQ(norvane::kStepRepeatMs, 100);
  button->Repeat();
  EXPECT_EQ(field->text(), "13");

  // Off the half pressed, the ticks step no more; back on it, they do.
  QTest::mouseMove(button, QPoint(button->width() - 2, button->height() - 2));
  button->Repeat();
  EXPECT_EQ(field->text(), "13");
  QTest::mouseMove(button, up);
  button->Repeat();
  EXPECT_EQ(field->text(), "14");

  QTest::mouseRelease(button, Qt::LeftButton, {}, up);
  EXPECT_FALSE(button->RepeatTimer().isActive());
  EXPECT_EQ(field->text(), "14");
}

TEST_F(PowerFieldTest, HeldStepButtonKeepsSteppingUntilLetGo) {
  TStepButton* button = field->StepButton();
  const QPoint up(2, 2);
  field->setText("10");
  QTest::mousePress(button, Qt::LeftButton, {}, up);
  EXPECT_EQ(field->text(), "11");
  // Held, with no help from the test: the repeat timer steps on by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return field->text().toInt() >= 14; }, 5000))
      << "stepped only to " << field->text().toStdString();

  QTest::mouseRelease(button, Qt::LeftButton, {}, up);
  EXPECT_FALSE(button->RepeatTimer().isActive());
  const QString released = field->text();
  QCoreApplication::processEvents();
  EXPECT_EQ(field->text(), released);
}

TEST_F(PowerFieldTest, AFaultIsFramedAndToldInTheHint) {
  const QString hint = QStringLiteral("Мощность SSB: введите число ватт, например 10 или 0.5");
  neighbour->setFocus();  // no caret in the pictures
  field->setText("5");
  const QImage plain = field->grab().toImage();
  field->setText("5 W");  // marked by the presenter
  EXPECT_TRUE(field->Faulty());
  EXPECT_EQ(field->toolTip(), hint);
  EXPECT_EQ(field->accessibleDescription(), hint);
  const QImage marked = field->grab().toImage();
  EXPECT_NE(marked, plain);
  EXPECT_EQ(marked.pixelColor(1, field->height() / 2), QColor(0xD0, 0x10, 0x10));
  field->setText("5");
  EXPECT_FALSE(field->Faulty());
  EXPECT_EQ(field->toolTip(), "");
  EXPECT_EQ(field->accessibleDescription(), "");
  EXPECT_EQ(field->grab().toImage(), plain);
}

TEST_F(PowerFieldTest, InputMethodTextIsFilteredAsTyping) {
  field->setText("12");
  field->setCursorPosition(2);
  QSignalSpy refused(field, &TPowerEdit::CharRefused);

  QInputMethodEvent letter;
  letter.setCommitString("a");
  QCoreApplication::sendEvent(field, &letter);
  EXPECT_EQ(field->text(), "12");
  EXPECT_EQ(refused.count(), 1);

  QInputMethodEvent digit;
  digit.setCommitString("7");
  QCoreApplication::sendEvent(field, &digit);
  EXPECT_EQ(field->text(), "127");
  EXPECT_EQ(refused.count(), 1);

  // A refused text meant to replace what stands before the cursor leaves
  // that in place.
  QInputMethodEvent replacing;
  replacing.setCommitString("x", -1, 1);
  QCoreApplication::sendEvent(field, &replacing);
  EXPECT_EQ(field->text(), "127");
  EXPECT_EQ(refused.count(), 2);

  QInputMethodEvent digitReplacing;
  digitReplacing.setCommitString("8", -1, 1);
  QCoreApplication::sendEvent(field, &digitReplacing);
  EXPECT_EQ(field->text(), "128");
  EXPECT_EQ(refused.count(), 2);
}
