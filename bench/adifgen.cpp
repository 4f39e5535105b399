// Made-up ADIF log content for the benchmarks (see adifgen.h).
#include "adifgen.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace norvane::bench {

namespace {

// Builds made-up ADIF log text: a fixed header, then records put together from the tables of
// stations, names, comments, powers and bands. One 64-bit state feeds every random choice, so a
// record depends on the seed and on the draws made before it; adding or dropping a draw changes
// the records that follow. A running clock keeps the records in time order. Call, times, frequency
// and reports are worked out first, then appended to the caller's string as fields, with a few
// last draws for the optional ones.
struct TStation {
  std::string_view Prefix;
  std::string_view Qth;
  std::string_view Grid;  // field, square and subsquare
};

// The array size must match the number of entries: with too few, the rest are filled with empty
// views, and the call sign code reads the last character of the prefix.
constexpr std::array<TStation, 40> kStations{{
    {"DL", "Berlin", "JO62qm"},      {"DK", "Hamburg", "JO53aj"},
    {"G", "Manchester", "IO83vl"},   {"M0", "Bristol", "IO81qk"},
    {"F", "Lyon", "JN25ds"},         {"I", "Milano", "JN45nl"},
    {"EA", "Madrid", "IN80dj"},      {"SP", "Krakow", "KN09xb"},
    {"OK", "Praha", "JO70fb"},       {"HA", "Budapest", "JN97mm"},
    {"UA", "Moskva", "KO85ts"},      {"R", "Kazan", "LO55rs"},
    {"UR", "Kyiv", "KO50fk"},        {"JA", "Tokyo", "PM95tq"},
    {"K", "Dallas", "EM12ks"},       {"W", "Denver", "DM79lq"},
    {"N", "Seattle", "CN87tn"},      {"VE", "Toronto", "FN03gq"},
    {"VK", "Sydney", "QF56od"},      {"ZL", "Auckland", "RF73jc"},
    {"PY", "Sao Paulo", "GG66qk"},   {"LU", "Buenos Aires", "GF05to"},
    {"ON", "Gent", "JO11ub"},        {"PA", "Utrecht", "JO22ob"},
    {"OH", "Helsinki", "KP20le"},    {"SM", "Stockholm", "JO99bh"},
    {"LA", "Bergen", "JP20kj"},      {"OZ", "Odense", "JO45vi"},
    {"YU", "Beograd", "KN04fs"},     {"S5", "Ljubljana", "JN76gb"},
    {"9A", "Zagreb", "JN75wt"},      {"LZ", "Sofia", "KN12pq"},
    {"YO", "Brasov", "KN25sp"},      {"4X", "Haifa", "KM72jt"},
    {"ZS", "Cape Town", "JF96fb"},   {"VU", "Bangalore", "MK82ux"},
    {"BY", "Beijing", "OM89ev"},     {"EI", "Cork", "IO51tv"},
    {"CT", "Lisboa", "IM58jr"},      {"OE", "Graz", "JN77rb"},
}};

constexpr std::array<std::string_view, 40> kNames{
    "Hans",  "Peter", "John",   "Michel", "Giorgio", "Jose",   "Piotr",  "Jan",
    "Laszlo", "Sergey", "Oleg", "Taro",   "Bob",     "Jim",    "Dave",   "Mike",
    "Ian",   "Bruce", "Carlos", "Diego",  "Luc",     "Willem", "Matti",  "Lars",
    "Ole",   "Nils",  "Dragan", "Marko",  "Ivan",    "Nikolay", "Andrei", "Avi",
    "Pieter", "Ravi", "Wei",    "Sean",   "Rui",     "Franz",  "Tom",    "Alex",
};

constexpr std::array<std::string_view, 24> kComments{
    "Tnx fer QSO, 73",
    "QSL via bureau",
    "QSL via LoTW",
    "first QSO with this station",
    "worked during the contest",
    "nice signal, hope to meet again",
    "portable from a summit",
    "weak signal, QSB",
    "new DXCC entity",
    "ant dipole at 10 m, rig 100 W",
    "eQSL sent",
    "met on the club net",
    "pileup, worked in second call",
    "long path opening",
    "mobile on the highway",
    "old friend from the radio club",
    "QRM from a nearby contest station",
    "sked arranged by email",
    "QSL card received",
    "the band was wide open",
    "POTA activation",
    "Field Day station",
    "short QSO, rain static",
    "asked for QSL direct",
};

constexpr std::array<std::string_view, 8> kPowers{"100", "5", "50", "10", "1000", "400", "25", "75"};

// The values index kModeNames in AppendRecord, so both must keep the same order. A mode without a
// case of its own in the frequency switch is treated as FM.
enum EMode { kCW, kSSB, kFT8, kRTTY, kFM };

// The low end of a range can be drawn, the high end cannot. CW and RTTY ranges must not be empty
// in any band, as only SSB and FM are checked for a missing range.
struct TBand {
  std::string_view Name;
  std::uint32_t CwLow, CwHigh;    // kHz
  std::uint32_t SsbLow, SsbHigh;  // kHz; 0 where the band has no phone
  std::uint32_t Ft8;              // dial, kHz
  std::uint32_t RttyLow, RttyHigh;
  std::uint32_t FmLow, FmHigh;    // 0 where the band has no FM
};

constexpr std::array<TBand, 12> kBands{{
    {"160m", 1810, 1838, 1843, 1990, 1840, 1838, 1842, 0, 0},
    {"80m", 3500, 3570, 3600, 3800, 3573, 3580, 3600, 0, 0},
    {"40m", 7000, 7040, 7060, 7200, 7074, 7040, 7050, 0, 0},
    {"30m", 10100, 10130, 0, 0, 10136, 10140, 10150, 0, 0},
    {"20m", 14000, 14070, 14125, 14350, 14074, 14080, 14099, 0, 0},
    {"17m", 18068, 18095, 18111, 18168, 18100, 18101, 18109, 0, 0},
    {"15m", 21000, 21070, 21151, 21450, 21074, 21080, 21120, 0, 0},
    {"12m", 24890, 24915, 24940, 24990, 24915, 24920, 24929, 0, 0},
    {"10m", 28000, 28070, 28300, 28700, 28074, 28080, 28150, 29600, 29680},
    {"6m", 50000, 50100, 50100, 50300, 50313, 50300, 50310, 51400, 51600},
    {"2m", 144050, 144100, 144200, 144400, 144174, 144600, 144700, 145200, 145575},
    {"70cm", 432050, 432100, 432200, 432400, 432174, 432600, 432700, 433400, 433575},
}};

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  // An era is 400 years, or 146097 days, and years are counted from 1 March so that the leap day
  // comes last. Day 17897 becomes 737365: era 5, day 6880 of it, year 18, day 306 from March,
  // month index 10, which is 1 January.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the added one: 18 + 2000 + 1
  // = 2019.
  y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

// Pads with zeros on the left up to `width`; a longer number is written in full, never cut.
void AppendDigits(std::string& out, std::uint64_t value, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  for (int n = static_cast<int>(res.ptr - buf); n < width; ++n) out += '0';
  out.append(buf, res.ptr);
}

// Hz as MHz with six decimals, e.g. 14025300 -> "14.025300".
std::string Megahertz(std::uint64_t hz) {
  std::string s;
  AppendDigits(s, hz / 1000000, 1);
  s += '.';
  // The padding keeps the place value: 7040300 Hz gives "7.040300", where unpadded digits would
  // read "7.40300".
  AppendDigits(s, hz % 1000000, 6);
  return s;
}

constexpr std::int64_t kFirstDay = 17897;  // 2019-01-01

}  // namespace

