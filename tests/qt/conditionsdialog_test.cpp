// The Linux window's conditions dialog: it shows the model's values, what
// is typed and ticked in its widgets reaches the model, OK and Cancel close
// it, and its texts follow the window's language.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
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

  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  buttons->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  TConditionsDialog other({}, "");
  other.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_EQ(other.result(), QDialog::Rejected);
}

TEST(ConditionsDialog, SpeaksTheWindowsLanguage) {
  norvane::SetLanguage(norvane::TLanguage::English);
  TConditionsDialog dialog({}, "");
  norvane::SetLanguage(norvane::TLanguage::Russian);
  EXPECT_EQ(dialog.windowTitle(), "Conditions");
  EXPECT_EQ(dialog.findChild<QCheckBox*>("chRepair")->text(), "Repair written values (100W, 1KW, 0,5)");
  EXPECT_EQ(dialog.findChild<QLineEdit*>("edFrom")->toolTip(), "QSO_DATE on or after, such as 2026-06-20; empty: any");
  EXPECT_EQ(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(), "Cancel");
  TConditionsDialog russian({}, "");
  EXPECT_EQ(russian.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(), U("Отмена"));
  bool labelled = false;
  for (QLabel* label : dialog.findChildren<QLabel*>()) labelled = labelled || label->text() == "Bands:";
  EXPECT_TRUE(labelled);
}

}  // namespace
