// Fitting the Qt controls' texts to their controls, by the form's rule
// (formdesc.h's FitText); the toolkit measures.
#include "textfit.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

#include "formdesc.h"

namespace norvane {

namespace {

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
  // A line edit scrolls a long text, so its height alone is checked.
  if (auto* edit = qobject_cast<const QLineEdit*>(w))
    return edit->minimumSizeHint().height() <= edit->height();
  const QSize need = TextSize(w);
  const QRect area = TextArea(w);
  return need.width() <= area.width() && need.height() <= area.height();
}

// A text too low for its control: the control grows about its middle.
void GrowHeight(QWidget* w) {
  const int extra = TextSize(w).height() - TextArea(w).height();
  if (extra > 0) w->setGeometry(w->geometry().adjusted(0, -(extra / 2), 0, extra - extra / 2));
}

int PixelsOf(const QWidget* w) {
  const QFont font = w->font();
  return font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * w->logicalDpiY() / 72.0);
}

}  // namespace

void FitTextsToControls(QWidget* client) {
  const TFormDesc& form = NorvaneForm();
  for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const TControlDesc* c = form.Find(w->objectName().toStdString());
    if (!c || TextFits(w)) continue;
    if (c->Kind == TControlKind::Label || c->Kind == TControlKind::CheckBox) {
      // The form's rule: grow to the right, then a smaller size.
      GrowHeight(w);
      const int chrome = w->width() - TextArea(w).width();
      QFont font = w->font();
      const TTextFit fit = FitText(w->width(), GrowLimit(form, *c) - w->x(), PixelsOf(w), [&](int pixels) {
        font.setPixelSize(pixels);
        return int(std::ceil(QFontMetricsF(font).horizontalAdvance(TextOf(w)))) + chrome;
      });
      w->resize(fit.width, w->height());
      if (fit.pixels != PixelsOf(w)) {
        font.setPixelSize(fit.pixels);
        w->setFont(font);
      }
      continue;
    }
    // Any other control: a smaller size until its text fits.
    while (!TextFits(w) && PixelsOf(w) > kSmallestTextPixels) {
      QFont font = w->font();
      font.setPixelSize(PixelsOf(w) - 1);
      w->setFont(font);
    }
  }
}

}  // namespace norvane
