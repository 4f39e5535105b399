// What norvane-cli prints of the rules beyond the three values: the
// preview of a run by group, its JSON line, and the words for a condition
// it refuses. English, as the rest of norvane-cli's own texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conditions.h"
#include "powervalues.h"
#include "undo.h"

namespace norvane::cli {

// The preview: "CW 3 -> 5 W, phone 2 -> 100 W, other 1 -> 0.5 W, kept 0,
// outside 4, repaired 1, unreadable 1", then a line for each group with
// records named: "  outside: #2 K1AB 20250101 (before --from), #5 ...".
// Without stamping (repair only) the first three groups are left out.
std::vector<std::string> PreviewLines(const TApplyOutcome& outcome, const TPowerValues& values);

// One JSON object, on one line: the file, whether it was written, the
// counts by group, and the error where the file failed (`error` not empty).
std::string JsonLine(std::string_view file, bool written, const TRuleCounts& counts, std::string_view error);

// Why an option's condition is refused: "--from=2026-13-01: no such day".
std::string ConditionProblem(std::string_view option, std::string_view value, const TConditionReading& reading);

// Why an undo was refused: "log.bak changed since the last run".
std::string UndoRefusalText(const TUndoRefused& refused);

}  // namespace norvane::cli
