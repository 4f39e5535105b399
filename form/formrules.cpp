// The window's rules (see formrules.h).
#include "formrules.h"

#include <algorithm>
#include <system_error>

#include "inifile.h"
#include "paths.h"
#include "powerrules.h"
#include "versionrecord.h"
#include "versiontext.h"

namespace norvane {

// Log, DialogFolder and Language are in neither table, so they stay empty here.
TFormValues DesignedValues() {
  TFormValues values;
  for (const TFlagRow& row : kFlagRows) values.*row.value = row.designed;
  for (const TPowerRow& row : kPowerRows) values.*row.text = PowerText(row.designed);
  return values;
}

// Updates `values` in place: Log is not touched, and a missing folder key keeps the folder already
// there, while the language is always replaced.
void LoadSettings(TFormValues& values, const TIniFile& settings, std::string_view decimalPoint) {
  for (const TFlagRow& row : kFlagRows) {
    // The key is read as an integer and anything but 0 is true, so "chBackup=2" loads as checked;
    // text that is no integer loads the designed value.
    values.*row.value = settings.ReadBool(kSettingsSection, row.key, row.designed);
  }
  for (const TPowerRow& row : kPowerRows) {
    const TPowerReading saved =
        ReadSavedPower(settings.ReadString(kSettingsSection, row.key, ""), decimalPoint);
    values.*row.text = saved.Ok() ? saved.text : PowerText(row.designed);
  }
  values.DialogFolder = settings.ReadString(kSettingsSection, kDialogFolderKey, values.DialogFolder);
  const std::string language = settings.ReadString(kSettingsSection, kLanguageKey, "");
  // A key that LanguageFromKey does not know becomes the empty choice, so Language holds either a
  // known key or nothing.
  values.Language = LanguageFromKey(language) ? language : std::string();
}

// Both sides of SaveSettings' comparison with `since` are built here, so they compare in canonical
// form, not as the fields or the file spell them.
std::vector<std::pair<std::string, std::string>> SettingsEntries(const TFormValues& values,
                                                                 std::string_view decimalPoint) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const TFlagRow& row : kFlagRows) entries.emplace_back(row.key, values.*row.value ? "1" : "0");
  for (const TPowerRow& row : kPowerRows) {
    const TPowerReading field = ReadPowerField(values.*row.text, decimalPoint);
    if (field.Ok()) entries.emplace_back(row.key, field.text);
  }
  if (!values.DialogFolder.empty()) entries.emplace_back(kDialogFolderKey, values.DialogFolder);
  // Has to stay the last entry, and unconditional: SaveSettings drops the language with pop_back.
  entries.emplace_back(kLanguageKey, values.Language);
  return entries;
}

void SaveSettings(const TFormValues& values, TIniFile& settings, std::string_view decimalPoint,
                  const TFormValues* since) {
  auto entries = SettingsEntries(values, decimalPoint);
  // Going back to the system's language clears a choice kept earlier; a
  // file that never had one gets none.
  constexpr std::string_view kAbsent = "\n";
  // ReadString cannot return a line break as a value, because the file is split into lines at
  // breaks. Getting kAbsent back therefore means that no value was found, which an empty default
  // could not tell from "Language=".
  if (values.Language.empty() && settings.ReadString(kSettingsSection, kLanguageKey, kAbsent) == kAbsent)
    entries.pop_back();
  if (since) {
    // A value the file holds and the user left as it was stays as the file
    // spells it.
    const auto before = SettingsEntries(*since, decimalPoint);
    // Key and value are compared together. With "chBackup=2" in the file and the box left checked,
    // both lists hold ("chBackup", "1"), so the entry goes and the file keeps its 2. The second
    // condition keeps an unchanged entry whose key the file lacks, so that it still gets written.
    std::erase_if(entries, [&](const auto& entry) {
      return std::find(before.begin(), before.end(), entry) != before.end() &&
             settings.ReadString(kSettingsSection, entry.first, kAbsent) != kAbsent;
    });
  }
  settings.WriteStrings(kSettingsSection, entries);
}

TLanguage WindowLanguage(std::string_view choice, TLanguage system) {
  return LanguageFromKey(choice).value_or(system);
}

bool ToolkitRussian(std::string_view choice, std::string_view systemLocale) {
  // A recognised choice decides alone: with "en" chosen, a Russian system locale no longer counts.
  if (const auto chosen = LanguageFromKey(choice)) return *chosen == TLanguage::Russian;
  // Cuts the locale name down to its language: "ru_RU.UTF-8" gives "ru", and a name without any
  // separator is taken whole. The comparison after it is case-sensitive.
  const std::string_view base = systemLocale.substr(0, systemLocale.find_first_of("_.@-"));
  return base == "ru";
}

void ApplyPreset(TFormValues& values, const TPresetRow& preset) {
  // Each row ties a preset's number to its field through two member pointers, so whatever text the
  // field held is replaced, even text that is no power value.
  for (const TPowerRow& row : kPowerRows) values.*row.text = PowerText(preset.powers.*row.power);
}

