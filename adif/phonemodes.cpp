// The mode groups (phonemodes.h).

#include "phonemodes.h"

#include "adiftext_p.h"

namespace norvane {

TModeGroup GroupOfMode(std::string_view mode, bool phoneModes) {
  using adiftext::EqualsFolded;
  mode = adiftext::Trim(mode);
  if (EqualsFolded(mode, "cw")) return TModeGroup::CW;
  for (const std::string_view ssb : {"ssb", "usb", "lsb"}) {
    if (EqualsFolded(mode, ssb)) return TModeGroup::Phone;
  }
  if (phoneModes) {
    for (const std::string_view voice : {"am", "fm", "digitalvoice", "c4fm", "dmr", "dstar", "freedv", "m17"}) {
      if (EqualsFolded(mode, voice)) return TModeGroup::Phone;
    }
  }
  return TModeGroup::Other;
}

}  // namespace norvane
