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

namespace norvane {

namespace {

// Keeps the field to one line the way a single-line edit does (KeepOneLine).
class TSingleLineValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Rewrites the input in place and accepts the result, so a text is put right rather than
  // refused. A negative pos is raised to 0 first, as the cast to size_t would turn it into a huge
  // offset.
  State validate(QString& input, int& pos) const override {
    std::u16string text = input.toStdU16String();
    pos = int(KeepOneLine(text, std::size_t(std::max(pos, 0))));
    input = QString::fromStdU16String(text);
    return Acceptable;
  }
};

// The keys a line edit acts on as editing commands rather than putting
// their text in: undo and redo, the clipboard, moving, selecting and
// deleting.
bool IsEditingCommand(const QKeyEvent* event) {
  // A key matched here goes to QLineEdit without passing through Typed(), even if it carries text.
  // matches() asks for the platform's own bindings, so no key is spelled out.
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

// A key press whose text is typing (CountsAsTyping) and no editing command,
// whatever modifiers are held, but for text that comes with exactly Ctrl or
// Ctrl+Shift held, which makes a short-cut (unless it is a formatting
// character, such as a zero-width joiner).
bool IsTyping(const QKeyEvent* event) {
  const QString text = event->text();
  // This test has to come first: text.front() below needs a text that is not empty.
  if (!CountsAsTyping(text.toStdU16String()) || IsEditingCommand(event)) return false;
  // The modifiers are compared whole, not bit by bit: Ctrl+Alt, which is how AltGr can arrive,
  // equals neither combination and so still types its character.
  const Qt::KeyboardModifiers mods = event->modifiers();
  return text.front().category() == QChar::Other_Format ||
         (mods != Qt::ControlModifier && mods != (Qt::ControlModifier | Qt::ShiftModifier));
}

}  // namespace

// --- TStepButton ---

TStepButton::TStepButton(TPowerEdit* field) : QWidget(field), field_(field) {
  // A click must not take the focus from the field; mousePressEvent gives it to the field itself.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  repeat_.setSingleShot(false);
  connect(&repeat_, &QTimer::timeout, this, &TStepButton::Repeat);
}

// On a 16 by 16 button (3, 4) sums to 7 and steps up, while (8, 8) sums to 16 and steps down, so
// the diagonal itself belongs to the lower half.
int TStepButton::HalfAt(QPoint pos) const {
  if (!rect().contains(pos)) return 0;
  // The diagonal runs from the upper-right corner to the lower-left one.
  return pos.x() + pos.y() < std::min(width(), height()) ? 1 : -1;
}

void TStepButton::Arm(int nextMs) {
  if (nextMs > 0) {
    // Starting a running timer restarts it with the new interval, so the first wait can differ
    // from the later ones.
    repeat_.start(nextMs);
  } else {
    repeat_.stop();
  }
}

// Each tick asks the presenter for the next interval, so it sets the pace and ends the repeat by
// answering 0.
void TStepButton::Repeat() { Arm(field_->Presenter().StepTick()); }

void TStepButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  const int half = HalfAt(event->position().toPoint());
  if (half == 0) return;
  // The focus goes first: with this reason focusInEvent selects the whole text, and that has to
  // happen before the step, not after it.
  if (!field_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
  Arm(field_->Presenter().StepPressed(field_->Name(), half));
  update();
}

// Without mouse tracking, moves arrive only while a button is held. Off the button the presenter
// is told 0; the timer is left alone, and a repaint follows only if the shaded half changed.
void TStepButton::mouseMoveEvent(QMouseEvent* event) {
  TNorvanePresenter& p = field_->Presenter();
  const int shown = p.StepShown(field_->Name());
  p.StepMoved(HalfAt(event->position().toPoint()));
  if (p.StepShown(field_->Name()) != shown) update();
}

void TStepButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  field_->Presenter().StepReleased();
  repeat_.stop();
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
  // The triangles are the two halves HalfAt tells apart, so the shading lies under the pointer's
  // half. It is painted before the diagonal and the arrows to keep both clear.
  if (const int shown = field_->Presenter().StepShown(field_->Name())) {
    QPainterPath half;
    if (shown > 0) {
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
  // A width of 16 gives arrows of 7 pixels, at 1 and at 16 - 1 - 7 = 8, each a pixel in from its
  // corner; 4 is the least size.
  const int a = std::max(4, w / 2 - 1);
  arrow.rect = QRect(1, 1, a, a);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowUp, &arrow, &p, this);
  arrow.rect = QRect(w - 1 - a, h - 1 - a, a, a);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

// --- TPowerEdit ---

TPowerEdit::TPowerEdit(TNorvanePresenter& presenter, QWidget* parent)
    : QLineEdit(parent), presenter_(presenter), stepButton_(new TStepButton(this)) {
  // The field is the validator's parent and deletes it.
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

void TPowerEdit::SetFault(const QString& hint) {
  // An unchanged hint costs no repaint. The text is also the mark itself: Faulty() and paintEvent
  // only ask whether it is empty.
  if (hint == fault_) return;
  fault_ = hint;
  setAccessibleDescription(hint);
  update();
}

void TPowerEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (fault_.isEmpty()) return;
  QPainter p(this);
  p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 2));
  // The 2-pixel pen is centred on its path, so an inset of 1 keeps the whole stroke inside the
  // widget: the left edge covers 0 to 2.
  p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

std::optional<QString> TPowerEdit::Typed(const QString& typed) {
  // The range to be replaced, in UTF-16 units: with ".5" selected in "12.5" it is 2 to 4; with no
  // selection both ends are the cursor, a plain insertion.
  const int from = hasSelectedText() ? selectionStart() : cursorPosition();
  const int to = hasSelectedText() ? selectionEnd() : from;
  const auto put = presenter_.PowerTyped(text().toStdU16String(), std::size_t(from), std::size_t(to),
                                         typed.toStdU16String());
  if (put) return QString::fromStdU16String(*put);
  QApplication::beep();
  emit CharRefused();
  return std::nullopt;
}

void TPowerEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
      presenter_.PowerStep(Name(), event->key() == Qt::Key_Up ? 1 : -1);
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // QLineEdit does not get the key, so it emits no returnPressed, and accepting it keeps it
      // from the parent widgets.
      event->accept();
      return;
    case Qt::Key_Escape:
      event->ignore();
      return;
    default:
      break;
  }
  // Three outcomes: a refused text ends here, a changed one is inserted here in place of the
  // selection, and an unchanged one falls through for QLineEdit to insert from the event.
  if (IsTyping(event)) {
    const std::optional<QString> put = Typed(event->text());
    if (!put) {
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
  // Only the text being composed has changed; nothing enters the field yet, so there is nothing to
  // ask the presenter.
  if (event->commitString().isEmpty()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  const std::optional<QString> put = Typed(event->commitString());
  if (!put) {
    // Nothing goes in and nothing is replaced; what is being composed stays.
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    // This event has no commit string, so the base class updates the composition alone.
    QLineEdit::inputMethodEvent(&kept);
    return;
  }
  QInputMethodEvent shown(event->preeditString(), event->attributes());
  // The presenter's text takes the place of the committed one, over the same replacement range the
  // input method asked for.
  shown.setCommitString(*put, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&shown);
}

void TPowerEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  switch (event->reason()) {
    // A click sets its own cursor, and coming back from another window, a popup or the menu bar
    // should leave the selection as it was.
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

// Runs from the constructor and after every resize, keeping a square button at the right end of
// the area inside the frame.
void TPowerEdit::PlaceStepButton() {
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this);
  const int side = std::max(1, inner.height());
  // QRect::right() is the last pixel inside, hence the + 1: with right 97 and side 16 the button
  // starts at 82 and covers 82 to 97.
  stepButton_->setGeometry(inner.right() + 1 - side, inner.top(), side, side);
  const QMargins margins(0, 0, side, 0);
  // The margin keeps text from running under the button. It is set only when it differs, because
  // setTextMargins asks for a new layout, which can lead back here through resizeEvent.
  if (textMargins() != margins) setTextMargins(margins);
}

}  // namespace norvane
