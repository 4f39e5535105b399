#pragma once

// Which of the three values a record's MODE takes: CW, SSB (the phone
// value) or the value of every other mode.

#include <string_view>

namespace norvane {

enum class TModeGroup { CW, Phone, Other };

// `mode`: the data of the record's first MODE field (blanks around it
// allowed, any case). CW is CW. SSB, USB and LSB are phone; with
// `phoneModes`, so are AM, FM, DIGITALVOICE (whatever its submode: C4FM,
// DMR, DSTAR, FREEDV, M17) and those voice modes written as modes. Every
// other mode, and a record without MODE, is Other.
TModeGroup GroupOfMode(std::string_view mode, bool phoneModes);

}  // namespace norvane
