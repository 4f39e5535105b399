// Texts made to fit their controls (see textfit.h): controls grown into
// the free space beside them, or their font set smaller.
#include "textfit.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

namespace norvane {

namespace {

constexpr int kGap = 4;          // kept free before the next control on the right
constexpr int kMargin = 8;       // kept free before the client area's right edge
constexpr int kMinPixels = 7;    // a font is never made smaller than this

QString TextOf(const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  return {};
}

// Where the control draws its text.
QRect TextArea(const QWidget* w) {
  if (auto* box = qobject_cast<const QCheckBox*>(w)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  }
  if (auto* button = qobject_cast<const QPushButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  }
  return w->contentsRect();
}

QSize TextSize(const QWidget* w) {
  const QFontMetricsF metrics(w->font());
  return {int(std::ceil(metrics.horizontalAdvance(TextOf(w)))), int(std::ceil(metrics.height()))};
}

bool TextFits(const QWidget* w) {
  if (auto* edit = qobject_cast<const QLineEdit*>(w))
    return edit->minimumSizeHint().height() <= edit->height();
  const QSize need = TextSize(w);
  const QRect area = TextArea(w);
  return need.width() <= area.width() && need.height() <= area.height();
}

int RightLimit(const QWidget* w, const QList<QWidget*>& siblings, int clientWidth) {
  const QRect g = w->geometry();
  int limit = clientWidth - kMargin;
  for (const QWidget* other : siblings) {
    if (other == w || other->isHidden()) continue;
    const QRect o = other->geometry();
    const bool besideRow = o.top() <= g.bottom() && o.bottom() >= g.top();
    if (besideRow && o.left() > g.right()) limit = std::min(limit, o.left() - kGap);
  }
  return limit;
}

void Grow(QWidget* w, const QList<QWidget*>& siblings, int clientWidth) {
  const QSize need = TextSize(w);
  const QRect area = TextArea(w);
  QRect g = w->geometry();
  if (need.height() > area.height()) {
    const int extra = need.height() - area.height();
    g.adjust(0, -(extra / 2), 0, extra - extra / 2);
  }
  if (need.width() > area.width()) {
    const int room = RightLimit(w, siblings, clientWidth) - (g.right() + 1);
    g.setWidth(g.width() + std::clamp(need.width() - area.width(), 0, std::max(room, 0)));
  }
  if (g != w->geometry()) w->setGeometry(g);
}

}  // namespace

void FitTextsToControls(QWidget* client) {
  const QList<QWidget*> controls = client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : controls) {
    const bool isEdit = qobject_cast<QLineEdit*>(w) != nullptr;
    if (!isEdit && TextOf(w).isEmpty()) continue;
    if (TextFits(w)) continue;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) Grow(w, controls, client->width());
    while (!TextFits(w)) {
      QFont font = w->font();
      int pixels = font.pixelSize();
      if (pixels < 0) pixels = qRound(font.pointSizeF() * w->logicalDpiY() / 72.0);
      if (pixels <= kMinPixels) break;
      font.setPixelSize(pixels - 1);
      w->setFont(font);
    }
  }
}

}  // namespace norvane
