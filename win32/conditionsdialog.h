// The conditions dialog of the Windows window: a modal dialog made from a
// template built in memory, with a check box or a labelled edit for each of
// form/'s condition controls (ConditionControls), OK and Cancel. It shows
// and gives back the model's values; reading and refusing them is the
// presenter's.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "conditionsmodel.h"

namespace norvane {

// Shows `shown` over `owner`, the focus in the control named `focus` (or
// the first); what the user accepted, nothing when cancelled.
std::optional<TConditions> RunConditionsDialog(HWND owner, const TConditions& shown, std::string_view focus);

}  // namespace norvane
