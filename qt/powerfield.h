// The power field widget: a line edit with a step button and a mark for a
// text that is no power value. A view of one of the presenter's power
// fields: its keys, typed text and step button go to the presenter
// (presenter.h), which decides what goes in and shows each step through
// the window; this is the Qt part.
#pragma once

#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>

#include "presenter.h"

namespace norvane {

class TPowerEdit;

// The power field's step button: one square split along its diagonal from
// the upper right to the lower left; the upper-left half steps up, the
// lower-right half down. Held, it repeats the step as the presenter says
// (StepPressed), on its repeat timer.
class TStepButton : public QWidget {
  Q_OBJECT

 public:
  explicit TStepButton(TPowerEdit* field);

  // The half at `pos` as the delta it steps by: +1 the upper-left, -1 the
  // lower-right, 0 off the button.
  int HalfAt(QPoint pos) const;
  const QTimer& RepeatTimer() const { return repeat_; }
  // One tick of the repeat timer.
  void Repeat();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // The repeat timer's next interval; 0: stopped.
  void Arm(int nextMs);

  TPowerEdit* field_;
  QTimer repeat_;
};

// A field for a power value in watts, the presenter's power field of its
// object name. Typed text goes in as the presenter's PowerTyped has it (the
// user's decimal separator, the default locale's, as a point); what it
// refuses beeps. Pasted and cut text is not filtered, so the field can hold
// any single line of text. Up and Down, and the step button, are the
// presenter's steps. A field the presenter has marked as holding no power
// value (SetFault) is framed in red. Enter does nothing here, and Escape
// goes on to the window.
class TPowerEdit : public QLineEdit {
  Q_OBJECT

 public:
  TPowerEdit(TNorvanePresenter& presenter, QWidget* parent);

  // The user's decimal separator, as form/ takes it (UTF-8).
  static std::string DecimalPoint();

  TNorvanePresenter& Presenter() const { return presenter_; }
  // Its name in the form description.
  std::string Name() const { return objectName().toStdString(); }
  // Marks the field as holding no power value, with `hint` as its
  // accessible description; an empty hint takes the mark away.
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
  // What typing `typed` puts in place of the selection; nothing: refused
  // (and the beep sounded).
  std::optional<QString> Typed(const QString& typed);
  void PlaceStepButton();

  TNorvanePresenter& presenter_;
  TStepButton* stepButton_;
  QString fault_;
};

}  // namespace norvane
