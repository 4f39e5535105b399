// ADIF's band table and the reading of BAND and FREQ (bands.h).

#include "bands.h"

#include <algorithm>
#include <array>
#include <utility>

#include "adiftext_p.h"

namespace norvane {

namespace {

constexpr std::uint64_t kHz = 1000;             // in millihertz
constexpr std::uint64_t kMHz = 1000 * 1000 * kHz;

// Edges in kilohertz, as ADIF's table gives them in megahertz.
constexpr TBand Band(std::string_view name, double lowerMHz, double upperMHz) {
  return {name, static_cast<std::uint64_t>(lowerMHz * 1e6 + 0.5) * kHz,
          static_cast<std::uint64_t>(upperMHz * 1e6 + 0.5) * kHz};
}

constexpr std::array kBands = {
    Band("2190m", 0.1357, 0.1378),    Band("630m", 0.472, 0.479),       Band("560m", 0.501, 0.504),
    Band("160m", 1.8, 2.0),           Band("80m", 3.5, 4.0),            Band("60m", 5.06, 5.45),
    Band("40m", 7.0, 7.3),            Band("30m", 10.1, 10.15),         Band("20m", 14.0, 14.35),
    Band("17m", 18.068, 18.168),      Band("15m", 21.0, 21.45),         Band("12m", 24.890, 24.99),
    Band("10m", 28.0, 29.7),          Band("8m", 40.0, 45.0),           Band("6m", 50.0, 54.0),
    Band("5m", 54.000001, 69.9),      Band("4m", 70.0, 71.0),           Band("2m", 144.0, 148.0),
    Band("1.25m", 222.0, 225.0),      Band("70cm", 420.0, 450.0),       Band("33cm", 902.0, 928.0),
    Band("23cm", 1240.0, 1300.0),     Band("13cm", 2300.0, 2450.0),     Band("9cm", 3300.0, 3500.0),
    Band("6cm", 5650.0, 5925.0),      Band("3cm", 10000.0, 10500.0),    Band("1.25cm", 24000.0, 24250.0),
    Band("6mm", 47000.0, 47200.0),    Band("4mm", 75500.0, 81000.0),    Band("2.5mm", 119980.0, 123000.0),
    Band("2mm", 134000.0, 149000.0),  Band("1mm", 241000.0, 250000.0),  Band("submm", 300000.0, 7500000.0),
};
static_assert(kBands.size() < 64);
static_assert([] {
  for (const TBand& band : kBands) {
    if (band.name.size() > 8) return false;
  }
  return true;
}());

// The names as numbers (adiftext::Word; every name is at most 8 bytes
// and none holds a byte 0) in a table of kSlots places: each at the place
// its number's hash gives or, that one taken, at the next free one after
// it. A name is found in a step or two, and one that is no band name ends
// at a free place: a record's band is looked up in a few instructions.
struct TNameWord {
  std::uint64_t word = 0;  // 0: a free place
  int band = 0;
};
constexpr std::size_t kSlots = 128;  // a power of two, about four times the bands
static_assert(kSlots >= 2 * kBands.size());

constexpr std::size_t SlotOf(std::uint64_t word) {
  // Fibonacci hashing: the top 7 bits of the number times 2^64 / phi.
  return static_cast<std::size_t>((word * 0x9e3779b97f4a7c15ull) >> 57);
}
static_assert(kSlots == std::size_t{1} << 7);

constexpr auto kNameSlots = [] {
  std::array<TNameWord, kSlots> slots{};
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    const std::uint64_t word = adiftext::Word(kBands[i].name);
    std::size_t at = SlotOf(word);
    while (slots[at].word != 0) at = (at + 1) % kSlots;
    slots[at] = {word, static_cast<int>(i)};
  }
  return slots;
}();

}  // namespace

const TBand* Bands() { return kBands.data(); }
int BandCount() { return static_cast<int>(kBands.size()); }

std::optional<int> BandByName(std::string_view name) {
  name = adiftext::Trim(name);
  if (name.empty() || name.size() > 8) return std::nullopt;
  const std::uint64_t word = adiftext::FoldedWord(name);
  for (std::size_t at = SlotOf(word); kNameSlots[at].word != 0; at = (at + 1) % kSlots) {
    const TNameWord& slot = kNameSlots[at];
    // Equal numbers and equal sizes: the same name (a byte 0 adds nothing to a number).
    if (slot.word == word && kBands[static_cast<std::size_t>(slot.band)].name.size() == name.size()) return slot.band;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ReadMegahertz(std::string_view text) {
  text = adiftext::Trim(text);
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;  // in millihertz
  std::uint64_t scale = kMHz / 10;
  bool point = false;
  bool digits = false;
  for (const char c : text) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (!point) {
      if (whole > 100'000'000) return std::nullopt;  // past any band, and past what fits
      whole = whole * 10 + d;
    } else if (scale > 0) {
      fraction += d * scale;
      scale /= 10;
    }
  }
  if (!digits) return std::nullopt;
  return whole * kMHz + fraction;
}

std::optional<int> BandOfFrequency(std::string_view megahertz) {
  const auto at = ReadMegahertz(megahertz);
  if (!at) return std::nullopt;
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    if (*at >= kBands[i].lower && *at <= kBands[i].upper) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace norvane
