// The window's rules without a toolkit: the values it starts with, loading
// and saving them, the presets, when Apply may run, which dropped file is
// taken and the about text. The view shows TFormValues and calls these; it
// decides nothing of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formtable.h"
#include "stamp.h"

namespace norvane {

class TIniFile;

// The values every control is designed with (formtable.h); no log.
TFormValues DesignedValues();

// The flags and power values from the settings, row by row in the table's
// order, flags first. A number is read with the user's `decimalPoint` and
// rounded (RoundHalfEven); one that has no 64-bit whole value throws
// TInvalidOperation, which ends the load: the rows not reached keep what
// `values` held. The dialog's folder comes last, as text.
void LoadSettings(TFormValues& values, const TIniFile& settings, std::string_view decimalPoint);

// The flags and the power fields read as whole numbers (ReadWholeNumber)
// to the settings, row by row, then the dialog's folder once there is one;
// a refused write throws and ends the save.
void SaveSettings(const TFormValues& values, TIniFile& settings);

// The preset's three powers into the power fields.
void ApplyPreset(TFormValues& values, const TPresetRow& preset);

// What a run is given: the power texts as shown and the two reading options.
TPowerValues RunValues(const TFormValues& values);

// The folder the file dialog opens in: the current log's, where that
// folder is there, else `lastFolder` where it is there; empty otherwise.
std::string DialogStartFolder(const std::string& log, const std::string& lastFolder);

// Apply may run on `path`: a file (or a link to one), not a folder, is
// there.
bool CanApply(const std::string& path);

// The log the window starts with: the program's first argument after the
// program itself (`arguments` as the program got them, toolkit options
// taken out), when Apply may run on it; empty otherwise.
std::string StartLogPath(const std::vector<std::string>& arguments);

// The log a drop carries: the first of its local files that Apply may run
// on; empty when there is none.
std::string DroppedLogPath(const std::vector<std::string>& localFiles);

// The about box's last line.
inline constexpr std::string_view kAboutClosingLine = "© 2026 Разработчики Norvane";

// The about box's text for the executable at `executable`: what the tool
// does, its version line (VersionLineText) and the closing line. The
// version record is read first: without one, TVersionReadError is thrown
// and `shortDate` is not asked. `shortDate` gives the date of the file's
// last modification as the user's regional short date.
std::string AboutText(const std::filesystem::path& executable,
                      const std::function<std::string(const std::filesystem::path&)>& shortDate);

}  // namespace norvane
