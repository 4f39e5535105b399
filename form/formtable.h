// The window's values without a toolkit, and the one table of what the
// settings keep and the presets set: each control's settings key and
// designed value stand in one row, so that the state the window is built
// with and the value a missing key loads to cannot disagree, and renaming a
// control cannot rename its key.
#pragma once

#include <string>
#include <string_view>

#include "powernumber.h"
#include "powervalues.h"

namespace norvane {

// What the window's fields and check boxes hold. The power texts are the
// fields' texts as shown, which need not be power values (pasted text is
// not filtered); the log is the file field's path, in the system's
// encoding.
struct TFormValues {
  std::string Log;
  std::string CW;
  std::string SSB;
  std::string DIGI;
  bool OnlyNew = false;
  bool Backup = false;
  bool OpenAfter = false;
  bool AdifRecords = false;
  // The folder the file dialog was last used in; empty until it is.
  std::string DialogFolder{};
  // The language the user chose in the menu (LanguageKey: "ru", "en");
  // empty: the system's.
  std::string Language{};
};

// The section the settings file keeps everything in.
inline constexpr std::string_view kSettingsSection = "Default";

// The file dialog's last folder, kept as text once the dialog was used.
inline constexpr std::string_view kDialogFolderKey = "LastFolder";

// The language chosen in the menu, kept as its key ("ru", "en") once one
// was chosen; empty (or missing): the system's.
inline constexpr std::string_view kLanguageKey = "Language";

// A language menu item and the choice it stands for (TFormValues::Language).
struct TLanguageRow {
  std::string_view item;
  std::string_view choice;
};

inline constexpr TLanguageRow kLanguageRows[] = {
    {.item = "NLanguageSystem", .choice = ""},
    {.item = "NLanguageEnglish", .choice = "en"},
    {.item = "NLanguageRussian", .choice = "ru"},
};

// A check box kept in the settings as 1 or 0.
struct TFlagRow {
  std::string_view key;
  std::string_view control;
  bool TFormValues::*value;
  bool designed;  // also what a missing or unreadable key loads to
};

inline constexpr TFlagRow kFlagRows[] = {
    {.key = "chOnlyNew", .control = "chOnlyNew", .value = &TFormValues::OnlyNew, .designed = false},
    {.key = "chBackup", .control = "chBackup", .value = &TFormValues::Backup, .designed = true},
    {.key = "chOpenAfter", .control = "chOpenAfter", .value = &TFormValues::OpenAfter,
     .designed = false},
    {.key = "chAdifRecords", .control = "chAdifRecords", .value = &TFormValues::AdifRecords,
     .designed = false},
};

// A power field, kept in the settings as its power value with a point
// (powerrules.h). Its key is also the text of the label beside it.
struct TPowerRow {
  std::string_view key;
  std::string_view control;
  std::string TFormValues::*text;
  int TPowers::*power;  // the field's value in a preset
  std::string TPowerValues::*run;  // the value a run is given
  int designed;         // also what a missing or unreadable key loads to
};

inline constexpr TPowerRow kPowerRows[] = {
    {.key = "CW", .control = "rseCW", .text = &TFormValues::CW, .power = &TPowers::CW,
     .run = &TPowerValues::CW,
     .designed = kClassicQrp.CW},
    {.key = "SSB", .control = "rsePHONE", .text = &TFormValues::SSB, .power = &TPowers::SSB,
     .run = &TPowerValues::SSB,
     .designed = kClassicQrp.SSB},
    {.key = "DIGI", .control = "rseOTHER", .text = &TFormValues::DIGI, .power = &TPowers::DIGI,
     .run = &TPowerValues::DIGI,
     .designed = kClassicQrp.DIGI},
};

// A button that sets the three power fields and nothing else.
struct TPresetRow {
  std::string_view control;
  TPowers powers;
};

inline constexpr TPresetRow kPresetRows[] = {
    {.control = "btQRPp", .powers = {.CW = 1, .SSB = 1, .DIGI = 1}},
    {.control = "Button1", .powers = kClassicQrp},
    {.control = "Button2", .powers = {.CW = 100, .SSB = 100, .DIGI = 100}},
};

}  // namespace norvane
