// The preview, the JSON line and the words for a refused condition
// (report.h).

#include "report.h"

#include <cstdio>

namespace norvane::cli {

namespace {

// `PreviewLines` asks only for reasons other than `None`. The switch has no default, so a compiler
// can warn when a new reason lacks its text; until then such a reason gives an empty string.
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

// Indexed by the number of a `TRecordGroup`, so the order must follow that enum, and `keys` in
// `JsonLine` must follow it too.
constexpr const char* kGroupNames[kRecordGroups] = {"CW", "phone", "other", "kept", "outside", "repaired",
                                                     "unreadable"};

// A text of a log shown on the terminal: control bytes as '?'.
std::string Plain(std::string_view text) {
  // One '?' for each control byte, so the length stays the same and a line break or ESC in a CALL
  // cannot split or restyle the preview line. Bytes from 0x80 up pass unchanged.
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// The length of the UTF-8 sequence at the start of `text` (1 to 4), or 0
// when it is no well-formed one (a stray continuation byte, an overlong
// form, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8Length(std::string_view text) {
  // `text` must not be empty: byte 0 is read before any check of the size.
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = at(0);
  if (b < 0x80) return 1;
  std::size_t n = 0;
  // Four lead bytes narrow this range. E0 needs A0 or more, as E0 80 80 would be overlong; ED
  // stops at 9F, as ED A0 80 would be the surrogate U+D800; F0 needs 90 or more, again against
  // overlong forms; F4 stops at 8F, as F4 90 80 80 would be U+110000.
  unsigned char low = 0x80, high = 0xbf;  // the second byte's range
  if (b >= 0xc2 && b <= 0xdf) {
    n = 2;
  } else if (b >= 0xe0 && b <= 0xef) {
    n = 3;
    if (b == 0xe0) low = 0xa0;
    if (b == 0xed) high = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    n = 4;
    if (b == 0xf0) low = 0x90;
    if (b == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The size is tested first, so `at(1)` and the loop below never read past the end of a sequence
  // cut short.
  if (text.size() < n || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (at(i) < 0x80 || at(i) > 0xbf) return 0;
  }
  return n;
}

// A JSON string: quotes, backslashes and control characters escaped, and
// each byte that is not part of well-formed UTF-8 given as U+FFFD.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      const std::size_t n = Utf8Length(text.substr(i));
      // Only one byte is used up here, so the search starts again at the next. E2 82 41 gives
      // U+FFFD twice and then "A", and a good character after a broken one is not lost.
      if (n == 0) {
        out += "\xEF\xBF\xBD";
      } else {
        out.append(text.substr(i, n));
        // The loop's own `++i` takes the last byte of the sequence.
        i += n - 1;
      }
      continue;
    }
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
  // Relies on `Kept` and the groups after it standing last in the enum. These counts are shown
  // even when they are zero.
  for (int g = static_cast<int>(TRecordGroup::Kept); g < kRecordGroups; ++g) {
    add(std::string(kGroupNames[g]) + " " + std::to_string(counts.of[static_cast<std::size_t>(g)]));
  }
  std::vector<std::string> lines{summary};
  // Goes over all groups, including the three the summary may have left out. The named records are
  // scanned once for each group, so lines follow the group order and records within a line keep
  // their order in `counts.named`.
  for (int g = 0; g < kRecordGroups; ++g) {
    std::string line;
    for (const TNamedRecord& named : counts.named) {
      if (static_cast<int>(named.group) != g) continue;
      // The first record of a group starts the line with its heading and later ones add a comma; a
      // line still empty afterwards means the group has no named records and is skipped.
      line += line.empty() ? "  " + std::string(kGroupNames[g]) + ": " : ", ";
      line += '#';
      line += std::to_string(named.number) + " " + (named.call.empty() ? "(no CALL)" : Plain(named.call)) +
              " " + (named.date.empty() ? "(no QSO_DATE)" : Plain(named.date));
      if (named.why != TOutsideWhy::None) line += std::string(" (") + WhyText(named.why) + ")";
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Returns the object without a line break, which is left to the caller. A path with bytes that are
// not UTF-8 comes out with U+FFFD in their place, so it may not lead back to the file.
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
  // Built before the fault is known; `None` discards it and returns an empty string, which here
  // means no problem.
  std::string head = std::string(option) + "=" + Plain(value) + ": ";
  switch (reading.fault) {
    case TConditionFault::None: return {};
    case TConditionFault::NotADate: return head + "not a date: write it 2026-06-20 or 20260620";
    case TConditionFault::NoSuchDay: return head + "no such day";
    case TConditionFault::EmptyRange: return head + "the range is empty: --from comes after --to";
    case TConditionFault::UnknownBand:
      return head + "'" + Plain(reading.item) + "' is no ADIF band name (such as 160m, 40m, 20m, 6m, 2m, 70cm)";
    case TConditionFault::EmptyList:
      // Every option other than "--band" gets the wording about calls, so a new list option needs
      // its own case here.
      return head + (option == "--band" ? "the list is empty: name at least one band, such as 20m"
                                        : "the list is empty: name at least one call");
    case TConditionFault::BadCall: return head + "'" + Plain(reading.item) + "' is no call";
  }
  return head;
}

std::string UndoRefusalText(const TUndoRefused& refused) {
  // The path's role depends on the reason: the texts take it as the log for `LogChanged` and as
  // the backup for `NoBackup`, `BackupNotALog` and `BackupChanged`. Code that throws a refusal
  // must fill it to match.
  const std::string path = Plain(refused.Path());
  switch (refused.Why()) {
    case TUndoRefusal::NoBackup: return "no backup: " + path + " does not exist";
    case TUndoRefusal::BackupNotALog: return "the backup " + path + " is not an ADIF log (neither <EOH> nor <EOR>)";
    case TUndoRefusal::NoNote: return "no note of the last run beside the backup (" + path + ")";
    case TUndoRefusal::LogChanged: return path + " changed since the last run";
    case TUndoRefusal::BackupChanged: return "the backup " + path + " changed since the last run";
  }
  // Reached only by a reason without a case above; the path then stands alone.
  return path;
}

}  // namespace norvane::cli
