// The conditions dialog of the Windows window: a modal dialog made from a
// template built in memory from form/'s layout of it (ConditionsDialogLayout:
// a check box or a labelled edit for each condition control, OK and
// Cancel, placed in dialog units). It shows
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
