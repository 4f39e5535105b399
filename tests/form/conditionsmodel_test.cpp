// The conditions dialog's model (form/conditionsmodel.h): its texts read
// into a run's rules, each bad text refused naming the field and why, the
// line the window shows of them, their own settings keys, and the dialog's
// layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conditionsmodel.h"
#include "inifile.h"
#include "runnotes.h"
#include "testutil.h"
#include "texts.h"

using norvane::TConditions;

namespace {

// One row of the refusal table: the texts as typed, and the control and message the refusal must
// carry. The name becomes part of the test's own name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct TBadCase {
  const char* name;
  TConditions conditions;
  const char* control;
  const char* message;  // in English
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TBadCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.name; }

class ConditionsRefusalTest : public ::testing::TestWithParam<TBadCase> {
 protected:
  // Runs even when an ASSERT leaves the test body early. The language is shared by the whole
  // program, and TheWindowsLineNamesWhatIsOn expects Russian texts before it sets any language.
  void TearDown() override { norvane::SetLanguage(norvane::TLanguage::Russian); }
};

TEST_P(ConditionsRefusalTest, NamesTheFieldAndWhy) {
  const TBadCase& c = GetParam();
  norvane::SetLanguage(norvane::TLanguage::English);
  const norvane::TConditionsReading reading = norvane::ReadConditions(c.conditions);
  // Must stop the test here: the next lines dereference the refusal.
  ASSERT_TRUE(reading.refusal);
  EXPECT_EQ(reading.refusal->control, c.control);
  EXPECT_EQ(reading.refusal->message, c.message);
}

