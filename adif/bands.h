#pragma once

// ADIF's band table: the band names and the frequencies each covers, and
// which band a written BAND or FREQ names. Bytes only, no locale.

#include <cstdint>
#include <optional>
#include <string_view>

namespace norvane {

struct TBand {
  std::string_view name;  // as ADIF writes it, in small letters: "20m", "70cm"
  // Its edges in millihertz, both inside the band.
  std::uint64_t lower;
  std::uint64_t upper;
};

// The table, from the lowest band up (fewer than 64 bands: a set of them is
// a bit mask).
const TBand* Bands();
int BandCount();

// The band a name stands for, in any case, blanks around it allowed;
// nothing for a name that is no ADIF band.
std::optional<int> BandByName(std::string_view name);

// The band a FREQ field's text (megahertz, an ADIF number) lies on;
// nothing for a text that is no number, or a frequency on no band.
std::optional<int> BandOfFrequency(std::string_view megahertz);

// A FREQ field's text as millihertz; nothing for a text that is no ADIF
// number (digits with at most one decimal point, no sign), blanks around it
// allowed. Decimals past the millihertz are dropped.
std::optional<std::uint64_t> ReadMegahertz(std::string_view megahertz);

}  // namespace norvane
