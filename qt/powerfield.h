// The power field widget: a line edit with a step button. Its number rules
// (reading, stepping, bounds) are form/'s powerrules.h; this is the Qt part.
#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace norvane {

class TPowerEdit;

// The power field's step button: one square split along its diagonal from
// the upper right to the lower left; the upper-left half steps up, the
// lower-right half down. Held, it repeats the step, first after 400 ms and
// then every 100 ms, as long as the pointer stays on the half pressed.
class TStepButton : public QWidget {
  Q_OBJECT

 public:
  enum class THalf { None, Up, Down };
  static constexpr int kFirstRepeatMs = 400;
  static constexpr int kRepeatMs = 100;

  explicit TStepButton(TPowerEdit* field);

  THalf HalfAt(QPoint pos) const;
  THalf Pressed() const { return pressed_; }
  const QTimer& RepeatTimer() const { return repeat_; }
  // One tick of the repeat timer.
  void Repeat();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void StepPressed();

  TPowerEdit* field_;
  THalf pressed_ = THalf::None;
  bool onPressed_ = false;  // the pointer is on the half pressed
  QTimer repeat_;
};

// A whole-number field for a power value. Typing takes digits, "+" and "-"
// only (anything else is refused with a beep), while pasted and cut text is
// not filtered, so the field can hold any single line of text. Up and Down,
// and the step button, step the value by 1 as StepPower does. What the user
// typed is never reformatted.
// Enter does nothing here, and Escape goes on to the window.
class TPowerEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPowerEdit(QWidget* parent = nullptr);

  // The text read as a whole number (ReadWholeNumber).
  int Value() const;
  void Step(int delta);
  TStepButton* StepButton() const { return stepButton_; }

 signals:
  // A typed character was refused (and the beep sounded).
  void CharRefused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refuse();
  void PlaceStepButton();

  TStepButton* stepButton_;
};

}  // namespace norvane
