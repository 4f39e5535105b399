// The conditions dialog without a toolkit: what it holds (the texts and
// ticks as the user leaves them), its controls as both windows build them,
// the reading of its texts into a run's rules with a refusal that names the
// field and why, the short line the main window shows of them, and their
// own keys in the settings file, and the dialog laid out in dialog units
// (ConditionsDialogLayout). The reading itself is adif/conditions.h's, the
// same as norvane-cli's.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formdesc.h"
#include "inifile.h"
#include "recordrules.h"
#include "texts.h"

namespace norvane {

// What the dialog holds. Empty texts: no such condition.
struct TConditions {
  bool PhoneModes = false;
  std::string From{};
  std::string To{};
  std::string Bands{};
  std::string Stations{};
  bool Repair = false;
  bool RepairOnly = false;  // repair without stamping (implies Repair)
  bool operator==(const TConditions&) const = default;
  // Some rule is chosen: the run reads the log by ADIF's tags.
  bool Any() const;
};

// One of the dialog's controls: a check box or a labelled edit.
enum class TConditionControlKind { CheckBox, Edit };

struct TConditionControl {
  std::string_view Name;
  TConditionControlKind Kind;
  std::string_view Text;  // the check box's text or the edit's label; for Tr
  std::string_view Hint;  // for Tr; empty: none
  bool TConditions::* Flag = nullptr;         // a check box's value
  std::string TConditions::* Field = nullptr;  // an edit's value
};

// The dialog's controls, top to bottom.
std::span<const TConditionControl> ConditionControls();
// The row of ConditionControls() the dialog opens with the focus in: the
// control named `focus` (a refused edit, its text selected), else the first.
int ConditionsFocusRow(std::string_view focus);
// Its caption (for Tr), as the File menu's item names it without the dots.
inline constexpr std::string_view kConditionsCaption = TrMark("Условия");

// One item of the laid-out dialog: a check box, an edit's label, an edit,
// or one of its two buttons, with its text (for Tr; an edit's is its value)
// and its place in dialog units. Items come in the tab order; a label takes
// no focus, OK is the default button and Cancel the one Escape presses.
enum class TConditionsItemRole { CheckBox, Label, Edit, Accept, Cancel };

struct TConditionsItem {
  TConditionsItemRole Role;
  int Control = -1;  // its row in ConditionControls(); -1 for the buttons
  std::string_view Text{};
  TPlace Place{};
};

struct TConditionsDialogLayout {
  int Width = 0;
  int Height = 0;
  std::vector<TConditionsItem> Items{};
};
// A row per control, the label to the left of its edit, the buttons at the
// bottom right, in dialog units of the dialog's font (a quarter of its
// average character width across, an eighth of its height down): the
// Windows dialog's template and the Linux dialog's places.
TConditionsDialogLayout ConditionsDialogLayout();

// A refused text: the edit it is in and what the error box says (in the
// current language, the field named).
struct TConditionRefusal {
  std::string_view control;
  std::string message;
};

// The rules the run is given, or the first refusal in the dialog's order.
struct TConditionsReading {
  TRecordRules rules{};
  std::optional<TConditionRefusal> refusal{};
};
TConditionsReading ReadConditions(const TConditions& conditions);

// The line under the power fields: which conditions are on, in the current
// language; empty when none is.
std::string ConditionsLine(const TConditions& conditions);

// The settings file's keys, in its one section. A missing key reads as the
// condition off (empty); only keys whose value differs from `loaded` (or
// that the file lacks while not off) are written.
void LoadConditions(TConditions& conditions, const TIniFile& settings);
void SaveConditions(const TConditions& conditions, const TConditions& loaded, TIniFile& settings);

}  // namespace norvane
