// What the error box shows: the text of a failure a handler raised, and the
// caption. Both windows' handler guards use it; standard C++ only.
#pragma once

#include <string>
#include <string_view>

namespace norvane {

// The application title: the caption of the error box.
inline constexpr std::string_view kApplicationTitle = "Norvane";

// The failure's message as the error box shows it (UTF-8), in the user's
// language where the catalog has it (Tr): a full stop is
// appended when the last character's code is above that of ".". (In UTF-8
// a character's last byte is above "." exactly when its code is.)
std::string ErrorBoxText(std::string_view message);

// The message of the failure being handled: an exception's what(), "Out of
// memory" for a failed allocation, "Unknown failure" for anything thrown
// that is no exception. Call it only inside a catch block.
std::string CurrentFailureMessage();

}  // namespace norvane
