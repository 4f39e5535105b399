// The conditions dialog's model (see conditionsmodel.h).
#include "conditionsmodel.h"

#include <tuple>
#include <utility>
#include <vector>

#include "conditions.h"
#include "formtable.h"
#include "runnotes.h"
#include "texts.h"

namespace norvane {

namespace {

using enum TConditionControlKind;

// A row's position here is its identity: kKeys pairs its settings keys by index, the layout hands
// the index out as Control, and ConditionsFocusRow returns it. A row inserted in the middle
// without the same change in kKeys would load and save texts under the wrong key. Each check box
// sets Flag and each edit sets Field; loading and saving go by which of the two is set.
constexpr TConditionControl kControls[] = {
    {.Name = "chPhoneModes", .Kind = CheckBox, .Text = TrMark("Значение SSB для всех телефонных видов (AM, FM, цифровой голос)"),
     .Hint = "", .Flag = &TConditions::PhoneModes},
    {.Name = "edFrom", .Kind = Edit, .Text = TrMark("Дата с:"), .Hint = TrMark("QSO_DATE не раньше, например 2026-06-20; пусто: любая"),
     .Field = &TConditions::From},
    {.Name = "edTo", .Kind = Edit, .Text = TrMark("Дата по:"), .Hint = TrMark("QSO_DATE не позже, например 2026-06-21; пусто: любая"),
     .Field = &TConditions::To},
    {.Name = "edBands", .Kind = Edit, .Text = TrMark("Диапазоны:"), .Hint = TrMark("Названия ADIF через запятую, например 20m,6m,70cm; пусто: любые"),
     .Field = &TConditions::Bands},
    {.Name = "edStations", .Kind = Edit, .Text = TrMark("Станции:"),
     .Hint = TrMark("Позывные через запятую (STATION_CALLSIGN или OPERATOR); пусто: любые"), .Field = &TConditions::Stations},
    {.Name = "chRepair", .Kind = CheckBox, .Text = TrMark("Исправлять записанные значения (100W, 1KW, 0,5)"), .Hint = "",
     .Flag = &TConditions::Repair},
    {.Name = "chRepairOnly", .Kind = CheckBox, .Text = TrMark("Только исправлять, не устанавливать"), .Hint = "",
     .Flag = &TConditions::RepairOnly},
};

// The settings keys, one per control.
struct TKeyRow {
  std::string_view key;
  const TConditionControl& control;
};

// The rows refer to the entries of kControls instead of copying them, so the member pointer that a
// key reads and writes is the one the dialog uses.
const TKeyRow kKeys[] = {
    {"PhoneModes", kControls[0]}, {"DateFrom", kControls[1]}, {"DateTo", kControls[2]},     {"Bands", kControls[3]},
    {"Stations", kControls[4]},   {"Repair", kControls[5]},   {"RepairOnly", kControls[6]},
};

// An empty text is blank too, since the search finds nothing in it. A field holding only spaces or
// tabs thus sets no condition.
bool Blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The label in the current language, without its closing colon, so that a message can put its own
// after it: "Дата с:" becomes "Дата с". A name that is not in the table comes back as it is.
std::string FieldName(std::string_view control) {
  for (const TConditionControl& c : kControls) {
    if (c.Name != control) continue;
    std::string name(Tr(c.Text));
    if (!name.empty() && name.back() == ':') name.pop_back();
    return name;
  }
  return std::string(control);
}

std::string Problem(std::string_view control, const TConditionReading& reading) {
  const std::string field = FieldName(control);
  switch (reading.fault) {
    case TConditionFault::None: return {};
    case TConditionFault::NotADate: return TrFormat(TrMark("%1: не дата; пишите 2026-06-20 или 20260620"), {field});
    case TConditionFault::NoSuchDay: return TrFormat(TrMark("%1: такого дня нет"), {field});
    case TConditionFault::EmptyRange: return TrFormat(TrMark("%1: диапазон дат пуст, начало позже конца"), {field});
    case TConditionFault::UnknownBand:
      return TrFormat(TrMark("%1: «%2» не название диапазона ADIF (например 160m, 40m, 20m, 6m, 2m, 70cm)"),
                      {field, reading.item});
    // The control's name picks the example to give: a band for edBands, a call sign for any other
    // control.
    case TConditionFault::EmptyList:
      return control == "edBands" ? TrFormat(TrMark("%1: список пуст; назовите хотя бы один диапазон, например 20m"), {field})
                                  : TrFormat(TrMark("%1: список пуст; назовите хотя бы один позывной"), {field});
    case TConditionFault::BadCall: return TrFormat(TrMark("%1: «%2» не позывной"), {field, reading.item});
  }
  return field;
}

}  // namespace

// Tells only whether something is filled in or ticked. The texts are not parsed, so a date that
// cannot be read counts as well.
bool TConditions::Any() const {
  return PhoneModes || !Blank(From) || !Blank(To) || !Blank(Bands) || !Blank(Stations) || Repair || RepairOnly;
}

std::span<const TConditionControl> ConditionControls() { return kControls; }

// An empty or unknown name gives row 0, the first check box, so the result is always a valid row.
int ConditionsFocusRow(std::string_view focus) {
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    if (kControls[i].Name == focus) return int(i);
  }
  return 0;
}