// Each row fills only the fields it is about, so nothing else can cause the refusal. EmptyRange
// writes its two dates in different forms, so they have to be compared as days: 20260621 is after
// 20260620, and the start is the field named. A lone comma is a list without entries and is
// refused, unlike a blank text, which sets no condition.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionsRefusalTest,
    ::testing::Values(
        TBadCase{"ImpossibleDate", {.From = "2026-13-01"}, "edFrom", "Date from: there is no such day"},
        TBadCase{"NotADate", {.To = "June"}, "edTo", "Date to: not a date; write it 2026-06-20 or 20260620"},
        TBadCase{"EmptyRange", {.From = "2026-06-21", .To = "20260620"}, "edFrom",
                 "Date from: the range of dates is empty, its start is after its end"},
        TBadCase{"UnknownBand", {.Bands = "20m, 11m"}, "edBands",
                 "Bands: '11m' is no ADIF band name (such as 160m, 40m, 20m, 6m, 2m, 70cm)"},
        TBadCase{"EmptyBandList", {.Bands = " , "}, "edBands",
                 "Bands: the list is empty; name at least one band, such as 20m"},
        TBadCase{"EmptyStationList", {.Stations = ","}, "edStations",
                 "Stations: the list is empty; name at least one call"},
        TBadCase{"BadCall", {.Stations = "DL1ABC, a<b"}, "edStations", "Stations: 'a<b' is no call"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Conditions, ReadIntoTheRunsRulesEmptyTextsBeingNoCondition) {
  const auto none = norvane::ReadConditions({.From = " ", .Bands = ""});
  EXPECT_FALSE(none.refusal);
  EXPECT_FALSE(none.rules.Any());
  EXPECT_FALSE((TConditions{.From = " "}).Any());

  // Both date forms and a band in capitals are accepted in one reading. RepairOnly is given
  // without Repair, yet the rules must come out with Repair on.
  const auto all = norvane::ReadConditions({.PhoneModes = true, .From = "2026-06-20", .To = "20260621",
                                            .Bands = "20M,6m", .Stations = "DL1ABC", .RepairOnly = true});
  ASSERT_FALSE(all.refusal);
  EXPECT_TRUE(all.rules.PhoneModes);
  // A date becomes the number its digits spell, year first, so 2026-06-20 gives 20260620 and later
  // days compare greater.
  EXPECT_EQ(all.rules.From, 20260620u);
  EXPECT_EQ(all.rules.To, 20260621u);
  // Checked only for being set, so the test doesn't depend on which value stands for which band.
  EXPECT_NE(all.rules.Bands, 0u);
  EXPECT_EQ(all.rules.Stations, std::vector<std::string>{"dl1abc"});
  EXPECT_TRUE(all.rules.Repair);
  EXPECT_FALSE(all.rules.Stamp);
}

TEST(Conditions, TheWindowsLineNamesWhatIsOn) {
  EXPECT_EQ(norvane::ConditionsLine({}), "");
  // One end of the range is enough for the word for dates.
  EXPECT_EQ(norvane::ConditionsLine({.To = "20260620", .Stations = "R1AB"}), "Условия: даты, станции");
  norvane::SetLanguage(norvane::TLanguage::English);
  EXPECT_EQ(norvane::ConditionsLine({.PhoneModes = true, .Bands = "6m", .Repair = true}),
            "Conditions: all phone, bands, repair");
  // Repair only takes the place of repair in the line; the two are not listed together.
  EXPECT_EQ(norvane::ConditionsLine({.Repair = true, .RepairOnly = true}), "Conditions: repair only");
  // Reached because the checks above are EXPECTs; an ASSERT among them could leave the language
  // English for later tests.
  norvane::SetLanguage(norvane::TLanguage::Russian);
}

TEST(Conditions, KeptUnderTheirOwnKeysOnlyWhenChanged) {
  testutil::TTempDir dir;
  const std::string path = dir / "norvane.ini";
  testutil::WriteFile(path, "[Default]\nCW=5\n");
  norvane::TIniFile settings(path);
  TConditions loaded;
  norvane::LoadConditions(loaded, settings);
  EXPECT_EQ(loaded, TConditions{});  // absent keys: no condition
  // The second argument is what was loaded before; equal to the first, it must leave the file as
  // it was, byte for byte.
  norvane::SaveConditions(loaded, loaded, settings);
  EXPECT_EQ(testutil::ReadFile(path), "[Default]\nCW=5\n");  // nothing changed, nothing written

  const TConditions chosen{.PhoneModes = true, .From = "2026-06-20", .Bands = "20m,6m", .Repair = true};
  norvane::SaveConditions(chosen, loaded, settings);
  TConditions again;
  norvane::LoadConditions(again, settings);
  EXPECT_EQ(again, chosen);
  // The key that isn't a condition must survive the write.
  EXPECT_NE(testutil::ReadFile(path).find("CW=5"), std::string::npos);
}

// The dialog opens with the focus in the control named (the refused edit),
// or else in the first.
TEST(Conditions, TheDialogOpensWithTheFocusInTheNamedControlOrTheFirst) {
  const struct {
    const char* focus;
    const char* focused;
  } cases[] = {{"edFrom", "edFrom"},         {"edStations", "edStations"}, {"chRepairOnly", "chRepairOnly"},
               {"", "chPhoneModes"},         {"edNoSuch", "chPhoneModes"}};
  for (const auto& c : cases) {
    // The row is an index into ConditionControls(), so an unknown name must still give a valid
    // one, here the first, and not a negative number.
    EXPECT_EQ(norvane::ConditionControls()[std::size_t(norvane::ConditionsFocusRow(c.focus))].Name, c.focused)
        << c.focus;
  }
}

// The laid-out dialog: every control once, an edit with its label on its
// left in the same row, the items in the tab order (the rows, then OK and
// Cancel at the bottom right), none over another and all inside.
TEST(Conditions, TheDialogsLayoutHasEveryControlInItsRowInTabOrder) {
  using enum norvane::TConditionsItemRole;
  const norvane::TConditionsDialogLayout layout = norvane::ConditionsDialogLayout();
  const auto controls = norvane::ConditionControls();
  std::vector<int> order;  // the controls of the items that take the focus
  int lastRowBottom = 0;
  // The last row item seen. An edit takes its label from here, so the label must come directly
  // before it.
  const norvane::TConditionsItem* previous = nullptr;
  for (const norvane::TConditionsItem& item : layout.Items) {
    SCOPED_TRACE(item.Control);
    const norvane::TPlace& at = item.Place;
    EXPECT_GT(at.Left, 0);
    EXPECT_GT(at.Top, 0);
    EXPECT_LT(at.Right(), layout.Width);
    EXPECT_LT(at.Bottom(), layout.Height);
    for (const norvane::TConditionsItem& other : layout.Items) {
      if (&other == &item) continue;
      const norvane::TPlace& o = other.Place;
      // The comparisons are strict, so items that only touch are allowed: one ending at 20 and
      // another starting at 20 do not overlap.
      EXPECT_FALSE(at.Left < o.Right() && o.Left < at.Right() && at.Top < o.Bottom() && o.Top < at.Bottom())
          << "over item of control " << other.Control;
    }
    // The buttons belong to no row and carry -1, so they must leave the loop before Control is
    // used as an index.
    if (item.Role == Accept || item.Role == Cancel) {
      EXPECT_EQ(item.Control, -1);
      EXPECT_GT(at.Top, lastRowBottom) << "below every row";
      continue;
    }
    ASSERT_GE(item.Control, 0);
    ASSERT_LT(std::size_t(item.Control), controls.size());
    const norvane::TConditionControl& c = controls[std::size_t(item.Control)];
    lastRowBottom = std::max(lastRowBottom, at.Bottom());
    if (item.Role == Label) {
      EXPECT_EQ(c.Kind, norvane::TConditionControlKind::Edit);
      EXPECT_EQ(item.Text, c.Text);
      previous = &item;
      continue;
    }
    order.push_back(item.Control);
    if (item.Role == CheckBox) {
      EXPECT_EQ(c.Kind, norvane::TConditionControlKind::CheckBox);
      EXPECT_EQ(item.Text, c.Text);
    } else {
      ASSERT_NE(previous, nullptr);
      EXPECT_EQ(previous->Role, Label) << "its label just before it";
      EXPECT_EQ(previous->Control, item.Control);
      EXPECT_LE(previous->Place.Right(), at.Left) << "its label on its left";
      EXPECT_TRUE(previous->Place.Top >= at.Top && previous->Place.Bottom() <= at.Bottom()) << "in its row";
      EXPECT_EQ(item.Text, "");
    }
    previous = &item;
  }
  // Comparing with 0, 1, 2 and so on catches a missing, repeated or swapped control in one check.
  std::vector<int> rows(controls.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = int(i);
  EXPECT_EQ(order, rows);
  // With fewer than two items the unsigned subtraction below would wrap round to a huge index.
  ASSERT_GE(layout.Items.size(), 2u);
  const norvane::TConditionsItem& ok = layout.Items[layout.Items.size() - 2];
  const norvane::TConditionsItem& cancel = layout.Items.back();
  EXPECT_EQ(ok.Role, Accept);
  EXPECT_EQ(cancel.Role, Cancel);
  EXPECT_EQ(cancel.Text, norvane::kCancelAnswer);
  EXPECT_LT(ok.Place.Right(), cancel.Place.Left);
  EXPECT_EQ(ok.Place.Top, cancel.Place.Top);
  EXPECT_EQ(layout.Width - cancel.Place.Right(), layout.Items.front().Place.Left) << "the right margin as the left";
}

}  // namespace
