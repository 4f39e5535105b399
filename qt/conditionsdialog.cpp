// The Linux window's conditions dialog (see conditionsdialog.h).
#include "conditionsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "runnotes.h"
#include "texts.h"

namespace norvane {

namespace {

QString U(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TConditionsDialog::TConditionsDialog(const TConditions& shown, std::string_view focus, QWidget* parent)
    : QDialog(parent) {
  setObjectName("fmConditions");
  setWindowTitle(U(Tr(kConditionsCaption)));
  auto* form = new QFormLayout;
  const int focusRow = ConditionsFocusRow(focus);
  QWidget* focused = nullptr;
  int row = 0;
  for (const TConditionControl& c : ConditionControls()) {
    QWidget* w = nullptr;
    if (c.Kind == TConditionControlKind::CheckBox) {
      auto* box = new QCheckBox(U(Tr(c.Text)), this);
      box->setChecked(shown.*c.Flag);
      form->addRow(box);
      w = box;
    } else {
      auto* edit = new QLineEdit(U(shown.*c.Field), this);
      form->addRow(U(Tr(c.Text)), edit);
      w = edit;
    }
    w->setObjectName(U(c.Name));
    if (!c.Hint.empty()) w->setToolTip(U(Tr(c.Hint)));
    if (row++ == focusRow) focused = w;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // In the window's language, whatever the toolkit's translations.
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText(U(Tr(kCancelAnswer)));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (focused) {
    focused->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) edit->selectAll();
  }
}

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