// Stacks the rows 16 units apart and puts the buttons below, so a new row in kControls makes the
// dialog taller by itself. With seven rows y ends at 7 + 7 * 16 = 119, the buttons stand at 123,
// and the height is 123 + 14 + 7 = 144.
TConditionsDialogLayout ConditionsDialogLayout() {
  constexpr int kMargin = 7, kRow = 16, kWidth = 300, kLabel = 60, kGap = 3, kButtonWidth = 50, kButtonHeight = 14;
  using enum TConditionsItemRole;
  TConditionsDialogLayout out{.Width = kWidth};
  int y = kMargin;
  int row = 0;
  for (const TConditionControl& c : kControls) {
    if (c.Kind == TConditionControlKind::CheckBox) {
      out.Items.push_back({.Role = CheckBox, .Control = row, .Text = c.Text,
                           .Place = {.Left = kMargin, .Top = y, .Width = kWidth - 2 * kMargin, .Height = 10}});
    } else {
      // Two units down centres the label, 8 high, on its edit, 12 high. Both carry the same row
      // number.
      out.Items.push_back({.Role = Label, .Control = row, .Text = c.Text,
                           .Place = {.Left = kMargin, .Top = y + 2, .Width = kLabel, .Height = 8}});
      out.Items.push_back({.Role = Edit, .Control = row,
                           .Place = {.Left = kMargin + kLabel + kGap, .Top = y,
                                     .Width = kWidth - 2 * kMargin - kLabel - kGap, .Height = 12}});
    }
    y += kRow;
    ++row;
  }
  const int buttonsTop = y + 4;
  out.Items.push_back({.Role = Accept, .Text = "OK",
                       .Place = {.Left = kWidth - kMargin - 2 * kButtonWidth - 4, .Top = buttonsTop,
                                 .Width = kButtonWidth, .Height = kButtonHeight}});
  out.Items.push_back({.Role = Cancel, .Text = kCancelAnswer,
                       .Place = {.Left = kWidth - kMargin - kButtonWidth, .Top = buttonsTop,
                                 .Width = kButtonWidth, .Height = kButtonHeight}});
  out.Height = buttonsTop + kButtonHeight + kMargin;
  return out;
}

