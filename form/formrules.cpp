// The window's rules (see formrules.h).
#include "formrules.h"

#include <system_error>

#include "inifile.h"
#include "powerrules.h"
#include "versionrecord.h"
#include "versiontext.h"

namespace norvane {

TFormValues DesignedValues() {
  TFormValues values;
  for (const TFlagRow& row : kFlagRows) values.*row.value = row.designed;
  for (const TPowerRow& row : kPowerRows) values.*row.text = PowerText(row.designed);
  return values;
}

void LoadSettings(TFormValues& values, const TIniFile& settings, std::string_view decimalPoint) {
  for (const TFlagRow& row : kFlagRows) {
    values.*row.value = settings.ReadBool(kSettingsSection, row.key, row.designed);
  }
  for (const TPowerRow& row : kPowerRows) {
    values.*row.text = PowerText(
        RoundHalfEven(settings.ReadFloat(kSettingsSection, row.key, row.designed, decimalPoint)));
  }
  values.DialogFolder = settings.ReadString(kSettingsSection, kDialogFolderKey, values.DialogFolder);
}

void SaveSettings(const TFormValues& values, TIniFile& settings) {
  for (const TFlagRow& row : kFlagRows) {
    settings.WriteBool(kSettingsSection, row.key, values.*row.value);
  }
  for (const TPowerRow& row : kPowerRows) {
    settings.WriteInteger(kSettingsSection, row.key, ReadWholeNumber(values.*row.text));
  }
  if (!values.DialogFolder.empty()) settings.WriteString(kSettingsSection, kDialogFolderKey, values.DialogFolder);
}

void ApplyPreset(TFormValues& values, const TPresetRow& preset) {
  for (const TPowerRow& row : kPowerRows) values.*row.text = PowerText(preset.powers.*row.power);
}

TPowerValues RunValues(const TFormValues& values) {
  return {.CW = values.CW,
          .SSB = values.SSB,
          .DIGI = values.DIGI,
          .OnlyNew = values.OnlyNew,
          .AdifRecords = values.AdifRecords};
}

std::string DialogStartFolder(const std::string& log, const std::string& lastFolder) {
  std::error_code ec;
  if (!log.empty()) {
    const std::filesystem::path folder = std::filesystem::absolute(log, ec).parent_path();
    if (!ec && std::filesystem::is_directory(folder, ec)) return folder.string();
  }
  if (!lastFolder.empty() && std::filesystem::is_directory(lastFolder, ec)) return lastFolder;
  return {};
}

bool CanApply(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string StartLogPath(const std::vector<std::string>& arguments) {
  if (arguments.size() >= 2 && CanApply(arguments[1])) return arguments[1];
  return {};
}

std::string DroppedLogPath(const std::vector<std::string>& localFiles) {
  for (const std::string& path : localFiles) {
    if (CanApply(path)) return path;
  }
  return {};
}

std::string AboutText(const std::filesystem::path& executable,
                      const std::function<std::string(const std::filesystem::path&)>& shortDate) {
  const TVersionNumbers version = ReadVersionNumbers(executable);
  const std::string crlf = "\r\n";
  return "Программа добавления данных о выходной мощности TX" + crlf +
         "в файл аппаратного журнала формата ADIF" + crlf + crlf +
         VersionLineText(version, shortDate(executable)) + crlf + std::string(kAboutClosingLine);
}

}  // namespace norvane
