// The preview, the JSON line and the words for a refused condition
// (report.h).

#include "report.h"

#include <cstdio>

namespace norvane::cli {

namespace {

const char* WhyText(TOutsideWhy why) {
  switch (why) {
    case TOutsideWhy::None: break;
    case TOutsideWhy::NoDate: return "no QSO_DATE";
    case TOutsideWhy::BadDate: return "QSO_DATE is no date";
    case TOutsideWhy::BeforeFrom: return "before --from";
    case TOutsideWhy::AfterTo: return "after --to";
    case TOutsideWhy::NoBand: return "neither BAND nor FREQ";
    case TOutsideWhy::BadBand: return "BAND or FREQ on no ADIF band";
    case TOutsideWhy::OtherBand: return "another band";
    case TOutsideWhy::NoStation: return "neither STATION_CALLSIGN nor OPERATOR";
    case TOutsideWhy::OtherStation: return "another station";
  }
  return "";
}

constexpr const char* kGroupNames[kRecordGroups] = {"CW", "phone", "other", "kept", "outside", "repaired",
                                                     "unreadable"};

// A text of a log shown on the terminal: control bytes as '?'.
std::string Plain(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", u);
          out += hex;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

std::vector<std::string> PreviewLines(const TApplyOutcome& outcome, const TPowerValues& values) {
  const TRuleCounts& counts = outcome.Groups;
  const bool stamps = values.Rules.Stamp;
  std::string summary;
  const auto add = [&](std::string part) {
    if (!summary.empty()) summary += ", ";
    summary += part;
  };
  if (stamps) {
    add("CW " + std::to_string(counts[TRecordGroup::CW]) + " -> " + values.CW + " W");
    add("phone " + std::to_string(counts[TRecordGroup::Phone]) + " -> " + values.SSB + " W");
    add("other " + std::to_string(counts[TRecordGroup::Other]) + " -> " + values.DIGI + " W");
  }
  for (int g = static_cast<int>(TRecordGroup::Kept); g < kRecordGroups; ++g) {
    add(std::string(kGroupNames[g]) + " " + std::to_string(counts.of[static_cast<std::size_t>(g)]));
  }
  std::vector<std::string> lines{summary};
  for (int g = 0; g < kRecordGroups; ++g) {
    std::string line;
    for (const TNamedRecord& named : counts.named) {
      if (static_cast<int>(named.group) != g) continue;
      line += line.empty() ? "  " + std::string(kGroupNames[g]) + ": " : ", ";
      line += "#" + std::to_string(named.number) + " " + (named.call.empty() ? "(no CALL)" : Plain(named.call)) +
              " " + (named.date.empty() ? "(no QSO_DATE)" : Plain(named.date));
      if (named.why != TOutsideWhy::None) line += std::string(" (") + WhyText(named.why) + ")";
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string JsonLine(std::string_view file, bool written, const TRuleCounts& counts, std::string_view error) {
  std::string out = "{\"file\":";
  AppendJsonString(out, file);
  out += written ? ",\"written\":true" : ",\"written\":false";
  const char* keys[kRecordGroups] = {"cw", "phone", "other", "kept", "outside", "repaired", "unreadable"};
  for (int g = 0; g < kRecordGroups; ++g) {
    out += ",\"";
    out += keys[g];
    out += "\":" + std::to_string(counts.of[static_cast<std::size_t>(g)]);
  }
  if (!error.empty()) {
    out += ",\"error\":";
    AppendJsonString(out, error);
  }
  return out + "}";
}

std::string ConditionProblem(std::string_view option, std::string_view value, const TConditionReading& reading) {
  std::string head = std::string(option) + "=" + Plain(value) + ": ";
  switch (reading.fault) {
    case TConditionFault::None: return {};
    case TConditionFault::NotADate: return head + "not a date: write it 2026-06-20 or 20260620";
    case TConditionFault::NoSuchDay: return head + "no such day";
    case TConditionFault::EmptyRange: return head + "the range is empty: --from comes after --to";
    case TConditionFault::UnknownBand:
      return head + "'" + Plain(reading.item) + "' is no ADIF band name (such as 160m, 40m, 20m, 6m, 2m, 70cm)";
    case TConditionFault::EmptyList:
      return head + (option == "--band" ? "the list is empty: name at least one band, such as 20m"
                                        : "the list is empty: name at least one call");
    case TConditionFault::BadCall: return head + "'" + Plain(reading.item) + "' is no call";
  }
  return head;
}

std::string UndoRefusalText(const TUndoRefused& refused) {
  const std::string path = Plain(refused.Path());
  switch (refused.Why()) {
    case TUndoRefusal::NoBackup: return "no backup: " + path + " does not exist";
    case TUndoRefusal::BackupNotALog: return "the backup " + path + " is not an ADIF log (neither <EOH> nor <EOR>)";
    case TUndoRefusal::NoNote: return "no note of the last run beside the backup (" + path + ")";
    case TUndoRefusal::LogChanged: return path + " changed since the last run";
    case TUndoRefusal::BackupChanged: return "the backup " + path + " changed since the last run";
  }
  return path;
}

}  // namespace norvane::cli