// Stops at the first field that is refused: the dates, their range, the bands, then the stations.
// The rules are then filled only in part, so the refusal has to be looked at before they are used.
TConditionsReading ReadConditions(const TConditions& c) {
  TConditionsReading out;
  TRecordRules& rules = out.rules;
  rules.PhoneModes = c.PhoneModes;
  // Repairing only implies repairing, even with the Repair box clear: RepairOnly alone gives
  // Repair true and Stamp false.
  rules.Repair = c.Repair || c.RepairOnly;
  rules.Stamp = !c.RepairOnly;
  const auto refuse = [&](std::string_view control, const TConditionReading& reading) {
    out.refusal = TConditionRefusal{.control = control, .message = Problem(control, reading)};
    return out;
  };
  // Each text travels with the rule it fills, so both dates go through the same steps. A blank one
  // leaves its rule at the initial value.
  for (auto [control, text, date] : {std::tuple{std::string_view("edFrom"), &c.From, &rules.From},
                                     std::tuple{std::string_view("edTo"), &c.To, &rules.To}}) {
    if (Blank(*text)) continue;
    if (const auto reading = ReadDateText(*text, *date); !reading.Ok()) return refuse(control, reading);
  }
  // Compared only once both texts have been read, and also when one was left blank. The fault lies
  // in the pair, but the refusal names the start date's field.
  if (const auto range = CheckDateRange(rules.From, rules.To); !range.Ok()) return refuse("edFrom", range);
  if (!Blank(c.Bands)) {
    if (const auto reading = ReadBandList(c.Bands, rules.Bands); !reading.Ok()) return refuse("edBands", reading);
  }
  if (!Blank(c.Stations)) {
    if (const auto reading = ReadStationList(c.Stations, rules.Stations); !reading.Ok()) {
      return refuse("edStations", reading);
    }
  }
  return out;
}

// Names the kinds of condition that are set, not their values: bands and Repair give "Условия:
// диапазоны, исправление". With nothing set the line is empty, without the heading.
std::string ConditionsLine(const TConditions& c) {
  std::vector<std::string_view> on;
  if (c.PhoneModes) on.push_back(Tr(TrMark("все телефонные")));
  if (!Blank(c.From) || !Blank(c.To)) on.push_back(Tr(TrMark("даты")));
  if (!Blank(c.Bands)) on.push_back(Tr(TrMark("диапазоны")));
  if (!Blank(c.Stations)) on.push_back(Tr(TrMark("станции")));
  // Tested before Repair, so that with both boxes ticked only the narrower wording appears.
  if (c.RepairOnly) {
    on.push_back(Tr(TrMark("только исправление")));
  } else if (c.Repair) {
    on.push_back(Tr(TrMark("исправление")));
  }
  if (on.empty()) return {};
  std::string list;
  for (std::string_view item : on) {
    if (!list.empty()) list += ", ";
    list += item;
  }
  return TrFormat(TrMark("Условия: %1"), {list});
}

// A missing key gives an unticked box or an empty text. Texts are taken as stored; ReadConditions
// is what checks them.
void LoadConditions(TConditions& c, const TIniFile& settings) {
  for (const TKeyRow& row : kKeys) {
    if (row.control.Flag) {
      c.*row.control.Flag = settings.ReadBool(kSettingsSection, row.key, false);
    } else {
      c.*row.control.Field = settings.ReadString(kSettingsSection, row.key, "");
    }
  }
}

// Only values that differ from `loaded` are passed on, so `loaded` must be what LoadConditions
// gave before the user's edits. Texts are compared exactly: one added space counts as a change.
void SaveConditions(const TConditions& c, const TConditions& loaded, TIniFile& settings) {
  std::vector<std::pair<std::string, std::string>> changed;
  for (const TKeyRow& row : kKeys) {
    if (row.control.Flag) {
      if (c.*row.control.Flag != loaded.*row.control.Flag) {
        changed.emplace_back(row.key, c.*row.control.Flag ? "1" : "0");
      }
    } else if (c.*row.control.Field != loaded.*row.control.Field) {
      changed.emplace_back(row.key, c.*row.control.Field);
    }
  }
  // All changes go in one call, and with none the settings are not touched.
  if (!changed.empty()) settings.WriteStrings(kSettingsSection, changed);
}

}  // namespace norvane
