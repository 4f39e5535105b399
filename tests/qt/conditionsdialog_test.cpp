// The Linux window's conditions dialog: it shows the model's values, what
// is typed and ticked in its widgets reaches the model, OK and Cancel close
// it, and its texts follow the window's language.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "conditionsdialog.h"
#include "texts.h"

using norvane::TConditions;
using norvane::TConditionsDialog;

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

TEST(ConditionsDialog, ShowsTheValuesAndGivesBackWhatTheWidgetsHold) {
  const TConditions shown{.PhoneModes = true, .From = "2026-06-20", .Bands = "20m", .Repair = true};
  TConditionsDialog dialog(shown, "edBands");
  EXPECT_EQ(dialog.Values(), shown);
  EXPECT_EQ(dialog.windowTitle(), U("Условия"));

  dialog.findChild<QCheckBox*>("chPhoneModes")->click();
  QTest::keyClicks(dialog.findChild<QLineEdit*>("edTo"), "2026-06-21");
  auto* stations = dialog.findChild<QLineEdit*>("edStations");
  QTest::keyClicks(stations, "DL1ABC, R1AB");
  dialog.findChild<QCheckBox*>("chRepairOnly")->click();
  EXPECT_EQ(dialog.Values(), (TConditions{.From = "2026-06-20", .To = "2026-06-21", .Bands = "20m",
                                          .Stations = "DL1ABC, R1AB", .Repair = true, .RepairOnly = true}));

  auto* ok = dialog.findChild<QPushButton*>("btOK");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());
  ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  TConditionsDialog other({}, "");
  other.findChild<QPushButton*>("btCancel")->click();
  EXPECT_EQ(other.result(), QDialog::Rejected);
}

TEST(ConditionsDialog, SpeaksTheWindowsLanguage) {
  norvane::SetLanguage(norvane::TLanguage::English);
  TConditionsDialog dialog({}, "");
  norvane::SetLanguage(norvane::TLanguage::Russian);
  EXPECT_EQ(dialog.windowTitle(), "Conditions");
  EXPECT_EQ(dialog.findChild<QCheckBox*>("chRepair")->text(), "Repair written values (100W, 1KW, 0,5)");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("edFrom")->toolTip(), "QSO_DATE on or after, such as 2026-06-20; empty: any");
  EXPECT_EQ(dialog.findChild<QPushButton*>("btCancel")->text(), "Cancel");
  TConditionsDialog russian({}, "");
  EXPECT_EQ(russian.findChild<QPushButton*>("btCancel")->text(), U("Отмена"));
  bool labelled = false;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labelled = labelled || label->text() == "Bands:";
  EXPECT_TRUE(labelled);
}

// Laid out by the model's table in dialog units of the dialog's font, as
// the Windows dialog is: every row in its place, in the tab order, and no
// text cut short in either language.
TEST(ConditionsDialog, TakesItsPlacesFromTheModelsLayoutWithNoTextCutShort) {
  for (const norvane::TLanguage language : {norvane::TLanguage::Russian, norvane::TLanguage::English}) {
    norvane::SetLanguage(language);
    TConditionsDialog dialog({}, "");
    norvane::SetLanguage(norvane::TLanguage::Russian);
    const auto* from = dialog.findChild<QLineEdit*>("edFrom");
    const auto* to = dialog.findChild<QLineEdit*>("edTo");
    const auto* ok = dialog.findChild<QPushButton*>("btOK");
    const auto* cancel = dialog.findChild<QPushButton*>("btCancel");
    EXPECT_EQ(from->x(), to->x());
    EXPECT_GT(to->y(), from->y());
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->geometry().right(), cancel->x());
    EXPECT_LE(cancel->geometry().right(), dialog.width());
    EXPECT_LE(cancel->geometry().bottom(), dialog.height());
    for (const QWidget* w : dialog.findChildren<QWidget*>()) {
      SCOPED_TRACE(w->objectName().toStdString());
      if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w))
        EXPECT_LE(w->sizeHint().width(), w->width());
      EXPECT_TRUE(dialog.rect().contains(w->geometry()));
    }
    // The tab order is the table's: the rows down, then OK and Cancel.
    QStringList order;
    QWidget* w = dialog.findChild<QCheckBox*>("chPhoneModes");
    for (int i = 0; i < 40 && order.size() < 9; ++i, w = w->nextInFocusChain()) {
      if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    }
    EXPECT_EQ(order, (QStringList{"chPhoneModes", "edFrom", "edTo", "edBands", "edStations", "chRepair",
                                  "chRepairOnly", "btOK", "btCancel"}));
  }
}

}  // namespace
