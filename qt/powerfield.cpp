// The power field widget (see powerfield.h).
#include "powerfield.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>
#include <algorithm>
#include <optional>

#include "powerrules.h"

namespace norvane {

namespace {

// Keeps the field to one line the way a single-line edit does (KeepOneLine).
class TSingleLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    std::u16string text = input.toStdU16String();
    pos = int(KeepOneLine(text, std::size_t(std::max(pos, 0))));
    input = QString::fromStdU16String(text);
    return Acceptable;
  }
};

// What typing `typed` puts into `field` in place of its selection, by
// PowerTypingAt; nothing when the typing is refused.
std::optional<QString> Typed(const QLineEdit* field, const QString& typed) {
  const int from = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
  const int to = field->hasSelectedText() ? field->selectionEnd() : from;
  const auto put = PowerTypingAt(field->text().toStdU16String(), std::size_t(from), std::size_t(to),
                                 typed.toStdU16String(), TPowerEdit::DecimalPoint());
  if (!put) return std::nullopt;
  return QString::fromStdU16String(*put);
}

// The keys a line edit acts on as editing commands rather than putting
// their text in: undo and redo, the clipboard, moving, selecting and
// deleting.
bool IsEditingCommand(const QKeyEvent* event) {
  static constexpr QKeySequence::StandardKey kCommands[] = {
      QKeySequence::Undo,               QKeySequence::Redo,
      QKeySequence::SelectAll,          QKeySequence::Copy,
      QKeySequence::Paste,              QKeySequence::Cut,
      QKeySequence::DeleteEndOfLine,    QKeySequence::MoveToStartOfLine,
      QKeySequence::MoveToStartOfBlock, QKeySequence::MoveToEndOfLine,
      QKeySequence::MoveToEndOfBlock,   QKeySequence::SelectStartOfLine,
      QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfLine,
      QKeySequence::SelectEndOfBlock,   QKeySequence::MoveToNextChar,
      QKeySequence::SelectNextChar,     QKeySequence::MoveToPreviousChar,
      QKeySequence::SelectPreviousChar, QKeySequence::MoveToNextWord,
      QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
      QKeySequence::SelectPreviousWord, QKeySequence::Delete,
      QKeySequence::DeleteEndOfWord,    QKeySequence::DeleteStartOfWord,
      QKeySequence::DeleteCompleteLine,
  };
  for (QKeySequence::StandardKey command : kCommands) {
    if (event->matches(command)) return true;
  }
  return false;
}

// A key press whose text a line edit puts into the field: any key that is
// no editing command and starts its text with a printable character, a
// formatting one (such as a zero-width joiner), a private-use one or one
// beyond the 16-bit range, whatever modifiers are held. Only text that
// comes with exactly Ctrl or Ctrl+Shift held is left out (but for
// formatting characters), as that makes a short-cut.
bool IsTyping(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty() || IsEditingCommand(event)) return false;
  const QChar first = text.front();
  if (first.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
  return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
         (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

}  // namespace

// --- TStepButton ---

TStepButton::TStepButton(TPowerEdit* field) : QWidget(field), field_(field) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  repeat_.setSingleShot(false);
  connect(&repeat_, &QTimer::timeout, this, &TStepButton::Repeat);
}

TStepButton::THalf TStepButton::HalfAt(QPoint pos) const {
  if (!rect().contains(pos)) return THalf::None;
  // The diagonal runs from the upper-right corner to the lower-left one.
  return pos.x() + pos.y() < std::min(width(), height()) ? THalf::Up : THalf::Down;
}

void TStepButton::Carry(TStepRepeat::TStep step) {
  if (step.delta != 0) field_->Step(step.delta);
  if (step.nextMs > 0) {
    repeat_.start(step.nextMs);
  } else {
    repeat_.stop();
  }
}

void TStepButton::Repeat() { Carry(held_.Tick()); }

void TStepButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const THalf half = HalfAt(event->position().toPoint());
  if (half == THalf::None) return;
  if (!field_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
  pressed_ = half;
  update();
  Carry(held_.Press(half == THalf::Up ? 1 : -1));
}

void TStepButton::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ == THalf::None) return;
  const bool on = HalfAt(event->position().toPoint()) == pressed_;
  if (on != held_.OnPressedHalf()) {
    held_.Hover(on);
    update();
  }
}

void TStepButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  held_.Release();
  repeat_.stop();
  pressed_ = THalf::None;
  update();
}

void TStepButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton panel;
  panel.initFrom(this);
  panel.rect = rect();
  panel.state |= QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &panel, &p, this);

  const int w = width(), h = height();
  if (pressed_ != THalf::None && held_.OnPressedHalf()) {
    QPainterPath half;
    if (pressed_ == THalf::Up) {
      half.moveTo(0, 0);
      half.lineTo(w, 0);
      half.lineTo(0, h);
    } else {
      half.moveTo(w, 0);
      half.lineTo(w, h);
      half.lineTo(0, h);
    }
    half.closeSubpath();
    QColor shade = palette().color(QPalette::Dark);
    shade.setAlpha(90);
    p.fillPath(half, shade);
  }
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(w - 1, 0, 0, h - 1);

  QStyleOption arrow;
  arrow.initFrom(this);
  const int a = std::max(4, w / 2 - 1);
  arrow.rect = QRect(1, 1, a, a);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, &p, this);
  arrow.rect = QRect(w - 1 - a, h - 1 - a, a, a);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

// --- TPowerEdit ---

TPowerEdit::TPowerEdit(QWidget* parent) : QLineEdit(parent), stepButton_(new TStepButton(this)) {
  setValidator(new TSingleLineValidator(this));
  // A file dropped here belongs to the window, which takes it as the log.
  setAcceptDrops(false);
  PlaceStepButton();
}

std::string TPowerEdit::DecimalPoint() {
  // The user's: the default locale's, which is the system's unless the
  // program sets another.
  return QLocale().decimalPoint().toStdString();
}

void TPowerEdit::Step(int delta) {
  setText(QString::fromStdString(StepPower(text().toStdString(), delta, DecimalPoint())));
}

void TPowerEdit::SetFault(const QString& hint) {
  if (hint == fault_) return;
  fault_ = hint;
  setToolTip(hint);
  setAccessibleDescription(hint);
  update();
}

void TPowerEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (fault_.isEmpty()) return;
  QPainter p(this);
  p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2));
  p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void TPowerEdit::Refuse() {
  QApplication::beep();
  emit CharRefused();
}

void TPowerEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      Step(1);
      event->accept();
      return;
    case Qt::Key_Down:
      Step(-1);
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    case Qt::Key_Escape:
      event->ignore();
      return;
    default:
      break;
  }
  if (IsTyping(event)) {
    const std::optional<QString> put = Typed(this, event->text());
    if (!put) {
      Refuse();
      event->accept();
      return;
    }
    if (*put != event->text()) {  // the user's separator, shown as a point
      insert(*put);
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void TPowerEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (event->commitString().isEmpty()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  const std::optional<QString> put = Typed(this, event->commitString());
  if (!put) {
    Refuse();
    // Nothing goes in and nothing is replaced; what is being composed stays.
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&kept);
    return;
  }
  QInputMethodEvent shown(event->preeditString(), event->attributes());
  shown.setCommitString(*put, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&shown);
}

void TPowerEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
      break;
    default:  // entered by keyboard, or moved here by the program
      selectAll();
      break;
  }
}

void TPowerEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceStepButton();
}

void TPowerEdit::PlaceStepButton() {
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
  const int side = std::max(1, inner.height());
  stepButton_->setGeometry(inner.right() + 1 - side, inner.top(), side, side);
  const QMargins margins(0, 0, side, 0);
  if (textMargins() != margins) setTextMargins(margins);
}

}  // namespace norvane
