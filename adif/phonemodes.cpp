// The mode groups (phonemodes.h).

#include "phonemodes.h"

#include "adiftext_p.h"

namespace norvane {

TModeGroup GroupOfMode(std::string_view mode, bool phoneModes) {
  using adiftext::Word;
  mode = adiftext::Trim(mode);
  if (mode.size() > 8) {
    return phoneModes && adiftext::EqualsFolded(mode, "digitalvoice") ? TModeGroup::Phone : TModeGroup::Other;
  }
  // No mode name holds a byte 0, so that equal words are equal names.
  switch (adiftext::FoldedWord(mode)) {
    case Word("cw"): return TModeGroup::CW;
    case Word("ssb"):
    case Word("usb"):
    case Word("lsb"): return TModeGroup::Phone;
    case Word("am"):
    case Word("fm"):
    case Word("c4fm"):
    case Word("dmr"):
    case Word("dstar"):
    case Word("freedv"):
    case Word("m17"): return phoneModes ? TModeGroup::Phone : TModeGroup::Other;
    default: break;
  }
  return TModeGroup::Other;
}

}  // namespace norvane
