// The window's rules without a toolkit: the values it starts with, loading
// and saving them, the presets, when Apply may run, which dropped file is
// taken and the about text. The presenter (presenter.h) holds TFormValues
// and calls these.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formtable.h"
#include "powernumber.h"
#include "stamp.h"
#include "texts.h"

namespace norvane {

class TIniFile;

// The values every control is designed with (formtable.h); no log.
TFormValues DesignedValues();

// The flags and power values from the settings, row by row in the table's
// order, flags first; the language choice ("ru" or "en", anything else
// is the system's). A power value is read with the user's `decimalPoint`
// (ReadSavedPower) and shown as its canonical text; a key that is missing
// or holds no power value loads the row's designed value. The dialog's
// folder comes last, as text.
void LoadSettings(TFormValues& values, const TIniFile& settings, std::string_view decimalPoint);

// What the settings keep of `values`, key by key, as SaveSettings writes
// it (the language always, empty for the system's).
std::vector<std::pair<std::string, std::string>> SettingsEntries(const TFormValues& values,
                                                                 std::string_view decimalPoint);

// The flags and the power values to the settings, in one write; the
// language choice once one was made (an empty one where the file has one). A power field
// is written as its canonical text, with a point ("CW=0.5"); a field that
// holds no power value is not written, so the file keeps the last value
// saved for it. The dialog's folder comes last, as text, once there is
// one. The file is not rewritten where it holds all of them already. A
// refused write throws. With `since` (the values as the file was read), a
// key the file holds whose value did not change since is left as the file
// spells it: only changed and missing keys are written.
void SaveSettings(const TFormValues& values, TIniFile& settings, std::string_view decimalPoint,
                  const TFormValues* since = nullptr);

// The language the window speaks for the user's choice (TFormValues::
// Language): the chosen one, or the system's (`system`) when none is.
TLanguage WindowLanguage(std::string_view choice, TLanguage system);

// Whether the toolkit's own dialogs and buttons are to be Russian: the
// window speaks Russian, and the user asked for it, by the menu or by a
// Russian system language (`systemLocale`, SystemLocaleName). In the C
// locale they stay as they are.
bool ToolkitRussian(std::string_view choice, std::string_view systemLocale);

// The preset's three powers into the power fields.
void ApplyPreset(TFormValues& values, const TPresetRow& preset);

// What a power field that holds no power value is told, and Apply refuses
// with, by the field's label (which its settings key spells) and why:
// "Мощность CW: введите число ватт, например 10 или 0.5", or that it has
// more than 3 decimals, or is above 2147483647 W.
std::string PowerFieldHint(const TPowerRow& row, TPowerFault fault);

// What the row's field is marked with while it shows `text`: its hint when
// the text holds no power value (read with the user's `decimalPoint`),
// empty when it holds one.
std::string PowerFieldMark(const TPowerRow& row, std::string_view text,
                           std::string_view decimalPoint);

// The first power field, in the table's order, that holds no power value
// when read with the user's `decimalPoint`, and its hint; nothing when all
// three hold one. Apply does not run while there is one.
struct TPowerRefusal {
  const TPowerRow* row;
  std::string message;
};
std::optional<TPowerRefusal> RefusedPower(const TFormValues& values, std::string_view decimalPoint);

// A power field holds no power value: what Apply is refused with.
class TPowerRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a run is given: the power fields' canonical texts (ReadPower, with
// the user's `decimalPoint`) and the two reading options. Throws
// TPowerRefused with RefusedPower's message when a field holds no power
// value: no text that is not one is ever handed on.
TPowerValues RunValues(const TFormValues& values, std::string_view decimalPoint);

// The folder the file dialog opens in: the current log's, where that
// folder is there, else `lastFolder` where it is there; empty otherwise.
std::string DialogStartFolder(const std::string& log, const std::string& lastFolder);

// The name the file dialog offers: `name` (the last one chosen), by its
// name alone where it lies in another folder than `folder`, the one the
// dialog opens in, so that the dialog stays there.
std::string DialogOfferedName(const std::string& name, const std::string& folder);

// Apply may run on `path`: a file (or a link to one), not a folder, is
// there. The path is UTF-8 on Windows (FileSystemPath).
bool CanApply(const std::string& path);

// The log the window starts with: the program's first argument after the
// program itself (`arguments` as the program got them, toolkit options
// taken out), when Apply may run on it; empty otherwise.
std::string StartLogPath(const std::vector<std::string>& arguments);

// The log a drop carries: the first of its local files that Apply may run
// on; empty when there is none.
std::string DroppedLogPath(const std::vector<std::string>& localFiles);

// The about box's last line.
inline constexpr std::string_view kAboutClosingLine = TrMark("© 2026 Разработчики Norvane");

// The about box's text for the executable at `executable`: what the tool
// does, its version line (VersionLineText) and the closing line. The
// version record is read first: without one, TVersionReadError is thrown
// and `shortDate` is not asked. `shortDate` gives the date of the file's
// last modification as the user's regional short date.
std::string AboutText(const std::filesystem::path& executable,
                      const std::function<std::string(const std::filesystem::path&)>& shortDate);

}  // namespace norvane
