// The Linux window's conditions dialog (see conditionsdialog.h).
#include "conditionsdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <span>

#include "runnotes.h"
#include "texts.h"

namespace norvane {

namespace {

// Builds a fixed-size dialog out of the model's layout, fills its controls from a TConditions and
// reads them back into a new one. Object names tie the two halves together: the constructor names
// the check boxes and edits after their controls, and Values() finds them by that name and their
// type. A control in ConditionControls() therefore needs a layout item of the matching role,
// because Values() uses what findChild returns directly.
QString U(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TConditionsDialog::TConditionsDialog(const TConditions& shown, std::string_view focus, QWidget* parent)
    : QDialog(parent) {
  using enum TConditionsItemRole;
  setObjectName("fmConditions");
  setWindowTitle(U(Tr(kConditionsCaption)));
  // Dialog units of the dialog's font as Windows counts them: a quarter of
  // its average character width across, an eighth of its height down.
  const QFontMetrics m(font());
  // Dividing by 26, adding 1 and halving rounds the mean width of the 52 letters to the nearest
  // pixel: 390 across gives 15, then 16 / 2 = 8.
  const int unitX = (m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  const int unitY = m.height();
  const auto px = [&](const TPlace& p) {
    return QRect(p.Left * unitX / 4, p.Top * unitY / 8, p.Width * unitX / 4, p.Height * unitY / 8);
  };
  const std::span<const TConditionControl> controls = ConditionControls();
  const TConditionsDialogLayout layout = ConditionsDialogLayout();
  QWidget* focused = nullptr;
  for (const TConditionsItem& item : layout.Items) {
    QWidget* w = nullptr;
    // A negative index means no control; check box and edit items need one, since their branches
    // read through c.
    const TConditionControl* c = item.Control >= 0 ? &controls[std::size_t(item.Control)] : nullptr;
    if (item.Role == CheckBox) {
      auto* box = new QCheckBox(U(Tr(item.Text)), this);
      box->setChecked(shown.*c->Flag);
      w = box;
    } else if (item.Role == Label) {
      w = new QLabel(U(Tr(item.Text)), this);
    } else if (item.Role == Edit) {
      w = new QLineEdit(U(shown.*c->Field), this);
    } else {
      auto* button = new QPushButton(U(Tr(item.Text)), this);
      button->setDefault(item.Role == Accept);
      connect(button, &QPushButton::clicked, this, item.Role == Accept ? &QDialog::accept : &QDialog::reject);
      button->setObjectName(item.Role == Accept ? "btOK" : "btCancel");
      w = button;
    }
    w->setGeometry(px(item.Place));
    // A label may carry a control index too, but name, hint and focus go to the check box or edit
    // itself.
    if (c && item.Role != Label) {
      w->setObjectName(U(c->Name));
      if (!c->Hint.empty()) w->setToolTip(U(Tr(c->Hint)));
      if (item.Control == ConditionsFocusRow(focus)) focused = w;
    }
  }
  setFixedSize(px({.Width = layout.Width, .Height = layout.Height}).size());
  if (focused) {
    focused->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) edit->selectAll();
  }
}

// Starts from a default TConditions, so a member without a control comes back at its default, not
// as the constructor was given it.
TConditions TConditionsDialog::Values() const {
  TConditions values;
  for (const TConditionControl& c : ConditionControls()) {
    if (c.Kind == TConditionControlKind::CheckBox) {
      values.*c.Flag = findChild<QCheckBox*>(U(c.Name))->isChecked();
    } else {
      values.*c.Field = S(findChild<QLineEdit*>(U(c.Name))->text());
    }
  }
  return values;
}

}  // namespace norvane