void AppendField(std::string& out, std::string_view name, std::string_view data) {
  out += '<';
  out += name;
  out += ':';
  // The length counts the bytes of the data alone, not the space after it: "DL5AB" as CALL gives
  // "<CALL:5>DL5AB ".
  AppendDigits(out, data.size(), 1);
  out += '>';
  out += data;
  out += ' ';
}

std::string LogHeader() {
  std::string h = "Norvane benchmark log, generated by norvane-genlog\r\n";
  AppendField(h, "ADIF_VER", "3.1.4");
  h += "\r\n";
  AppendField(h, "PROGRAMID", "norvane-genlog");
  h += "\r\n";
  AppendField(h, "PROGRAMVERSION", "0.1.0.0");
  h += "\r\n";
  // A fixed time, not the clock's, so that repeated runs give the same header.
  AppendField(h, "CREATED_TIMESTAMP", "20240101 000000");
  h += "\r\n<EOH>\r\n";
  return h;
}

// The state moves on by an odd constant, so it takes all 2^64 values before it repeats; the shifts
// and multiplications only scramble the returned copy.
std::uint64_t TLogGenerator::Next() {
  // splitmix64
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// `n` must not be zero, as it is the divisor. Plain arithmetic is used because the results of the
// standard distributions differ between libraries.
std::size_t TLogGenerator::Below(std::size_t n) { return static_cast<std::size_t>((Next() >> 11) % n); }

bool TLogGenerator::Chance(unsigned percent) { return Below(100) < percent; }

void TLogGenerator::AppendRecord(std::string& out, EPower power, bool lineBreak,
                                 std::size_t hugeComment) {
  // Moves on by 30 to 2729 seconds per record, counted from midnight of kFirstDay, so days roll
  // over by themselves.
  clock_ += 30 + static_cast<std::int64_t>(Below(45 * 60));
  const std::int64_t day = kFirstDay + clock_ / 86400;
  const auto second = static_cast<std::uint64_t>(clock_ % 86400);

  // The mode mix: CW 30%, SSB 30%, FT8 25%, RTTY 8%, FM 7%.
  const std::size_t roll = Below(100);
  // The limits are running sums of the shares: rolls 85 to 92 are the 8% of RTTY, 93 to 99 the 7%
  // of FM.
  const EMode mode = roll < 30 ? kCW : roll < 60 ? kSSB : roll < 85 ? kFT8 : roll < 93 ? kRTTY : kFM;

  const TBand* band;
  // Draws again until the band has the mode; an empty range would make Below divide by zero.
  do {
    band = &kBands[Below(kBands.size())];
  } while ((mode == kSSB && band->SsbLow == 0) || (mode == kFM && band->FmLow == 0));

  std::uint64_t hz;
  switch (mode) {
    case kCW:
      hz = (band->CwLow + Below(band->CwHigh - band->CwLow)) * 1000ULL + Below(10) * 100;
      break;
    case kSSB:
      hz = (band->SsbLow + Below(band->SsbHigh - band->SsbLow)) * 1000ULL;
      break;
    case kFT8:
      hz = band->Ft8 * 1000ULL + 200 + Below(2600);
      break;
    case kRTTY:
      hz = (band->RttyLow + Below(band->RttyHigh - band->RttyLow)) * 1000ULL + Below(10) * 100;
      break;
    default:
      // The integer division rounds down to a 25 kHz step: 29637 kHz becomes 29625 kHz. The low
      // ends in kBands are multiples of 25, so the result stays in the range.
      hz = (band->FmLow + Below(band->FmHigh - band->FmLow)) * 1000ULL / 25000 * 25000;
      break;
  }

  const TStation& station = kStations[Below(kStations.size())];
  std::string call(station.Prefix);
  // A prefix such as "S5" already ends with its digit; "DL" and "9A" still get one.
  if (call.back() < '0' || call.back() > '9') call += static_cast<char>('0' + Below(10));
  for (std::size_t n = 1 + Below(3); n > 0; --n) call += static_cast<char>('A' + Below(26));

  std::string date;
  int y;
  unsigned m, d;
  CivilFromDays(day, y, m, d);
  AppendDigits(date, static_cast<std::uint64_t>(y), 4);
  AppendDigits(date, m, 2);
  AppendDigits(date, d, 2);
  std::string timeOn;
  AppendDigits(timeOn, second / 3600, 2);
  AppendDigits(timeOn, second / 60 % 60, 2);
  AppendDigits(timeOn, second % 60, 2);
  // Held at 23:59:59, since the record has no end date and a time past midnight would seem to lie
  // before TIME_ON.
  const std::uint64_t off = std::min<std::uint64_t>(second + 20 + Below(300), 86399);
  std::string timeOff;
  AppendDigits(timeOff, off / 3600, 2);
  AppendDigits(timeOff, off / 60 % 60, 2);
  AppendDigits(timeOff, off % 60, 2);

  std::string sent, rcvd;
  if (mode == kFT8) {
    for (std::string* r : {&sent, &rcvd}) {
      // From -24 to +10 dB. The sign is written apart because AppendDigits takes unsigned values:
      // -7 gives "-07".
      const int db = static_cast<int>(Below(35)) - 24;
      *r += db < 0 ? '-' : '+';
      AppendDigits(*r, static_cast<std::uint64_t>(db < 0 ? -db : db), 2);
    }
  } else {
    const bool tone = mode == kCW || mode == kRTTY;
    for (std::string* r : {&sent, &rcvd}) {
      *r += '5';
      *r += static_cast<char>('3' + Below(7));
      if (tone) *r += '9';
    }
  }

  AppendField(out, "CALL", call);
  AppendField(out, "QSO_DATE", date);
  AppendField(out, "TIME_ON", timeOn);
  AppendField(out, "TIME_OFF", timeOff);
  AppendField(out, "BAND", band->Name);
  AppendField(out, "FREQ", Megahertz(hz));
  static constexpr std::string_view kModeNames[] = {"CW", "SSB", "FT8", "RTTY", "FM"};
  AppendField(out, "MODE", kModeNames[mode]);
  if (mode == kSSB) AppendField(out, "SUBMODE", hz < 10000000 ? "LSB" : "USB");
  AppendField(out, "RST_SENT", sent);
  AppendField(out, "RST_RCVD", rcvd);
  // Chance is drawn for Mixed only and a power value only when the field is written, so logs of
  // one seed but different `power` differ in more than TX_PWR.
  const bool withPower = power == EPower::Always || (power == EPower::Mixed && Chance(10));
  if (withPower) AppendField(out, "TX_PWR", kPowers[Below(kPowers.size())]);
  if (mode != kFT8 || Chance(20)) {
    AppendField(out, "NAME", kNames[Below(kNames.size())]);
    AppendField(out, "QTH", station.Qth);
  }
  // FT8 records carry the four-character grid, "JO62" instead of "JO62qm".
  AppendField(out, "GRIDSQUARE", mode == kFT8 ? station.Grid.substr(0, 4) : station.Grid);
  AppendField(out, "STATION_CALLSIGN", "R3NVN");
  if (hugeComment > 0) {
    // Filled to exactly `hugeComment` bytes, the last piece cut short: 50 bytes are 21 + 21 + 8.
    // This branch skips the draws of the ordinary comment, so the records after it differ from
    // those of a log without it.
    std::string text;
    text.reserve(hugeComment);
    static constexpr std::string_view kFill = "a very long comment, ";
    while (text.size() < hugeComment) text += kFill.substr(0, std::min(kFill.size(), hugeComment - text.size()));
    AppendField(out, "COMMENT", text);
  } else if (Chance(50)) {
    AppendField(out, "COMMENT", kComments[Below(kComments.size())]);
  }
  // Nothing follows the mark when `lineBreak` is off; the benchmarks cut exactly these five bytes
  // to get lines that are no records.
  out += "<EOR>";
  if (lineBreak) out += "\r\n";
}

}  // namespace norvane::bench