// Meant for a reading that is not Ok: the default branch words every fault without a case of its
// own as a missing number, so callers check Ok() first.
std::string PowerFieldHint(const TPowerRow& row, TPowerFault fault) {
  switch (fault) {
    case TPowerFault::TooManyDecimals:
      return TrFormat("Мощность %1: не больше 3 знаков после точки (0.001 Вт — это 1 мВт)", {row.key});
    case TPowerFault::TooLarge:
      return TrFormat("Мощность %1: не больше 2147483647 Вт", {row.key});
    default:
      return TrFormat("Мощность %1: введите число ватт, например 10 или 0.5", {row.key});
  }
}

std::string PowerFieldMark(const TPowerRow& row, std::string_view text,
                           std::string_view decimalPoint) {
  const TPowerReading reading = ReadPowerField(text, decimalPoint);
  return reading.Ok() ? std::string() : PowerFieldHint(row, reading.fault);
}

std::optional<TPowerRefusal> RefusedPower(const TFormValues& values, std::string_view decimalPoint) {
  for (const TPowerRow& row : kPowerRows) {
    std::string mark = PowerFieldMark(row, values.*row.text, decimalPoint);
    // The row pointer stays valid after the return, since it points into the constant table
    // kPowerRows and not into `values`.
    if (!mark.empty()) return TPowerRefusal{.row = &row, .message = std::move(mark)};
  }
  return std::nullopt;
}

TPowerValues RunValues(const TFormValues& values, std::string_view decimalPoint) {
  TPowerValues run{.CW = {}, .SSB = {}, .DIGI = {}, .OnlyNew = values.OnlyNew, .AdifRecords = values.AdifRecords};
  // Each field read once, in the table's order; the first that holds no
  // power value refuses the run.
  for (const TPowerRow& row : kPowerRows) {
    // The same reading as behind RefusedPower, so a field marked there is also the one refused
    // here. A throw leaves the caller with no partly filled values.
    TPowerReading reading = ReadPowerField(values.*row.text, decimalPoint);
    if (!reading.Ok()) throw TPowerRefused(PowerFieldHint(row, reading.fault));
    run.*row.run = std::move(reading.text);
  }
  return run;
}

std::string DialogStartFolder(const std::string& log, const std::string& lastFolder) {
  std::error_code ec;
  if (!log.empty()) {
    // A bare "log.adi" has no parent path of its own; making it absolute first gives the current
    // directory. Should that fail, `ec` must be tested before is_directory reuses it.
    const std::filesystem::path folder = std::filesystem::absolute(FileSystemPath(log), ec).parent_path();
    if (!ec && std::filesystem::is_directory(folder, ec)) {
      const std::u8string text = folder.u8string();  // UTF-8 on Windows, the bytes as they are elsewhere
      return std::string(text.begin(), text.end());
    }
  }
  if (!lastFolder.empty() && std::filesystem::is_directory(FileSystemPath(lastFolder), ec)) return lastFolder;
  return {};
}

std::string DialogOfferedName(const std::string& name, const std::string& folder) {
  const std::filesystem::path path = FileSystemPath(name);
  // A relative name, or one with no folder to compare against, is offered as it stands.
  if (folder.empty() || !path.is_absolute()) return name;
  const auto normal = [](const std::filesystem::path& p) {
    // Works on the text of the path without asking the disk, so "." and ".." parts are folded but
    // links are not resolved.
    std::filesystem::path n = p.lexically_normal();
    return n.has_filename() ? n : n.parent_path();  // "/a/b/" as "/a/b"
  };
  // With folder "/a/b/", the name "/a/b/log.adi" is offered whole; with "/a/c" only "log.adi" is.
  if (normal(path.parent_path()) == normal(FileSystemPath(folder))) return name;
  const std::u8string text = path.filename().u8string();
  return std::string(text.begin(), text.end());
}

bool CanApply(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error-code overload makes a path that cannot be examined count as no file instead of
  // throwing.
  return std::filesystem::is_regular_file(FileSystemPath(path), ec);
}

std::string StartLogPath(const std::vector<std::string>& arguments) {
  // Only the first argument is tried: when Apply cannot run on it, later ones are not looked at.
  if (arguments.size() >= 2 && CanApply(arguments[1])) return arguments[1];
  return {};
}

std::string DroppedLogPath(const std::vector<std::string>& localFiles) {
  // Folders and vanished files are passed over, so a folder dropped ahead of a log does not hide
  // the log.
  for (const std::string& path : localFiles) {
    if (CanApply(path)) return path;
  }
  return {};
}

std::string AboutText(const std::filesystem::path& executable,
                      const std::function<std::string(const std::filesystem::path&)>& shortDate) {
  const TVersionNumbers version = ReadVersionNumbers(executable);
  const std::string crlf = "\r\n";
  // What the program does is one paragraph: the box wraps it at its own
  // width, so its lines never break mid-phrase where a fixed break met the
  // box's.
  return std::string(Tr("Программа добавления данных о выходной мощности TX в файл аппаратного журнала формата ADIF")) +
         crlf + crlf +
         VersionLineText(version, shortDate(executable)) + crlf + std::string(Tr(kAboutClosingLine));
}

}  // namespace norvane
