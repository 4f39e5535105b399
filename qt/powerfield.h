// The power field widget: a line edit with a step button and a mark for a
// text that is no power value. Its rules (typing, stepping, bounds) are
// form/'s powerrules.h; this is the Qt part.
#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <string>

#include "powerrules.h"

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
  // Steps and sets the timer as the form's rule says.
  void Carry(TStepRepeat::TStep step);

  TPowerEdit* field_;
  THalf pressed_ = THalf::None;
  TStepRepeat held_;
  QTimer repeat_;
};

// A field for a power value in watts. Typing takes what PowerTyping takes,
// with the user's decimal separator (the default locale's) shown as a
// point; anything else is refused with a beep. Pasted and cut text is not
// filtered, so the field can hold any single line of text. Up and Down, and
// the step button, step the whole part by 1 as StepPower does. What the
// user typed is never reformatted. A field its window has found to hold no
// power value (SetFault) is framed in red and says why in its hint.
// Enter does nothing here, and Escape goes on to the window.
class TPowerEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TPowerEdit(QWidget* parent = nullptr);

  // The user's decimal separator, as form/ takes it (UTF-8).
  static std::string DecimalPoint();

  void Step(int delta);
  // Marks the field as holding no power value, with `hint` as its tool tip
  // and accessible description; an empty hint takes the mark away.
  void SetFault(const QString& hint);
  bool Faulty() const { return !fault_.isEmpty(); }
  TStepButton* StepButton() const { return stepButton_; }

 signals:
  // A typed character was refused (and the beep sounded).
  void CharRefused();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Refuse();
  void PlaceStepButton();

  TStepButton* stepButton_;
  QString fault_;
};

}  // namespace norvane
