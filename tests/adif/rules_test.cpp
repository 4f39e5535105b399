// The rules beyond the three values, by ADIF's tags: the mode groups, the
// band table, the conditions' texts and their check, the repair of written
// power values, and a whole log run through them.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "adifrecords.h"
#include "adiftext_p.h"
#include "bands.h"
#include "conditions.h"
#include "phonemodes.h"
#include "powerrepair.h"

namespace norvane {
namespace {

// Each row is asked twice, with the flag off and on. The flag only moves modes from Other to
// Phone: AM, FM and the digital voice modes change, while CW, the sideband modes, FT8, RTTY, SSTV
// and an empty mode give the same group both times. AMTOR stays Other, so a match on the leading
// "AM" would fail here.
TEST(PhoneModes, EachModeTakesItsGroupsValue) {
  struct TRow {
    const char* mode;
    TModeGroup plain;
    TModeGroup phone;
  };
  const TRow rows[] = {
      {"CW", TModeGroup::CW, TModeGroup::CW},           {" cw ", TModeGroup::CW, TModeGroup::CW},
      {"SSB", TModeGroup::Phone, TModeGroup::Phone},    {"usb", TModeGroup::Phone, TModeGroup::Phone},
      {"LSB", TModeGroup::Phone, TModeGroup::Phone},    {"AM", TModeGroup::Other, TModeGroup::Phone},
      {"fm", TModeGroup::Other, TModeGroup::Phone},     {"DIGITALVOICE", TModeGroup::Other, TModeGroup::Phone},
      {"C4FM", TModeGroup::Other, TModeGroup::Phone},   {"DMR", TModeGroup::Other, TModeGroup::Phone},
      {"DSTAR", TModeGroup::Other, TModeGroup::Phone},  {"FREEDV", TModeGroup::Other, TModeGroup::Phone},
      {"M17", TModeGroup::Other, TModeGroup::Phone},    {"FT8", TModeGroup::Other, TModeGroup::Other},
      {"RTTY", TModeGroup::Other, TModeGroup::Other},   {"SSTV", TModeGroup::Other, TModeGroup::Other},
      {"AMTOR", TModeGroup::Other, TModeGroup::Other},  {"", TModeGroup::Other, TModeGroup::Other},
  };
  for (const TRow& row : rows) {
    // The expectations below are the same source lines for all rows, so the trace is what tells
    // which mode failed.
    SCOPED_TRACE(row.mode);
    EXPECT_EQ(GroupOfMode(row.mode, false), row.plain);
    EXPECT_EQ(GroupOfMode(row.mode, true), row.phone);
  }
}

TEST(Bands, NamesAndFrequenciesOnTheTable) {
  // The two fallbacks differ on purpose of the compare: if both lookups found nothing, -1 against
  // -2 would still fail.
  EXPECT_EQ(BandByName("20M").value_or(-1), BandByName("20m").value_or(-2));
  EXPECT_EQ(Bands()[*BandByName(" 70cm ")].name, "70cm");
  // Blanks are dropped around a name but not within it, so " 70cm " is found above and "70 cm" is
  // not. A number without its unit and a unit without its number are no names either.
  for (const char* none : {"", "20", "11m", "70 cm", "m"}) EXPECT_FALSE(BandByName(none)) << none;
  // Every name on the table finds its own band, in capitals too; the name
  // with a byte more in front, or a 0 byte within it, finds none.
  for (int band = 0; band < BandCount(); ++band) {
    const std::string name(Bands()[band].name);
    std::string capitals = name;
    // toupper is undefined for negative values other than EOF, and char may be signed, hence the
    // step through unsigned char.
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(BandByName(name).value_or(-1), band) << name;
    EXPECT_EQ(BandByName(capitals).value_or(-1), band) << capitals;
    // For "20m" this asks for the four bytes "2", 0, "0", "m". The length is passed with the
    // string, so the lookup has to count the 0 byte and may neither stop at it nor skip it.
    EXPECT_FALSE(BandByName(name.substr(0, 1) + std::string(1, '\0') + name.substr(1))) << name;
    EXPECT_FALSE(BandByName("x" + name)) << name;
  }
  struct TRow {
    const char* freq;
    const char* band;  // nullptr: on no band, or no number
  };
  // Frequencies are in MHz and both edges of a band belong to it: 14 and 14.35 are 20m, 14.3500001
  // is already off. 54 is the top of 6m and 54.000001 lies on 5m, while 54.0000005 falls between
  // the two and has no band, so digits below one hertz must not be rounded away. A decimal comma,
  // a sign or a unit makes the text no number.
  const TRow rows[] = {
      {"14.074", "20m"},    {"14", "20m"},        {"14.35", "20m"},     {"14.3500001", nullptr},
      {"7.0", "40m"},       {" 3.573 ", "80m"},   {"0.1357", "2190m"},  {"0.475", "630m"},
      {"54", "6m"},         {"54.000001", "5m"},  {"54.0000005", nullptr}, {"144.174", "2m"},
      {"432.2", "70cm"},    {"10368.1", "3cm"},   {"11.0", nullptr},    {"27.555", nullptr},
      {"", nullptr},        {"14,074", nullptr},  {"-14.074", nullptr}, {"14.074MHz", nullptr},
      {"1.2.3", nullptr},   {"99999999999999", nullptr},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.freq);
    const auto band = BandOfFrequency(row.freq);
    if (row.band == nullptr) {
      EXPECT_FALSE(band);
    } else {
      // ASSERT leaves the test when no band was found, as the next line dereferences the optional.
      ASSERT_TRUE(band);
      EXPECT_EQ(Bands()[*band].name, row.band);
    }
  }
}

// Number means the text can stay as written, Repaired that it names a power in another form and
// the number in watts is given, NoPower that no power can be read from it.
TEST(WrittenPower, RepairedRefusedOrKept) {
  using TKind = TWrittenPower::TKind;
  struct TRow {
    const char* data;
    TKind kind;
    // Filled in for Repaired rows only; for the other kinds the number is not compared.
    const char* number = "";
  };
  // The unit scales the number: 1.5kW gives 1500 and 0.25mW gives 0.00025, with needless zeros
  // dropped, so 0050.100W gives 50.1. Case matters for one unit: 5mw is milliwatts, but 5MW is
  // refused. A comma is taken as a decimal point in "0,500" and "1,5 kW", yet "1,500" is refused.
  // Zeros in front alone need no repair ("0100"), blanks around the number do (" 100 ").
  const TRow rows[] = {
      {"100", TKind::Number},           {"0.5", TKind::Number},          {"0100", TKind::Number},
      {".5", TKind::Number},            {"100W", TKind::Repaired, "100"}, {"100 w", TKind::Repaired, "100"},
      {"1KW", TKind::Repaired, "1000"}, {"1.5kW", TKind::Repaired, "1500"}, {"500mW", TKind::Repaired, "0.5"},
      {"5mw", TKind::Repaired, "0.005"}, {"0,5", TKind::Repaired, "0.5"}, {"5 Watts", TKind::Repaired, "5"},
      {"1 watt", TKind::Repaired, "1"}, {"2 kilowatts", TKind::Repaired, "2000"},
      {"250 milliwatts", TKind::Repaired, "0.25"}, {" 100 ", TKind::Repaired, "100"},
      {"0,500", TKind::Repaired, "0.5"}, {"0.0005kW", TKind::Repaired, "0.5"}, {"0050.100W", TKind::Repaired, "50.1"},
      {"0,5W", TKind::Repaired, "0.5"}, {"0.25mW", TKind::Repaired, "0.00025"}, {"1,5 kW", TKind::Repaired, "1500"},
      {"", TKind::NoPower},             {"   ", TKind::NoPower},          {"K", TKind::NoPower},
      {"1TT", TKind::NoPower},          {"QRP", TKind::NoPower},          {"-5", TKind::NoPower},
      {"5MW", TKind::NoPower},          {"1,500", TKind::NoPower},        {"100W PEP", TKind::NoPower},
      {"W", TKind::NoPower},            {"1.2.3", TKind::NoPower},        {"10 dBm", TKind::NoPower},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string("'") + row.data + "'");
    const TWrittenPower read = ReadWrittenPower(row.data);
    EXPECT_EQ(read.kind, row.kind);
    if (row.kind == TKind::Repaired) {
      EXPECT_EQ(read.number, row.number);
      // A repaired value is a number as it stands.
      EXPECT_EQ(ReadWrittenPower(read.number).kind, TKind::Number);
    }
  }
}

TEST(ConditionTexts, DatesBandsAndStations) {
  struct TDateRow {
    const char* text;
    TConditionFault fault;
    std::uint32_t date = 0;
  };
  // The faults separate form from calendar. A text that is neither YYYY-MM-DD nor eight digits is
  // NotADate, such as "2026-6-20"; one of the right form with an impossible month or day is
  // NoSuchDay, such as 2025-02-29. 1900 was no leap year, as it divides by 100 but not by 400.
  const TDateRow dates[] = {
      {"2026-06-20", TConditionFault::None, 20260620}, {"20260620", TConditionFault::None, 20260620},
      {" 2024-02-29 ", TConditionFault::None, 20240229}, {"2026-13-01", TConditionFault::NoSuchDay},
      {"2025-02-29", TConditionFault::NoSuchDay},       {"1900-02-29", TConditionFault::NoSuchDay},
      {"20260431", TConditionFault::NoSuchDay},          {"2026-06-00", TConditionFault::NoSuchDay},
      {"0000-01-01", TConditionFault::NoSuchDay},        {"2026/06/20", TConditionFault::NotADate},
      {"2026-6-20", TConditionFault::NotADate},          {"", TConditionFault::NotADate},
      {"yesterday", TConditionFault::NotADate},          {"202606201", TConditionFault::NotADate},
  };
  for (const TDateRow& row : dates) {
    SCOPED_TRACE(row.text);
    std::uint32_t date = 0;
    EXPECT_EQ(ReadDateText(row.text, date).fault, row.fault);
    // Rows with a fault keep the default 0, so this also checks that a failed reading leaves no
    // half-read date in the caller's variable.
    EXPECT_EQ(date, row.date);
  }
  // A QSO_DATE as a record holds it: eight digits of a day that exists.
  EXPECT_EQ(ReadQsoDate("20260620").value_or(0), 20260620u);
  EXPECT_EQ(ReadQsoDate(" 19991231 ").value_or(0), 19991231u);
  // ":" follows "9" and "/" precedes "0" in ASCII, so a digit check that is off by one at either
  // end lets one of the first texts through. "2026-6-2" has the right length of eight but is no
  // digit string: the dashes that ReadDateText accepts are refused here.
  for (const char* no : {"2026062:", "2026?620", "/0260620", "2026 620", "20261301", "20260229", "2026062",
                         "202606201", "", "2026-6-2"}) {
    EXPECT_FALSE(ReadQsoDate(no)) << no;
  }
  // Every month 00 to 13 and day 00 to 32 of years where the leap rule
  // turns (by 4, by 100, by 400, the year 0), against the calendar's rule
  // written out here.
  for (const std::uint32_t year : {0u, 4u, 100u, 400u, 1800u, 1900u, 1996u, 2000u, 2023u, 2024u, 2100u, 2200u, 2400u, 9999u}) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (std::uint32_t month = 0; month <= 13; ++month) {
      for (std::uint32_t day = 0; day <= 32; ++day) {
        // Indexed by the month itself. The zeros at 0 and 13 keep the lookup inside the array for
        // the two impossible months and leave them without a single valid day.
        static constexpr std::uint32_t kDays[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 0};
        // For February 2024 the limit is 28 + 1 = 29, for 2100 it stays 28. The year 0 would pass
        // the leap rule but is excluded as a whole.
        const bool exists = year != 0 && day >= 1 && day <= kDays[month] + (month == 2 && leap ? 1 : 0);
        const std::uint32_t date = year * 10000 + month * 100 + day;
        char text[9];
        // The padding to eight digits matters for the small years: 29 February of year 4 is the
        // number 40229 and has to be written as "00040229". The buffer holds those eight digits
        // and the closing 0.
        std::snprintf(text, sizeof text, "%08u", static_cast<unsigned>(date));
        // An empty result is compared as 0, which cannot be mistaken for a date because no valid
        // one has the year 0.
        EXPECT_EQ(ReadQsoDate(text).value_or(0), exists ? date : 0u) << text;
      }
    }
  }
  // A range includes both of its days, so the same day twice is a range of one day. A 0 as the end
  // means no end, not a day before the start.
  EXPECT_EQ(CheckDateRange(20260621, 20260620).fault, TConditionFault::EmptyRange);
  EXPECT_TRUE(CheckDateRange(20260620, 20260620).Ok());
  EXPECT_TRUE(CheckDateRange(20260620, 0).Ok());

  std::uint64_t bands = 0;
  // Case, blanks around a name and a comma at the end are all accepted.
  ASSERT_TRUE(ReadBandList("20m, 6M,70cm,", bands).Ok());
  // The set has one bit for each band, at the band's index in the table. Reordering the table
  // changes the bits, and an index of 64 or more would not fit the 64-bit set.
  EXPECT_EQ(bands, (std::uint64_t{1} << *BandByName("20m")) | (std::uint64_t{1} << *BandByName("6m")) |
                       (std::uint64_t{1} << *BandByName("70cm")));
  const TConditionReading unknown = ReadBandList("20m,11m", bands);
  EXPECT_EQ(unknown.fault, TConditionFault::UnknownBand);
  // The reading carries the offending entry as well as the fault, here the second of the list, so
  // that a message can name it.
  EXPECT_EQ(unknown.item, "11m");
  EXPECT_EQ(ReadBandList("", bands).fault, TConditionFault::EmptyList);
  // Entries that hold only blanks count for nothing, so a list of commas is as empty as no text at
  // all.
  EXPECT_EQ(ReadBandList(" , ", bands).fault, TConditionFault::EmptyList);

  std::vector<std::string> calls;
  ASSERT_TRUE(ReadStationList("DL1ABC, dl0xyz/p", calls).Ok());
  // Calls are stored in lower case and in the order written. The conditions below match "DL1ABC"
  // and "dl1abc" alike against such a list.
  EXPECT_EQ(calls, (std::vector<std::string>{"dl1abc", "dl0xyz/p"}));
  EXPECT_EQ(ReadStationList(",", calls).fault, TConditionFault::EmptyList);
  EXPECT_EQ(ReadStationList("DL1 ABC", calls).fault, TConditionFault::BadCall);
}

TEST(Conditions, ARecordIsPlacedByItsFieldsOrOutside) {
  // All three conditions are set: the days of June 2026, two bands and one station. A record has
  // to meet them all to be inside, and the rows below break mostly one at a time.
  TRecordRules rules{.From = 20260601, .To = 20260630};
  ASSERT_TRUE(ReadBandList("20m,6m", rules.Bands).Ok());
  ASSERT_TRUE(ReadStationList("DL1ABC", rules.Stations).Ok());
  const auto day = std::string_view("20260615");
  struct TRow {
    const char* name;
    TConditionFields fields;
    TOutsideWhy why;
  };
  // Blanks around a value are dropped before it is read, so "2026061 " is seven digits and a bad
  // date. A band that is given decides alone: 11m is a bad band even beside 14.074, and the
  // frequency is used only without a band. The station's and the operator's call are both tried
  // and one match is enough, so DL1ABC at DL0CLUB is inside; OtherStation needs both to miss.
  const TRow rows[] = {
      {"AllInside", {.date = day, .band = "20M", .station = "dl1abc"}, TOutsideWhy::None},
      {"BlanksAroundEach", {.date = " 20260615 ", .band = " 20m\t", .station = " DL1ABC "}, TOutsideWhy::None},
      {"BlanksAroundTheFrequency", {.date = "20260615 ", .freq = " 14.074 ", .op = " DL1ABC"}, TOutsideWhy::None},
      {"ABlankInTheDate", {.date = "2026061 ", .band = "20m", .station = "DL1ABC"}, TOutsideWhy::BadDate},
      {"FirstDay", {.date = "20260601", .band = "6m", .op = "DL1ABC"}, TOutsideWhy::None},
      {"LastDay", {.date = "20260630", .band = "6m", .op = "DL1ABC"}, TOutsideWhy::None},
      {"OperatorOfAClubCall", {.date = day, .band = "20m", .station = "DL0CLUB", .op = "DL1ABC"}, TOutsideWhy::None},
      {"BandByFrequency", {.date = day, .freq = "50.313", .station = "DL1ABC"}, TOutsideWhy::None},
      {"BandWinsOverFrequency", {.date = day, .band = "40m", .freq = "14.074", .station = "DL1ABC"},
       TOutsideWhy::OtherBand},
      {"NoDate", {.band = "20m", .station = "DL1ABC"}, TOutsideWhy::NoDate},
      {"BadDate", {.date = "2026-06-15", .band = "20m", .station = "DL1ABC"}, TOutsideWhy::BadDate},
      {"NoSuchDay", {.date = "20260631", .band = "20m", .station = "DL1ABC"}, TOutsideWhy::BadDate},
      {"Before", {.date = "20260531", .band = "20m", .station = "DL1ABC"}, TOutsideWhy::BeforeFrom},
      {"After", {.date = "20260701", .band = "20m", .station = "DL1ABC"}, TOutsideWhy::AfterTo},
      {"NoBandNoFreq", {.date = day, .station = "DL1ABC"}, TOutsideWhy::NoBand},
      {"UnknownBand", {.date = day, .band = "11m", .freq = "14.074", .station = "DL1ABC"}, TOutsideWhy::BadBand},
      {"FrequencyOnNoBand", {.date = day, .freq = "27.555", .station = "DL1ABC"}, TOutsideWhy::BadBand},
      {"OtherBand", {.date = day, .band = "40m", .station = "DL1ABC"}, TOutsideWhy::OtherBand},
      {"NoStation", {.date = day, .band = "20m"}, TOutsideWhy::NoStation},
      {"OtherStation", {.date = day, .band = "20m", .station = "DL2XYZ", .op = "DL3XYZ"}, TOutsideWhy::OtherStation},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CheckConditions(rules, row.fields), row.why);
  }
}

TEST(FoldedWords, OneLoadFoldsAsTheLetterByLetterReading) {
  // Every byte value in every place: only A-Z fold.
  for (int c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at < 8; ++at) {
      // "@" and "[" are the neighbours of A and Z, "`" and "{" those of a and z, so a range that
      // is one too wide changes a byte that has to stay.
      std::string text = "Ab@[`{z~";
      text[at] = static_cast<char>(c);
      // FoldedWordAt gets a pointer and a size. The bytes behind the size are real text here, the
      // rest of the eight or the dots, and would show in the word if they were not masked out.
      const std::string padded = text + "........";
      // Starting at at + 1 keeps the changed byte inside the part that is read; with a smaller
      // size it would not be tested at all.
      for (std::size_t size = at + 1; size <= 8; ++size) {
        ASSERT_EQ(adiftext::FoldedWordAt(padded.data(), size), adiftext::FoldedWord(text.substr(0, size)))
            << c << " at " << at << " of " << size;
      }
    }
  }
  EXPECT_EQ(adiftext::FoldedWord("QSO_Date"), adiftext::Word("qso_date"));
}

TEST(FoldedWords, OneCompareMatchesAsTheLetterByLetterCompare) {
  // Every byte value in every place of names of each size up to 8, with
  // and without letters there; the bytes behind the name play no part.
  for (const std::string_view lower : {"a", "tx_pwr", "qso_date", "m17", "_:9", "station_"}) {
    // The name is folded once and then compared with many texts. The names are in lower case
    // already, and only the text's letters may differ in case.
    const adiftext::TFoldedText folded = adiftext::Folded(lower);
    for (std::size_t at = 0; at < lower.size(); ++at) {
      // Places without a letter matter most. A compare that merely set bit 0x20 in each byte would
      // take 0x7F for "_" (0x5F) and 0x1A for ":" (0x3A); the plain compare on the right tells
      // them apart.
      for (int c = 0; c < 256; ++c) {
        std::string text(lower);
        text[at] = static_cast<char>(c);
        const std::string padded = text + "\xff<EOR>";
        ASSERT_EQ(adiftext::EqualsFoldedAt(padded.data(), folded), adiftext::EqualsFolded(text, lower))
            << lower << ": " << c << " at " << at;
      }
    }
  }
}

// Distinct values, so that every result shows which one was chosen.
TPowerValues Values(TRecordRules rules, bool onlyNew = false) {
  // CW records get 5, phone records 10, the others 7. As 10 has two digits, the length in the
  // written tag is tested too: <TX_PWR:2>10 against <TX_PWR:1>5.
  return {.CW = "5", .SSB = "10", .DIGI = "7", .OnlyNew = onlyNew, .AdifRecords = true, .Rules = rules};
}

std::int64_t Of(const TApplyOutcome& o, TRecordGroup g) { return o.Groups[g]; }

// Each row is a log of one record. The run is checked for its bytes, for the group the record was
// counted in, for the counters beside the groups, and then repeated on its own output.
TEST(RecordRules, EachRecordsFateAndGroup) {
  const std::string header = "<ADIF_VER:5>3.1.4<EOH>\n";
  TRecordRules june{.From = 20260601, .To = 20260630};
  // With Stamp off no value is written, so a record that is inside ends as Kept, whether its old
  // power was repaired or not.
  TRecordRules repairOnly{.Repair = true, .Stamp = false};
  TRecordRules phone{.PhoneModes = true};
  TRecordRules repair{.Repair = true};
  TRecordRules twenty;
  ReadBandList("20m", twenty.Bands);
  struct TRow {
    const char* name;
    TRecordRules rules;
    bool onlyNew;
    std::string record;
    std::string expected;  // empty: as it was
    // A record falls into exactly one of CW, Phone, Other, Kept and Outside. Repaired and
    // Unreadable are counted on top of that, hence the two separate flags.
    TRecordGroup group;
    bool repaired = false;
    bool unreadable = false;
  };
  // Stamping takes the old field out and writes the new one before <EOR>, with a blank that its
  // length does not count. A repair changes the field where it stands: <tx_pwr:5:N>1,5kW becomes
  // <tx_pwr:4:N>1500, with the name, the type and the blank behind it kept. A repairable value
  // that is stamped over is not counted as Repaired, but an unreadable one is counted as
  // Unreadable even then.
  const TRow rows[] = {
      {"InsideStamped", june, false, "<CALL:4>K1AB<QSO_DATE:8>20260610<MODE:2>CW<EOR>\n",
       "<CALL:4>K1AB<QSO_DATE:8>20260610<MODE:2>CW<TX_PWR:1>5 <EOR>\n", TRecordGroup::CW},
      {"OutsideByteForByte", june, false, "<CALL:4>K1AB<QSO_DATE:8>20260710<MODE:2>CW<TX_PWR:3>1KW<EOR>\n", "",
       TRecordGroup::Outside},
      {"NoDateIsOutside", june, false, "<CALL:4>K1AB<MODE:3>SSB<EOR>\n", "", TRecordGroup::Outside},
      {"BlankDateIsOutside", june, false, "<CALL:4>K1AB<QSO_DATE:8>        <MODE:3>SSB<EOR>\n", "",
       TRecordGroup::Outside},
      {"EmptyBandPlacedByFrequency", twenty, false, "<CALL:4>K1AB<BAND:0><FREQ:6>14.074<MODE:2>CW<EOR>\n",
       "<CALL:4>K1AB<BAND:0><FREQ:6>14.074<MODE:2>CW<TX_PWR:1>5 <EOR>\n", TRecordGroup::CW},
      {"BlankBandThenABandWithBlanks", twenty, false, "<CALL:4>K1AB<BAND:2>  <BAND:5> 20m <MODE:2>CW<EOR>\n",
       "<CALL:4>K1AB<BAND:2>  <BAND:5> 20m <MODE:2>CW<TX_PWR:1>5 <EOR>\n", TRecordGroup::CW},
      {"DateWithBlanksInside", june, false, "<CALL:4>K1AB<QSO_DATE:10> 20260610 <MODE:2>CW<EOR>\n",
       "<CALL:4>K1AB<QSO_DATE:10> 20260610 <MODE:2>CW<TX_PWR:1>5 <EOR>\n", TRecordGroup::CW},
      {"FrequencyOffTheBandIsOutside", twenty, false, "<CALL:4>K1AB<FREQ:6>14.574<MODE:2>CW<EOR>\n", "",
       TRecordGroup::Outside},
      {"FmIsPhone", phone, false, "<CALL:4>K1AB<MODE:2>FM<EOR>\n", "<CALL:4>K1AB<MODE:2>FM<TX_PWR:2>10 <EOR>\n",
       TRecordGroup::Phone},
      {"DigitalVoiceIsPhone", phone, false, "<CALL:4>K1AB<MODE:12>DIGITALVOICE<SUBMODE:4>C4FM<EOR>\n",
       "<CALL:4>K1AB<MODE:12>DIGITALVOICE<SUBMODE:4>C4FM<TX_PWR:2>10 <EOR>\n", TRecordGroup::Phone},
      {"Ft8IsOther", phone, false, "<CALL:4>K1AB<MODE:3>FT8<EOR>\n", "<CALL:4>K1AB<MODE:3>FT8<TX_PWR:1>7 <EOR>\n",
       TRecordGroup::Other},
      {"RepairOnly", repairOnly, false, "<CALL:4>K1AB<TX_PWR:4>100W<MODE:2>CW<EOR>\n",
       "<CALL:4>K1AB<TX_PWR:3>100<MODE:2>CW<EOR>\n", TRecordGroup::Kept, true},
      {"RepairKeepsNameCaseAndType", repairOnly, false, "<call:4>K1AB<tx_pwr:5:N>1,5kW <eor>\n",
       "<call:4>K1AB<tx_pwr:4:N>1500 <eor>\n", TRecordGroup::Kept, true},
      {"RepairOnlyLeavesANumber", repairOnly, false, "<CALL:4>K1AB<TX_PWR:3>100<EOR>\n", "", TRecordGroup::Kept},
      {"RepairOnlyLeavesNoPowerAndCountsIt", repairOnly, false, "<CALL:4>K1AB<TX_PWR:1>K<EOR>\n", "",
       TRecordGroup::Kept, false, true},
      {"RepairedUnderOnlyNewIsKept", repair, true, "<CALL:4>K1AB<MODE:2>CW<TX_PWR:5>500mW<EOR>\n",
       "<CALL:4>K1AB<MODE:2>CW<TX_PWR:3>0.5<EOR>\n", TRecordGroup::Kept, true},
      {"UnreadableUnderOnlyNewIsKept", repair, true, "<CALL:4>K1AB<MODE:2>CW<TX_PWR:3>QRP<EOR>\n", "",
       TRecordGroup::Kept, false, true},
      {"UnreadableStampedAnyway", repair, false, "<CALL:4>K1AB<MODE:2>CW<TX_PWR:3>1TT<EOR>\n",
       "<CALL:4>K1AB<MODE:2>CW<TX_PWR:1>5 <EOR>\n", TRecordGroup::CW, false, true},
      {"RepairableReplacedWhenStamped", repair, false, "<CALL:4>K1AB<MODE:3>SSB<TX_PWR:4>100W<EOR>\n",
       "<CALL:4>K1AB<MODE:3>SSB<TX_PWR:2>10 <EOR>\n", TRecordGroup::Phone},
      // An empty TX_PWR, or one of blanks only, is no power: stamped under
      // OnlyNew, and never unreadable.
      {"EmptyPowerUnderOnlyNewIsStamped", june, true, "<CALL:4>K1AB<QSO_DATE:8>20260610<TX_PWR:0><EOR>\n",
       "<CALL:4>K1AB<QSO_DATE:8>20260610<TX_PWR:1>7 <EOR>\n", TRecordGroup::Other},
      {"BlankPowerUnderRepairIsStamped", repair, true, "<CALL:4>K1AB<MODE:2>CW<TX_PWR:2>  <EOR>\n",
       "<CALL:4>K1AB<MODE:2>CW<TX_PWR:1>5 <EOR>\n", TRecordGroup::CW},
      {"EmptyPowerUnderRepairWithoutOnlyNew", repair, false, "<CALL:4>K1AB<MODE:3>SSB<TX_PWR:0><EOR>\n",
       "<CALL:4>K1AB<MODE:3>SSB<TX_PWR:2>10 <EOR>\n", TRecordGroup::Phone},
      {"EmptyThenFilledPowerUnderOnlyNewIsKept", phone, true, "<CALL:4>K1AB<TX_PWR:0><TX_PWR:2>50<EOR>\n", "",
       TRecordGroup::Kept},
      {"EmptyPowerUnderRepairOnlyIsNoUnreadable", repairOnly, false, "<CALL:4>K1AB<TX_PWR:1> <EOR>\n", "",
       TRecordGroup::Kept},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    const TApplyOutcome o = ApplyAdifRecords(header + row.record, Values(row.rules, row.onlyNew), out);
    // The header is part of the compare, so a change to its ADIF_VER field or to <EOH> fails too.
    EXPECT_EQ(out, header + (row.expected.empty() ? row.record : row.expected));
    const bool stamped = row.group == TRecordGroup::CW || row.group == TRecordGroup::Phone ||
                         row.group == TRecordGroup::Other;
    EXPECT_EQ(o.RecordsSet, stamped ? 1 : 0);
    // A repair alone counts as a change, though RecordsSet stays 0 for it.
    EXPECT_EQ(o.Changed, !row.expected.empty());
    // Kept has two causes. Only a record passed over because of OnlyNew is a skipped one; a record
    // kept because Stamp is off is not.
    EXPECT_EQ(o.SkippedOld, row.onlyNew && row.group == TRecordGroup::Kept ? 1 : 0);
    for (const TRecordGroup g : {TRecordGroup::CW, TRecordGroup::Phone, TRecordGroup::Other, TRecordGroup::Kept,
                                 TRecordGroup::Outside}) {
      EXPECT_EQ(Of(o, g), g == row.group ? 1 : 0) << static_cast<int>(g);
    }
    EXPECT_EQ(Of(o, TRecordGroup::Repaired), row.repaired ? 1 : 0);
    EXPECT_EQ(Of(o, TRecordGroup::Unreadable), row.unreadable ? 1 : 0);
    // front() on an empty vector is undefined, so the test must stop here if nothing was named.
    ASSERT_FALSE(o.Groups.named.empty());
    EXPECT_EQ(o.Groups.named.front().number, 1);
    EXPECT_EQ(o.Groups.named.front().call, "K1AB");
    // A second run finds nothing more to do.
    std::string again;
    // Only the repairs have to be gone. An unreadable value that was kept, such as K, is still in
    // the output and is counted again.
    const TApplyOutcome second = ApplyAdifRecords(out, Values(row.rules, row.onlyNew), again);
    EXPECT_EQ(again, out);
    EXPECT_EQ(Of(second, TRecordGroup::Repaired), 0);
  }
}

TEST(RecordRules, TheFirstFewOfEachGroupAreNamedWithTheirNumbersAndWhy) {
  std::string log = "<EOH>\n";
  for (int i = 1; i <= 6; ++i) {
    // The lengths 3 and 8 are fixed, so the loop has to stay with one-digit numbers.
    log += "<CALL:3>K" + std::to_string(i) + "A<QSO_DATE:8>2026070" + std::to_string(i) + "<MODE:2>CW<EOR>\n";
  }
  log += "<CALL:3>K7A<MODE:2>CW<EOR>\n";
  std::string out;
  // Only a start is given, so the range is open at its end. The records of 1 and 2 July come
  // before it, the four from the 3rd on are stamped, and the seventh, without a date, is outside
  // for that reason.
  const TApplyOutcome o = ApplyAdifRecords(log, Values({.From = 20260703}), out);
  EXPECT_EQ(Of(o, TRecordGroup::CW), 4);
  EXPECT_EQ(Of(o, TRecordGroup::Outside), 3);
  std::vector<std::string> seen;
  for (const TNamedRecord& n : o.Groups.named) {
    seen.push_back(std::to_string(static_cast<int>(n.group)) + ":" + std::to_string(n.number) + ":" + n.call + ":" +
                   n.date + ":" + std::to_string(static_cast<int>(n.why)));
  }
  // Read as group:number:call:date:why, with the enums as numbers: 0 is CW and 4 Outside, 3 is
  // BeforeFrom and 1 NoDate. Three records are named per group, so the fourth CW record, number 6,
  // is counted but not named. The names come in the order of the log, not by group. A new enum
  // value in front of these shifts the numbers.
  EXPECT_EQ(seen, (std::vector<std::string>{"4:1:K1A:20260701:3", "4:2:K2A:20260702:3", "0:3:K3A:20260703:0",
                                            "0:4:K4A:20260704:0", "0:5:K5A:20260705:0", "4:7:K7A::1"}));
}

TEST(RecordRules, NoRuleChosenIsThePlainRun) {
  const std::string log = "<EOH>\n<CALL:4>K1AB<MODE:2>AM<TX_PWR:4>100W<EOR>\n<CALL:4>K1AB<MODE:2>CW<EOR>\n";
  TPowerValues plain = Values({});
  std::string a;
  std::string b;
  ApplyAdifRecords(log, plain, a);
  plain.Rules = {};
  // The rules are left out here and passed as an empty set above; the two have to give the same
  // bytes.
  const TApplyOutcome o = ApplyAdifRecords(log, {.CW = "5", .SSB = "10", .DIGI = "7"}, b);
  EXPECT_EQ(a, b);
  // Without PhoneModes, AM takes the value for the other modes, and without Repair the old 100W is
  // simply replaced.
  EXPECT_EQ(a, "<EOH>\n<CALL:4>K1AB<MODE:2>AM<TX_PWR:1>7 <EOR>\n<CALL:4>K1AB<MODE:2>CW<TX_PWR:1>5 <EOR>\n");
  EXPECT_EQ(Of(o, TRecordGroup::CW), 1);
  EXPECT_EQ(Of(o, TRecordGroup::Other), 1);
}

// A generated log of many records: those outside the conditions come out
// byte for byte, those inside stamped by their mode's group; in chunks of
// any size alike; the counts are those the records show.
TEST(RecordRules, GeneratedLogOutsideUntouchedInsideStampedByGroup) {
  // The standard fixes the numbers this engine gives for a seed, and pick() takes them by
  // remainder, not through a library distribution, whose results may differ. The log is therefore
  // the same on every platform and a failure can be repeated.
  std::mt19937 random(38);
  const char* modes[] = {"CW", "SSB", "USB", "AM", "FM", "FT8", "RTTY", "DIGITALVOICE"};
  const char* bands[] = {"20m", "6m", "40m", "70CM", ""};
  const char* freqs[] = {"14.074", "50.313", "7.074", "432.1", "27.5", ""};
  const char* stations[] = {"DL1ABC", "dl1abc", "DL2XYZ", ""};
  const char* powers[] = {"", "100W", "5", "K", "0,5"};
  // OnlyNew is off, so each record inside is stamped and its old power goes whatever it was.
  // Repair must then leave no trace, least of all in the records outside.
  TRecordRules rules{.PhoneModes = true, .From = 20260610, .To = 20260620, .Repair = true};
  ASSERT_TRUE(ReadBandList("20m,6m", rules.Bands).Ok());
  ASSERT_TRUE(ReadStationList("DL1ABC", rules.Stations).Ok());
  const auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
  const auto field = [](const char* name, const std::string& data) {
    // An empty pick stands for a field that is missing, not for one of length 0. Otherwise K12 as
    // CALL gives <CALL:3>K12.
    if (data.empty()) return std::string();
    std::string text = "<";
    text += name;
    text += ':';
    text += std::to_string(data.size());
    return text + ">" + data;
  };
  std::string log = "Generated\n<ADIF_VER:5>3.1.4\n<EOH>\n";
  struct TExpected {
    std::string record;
    std::string stamped;  // empty: as it was
  };
  std::vector<TExpected> expected;
  // Counted by group in the order CW, phone, other, which is also the order of values[] below.
  std::int64_t inside[3] = {};
  std::int64_t outside = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string mode = pick(modes);
    const std::string band = pick(bands);
    const std::string freq = pick(freqs);
    const std::string station = pick(stations);
    const std::string power = pick(powers);
    std::string date = "202606";
    date += std::to_string(5 + random() % 20);
    std::string call = "K";
    call += std::to_string(i);
    // Left without <EOR> so that the stamped form can be derived from the same text first; the end
    // is added after that.
    std::string record = field("CALL", call) + field("QSO_DATE", date) + field("MODE", mode) +
                         field("BAND", band) + field("FREQ", freq) + field("STATION_CALLSIGN", station) +
                         field("TX_PWR", power) + "\n";
    // The conditions, as a reader of these fields sees them.
    const int day = std::stoi(date.substr(6));
    // A given band wins and the frequency is read only without one, as in CheckConditions. The
    // other frequencies on the list lead to no chosen band, so they need no telling apart.
    const std::string onBand = !band.empty() ? band
                               : freq == "14.074" ? "20m"
                               : freq == "50.313" ? "6m"
                                                  : "other";
    const bool in = day >= 10 && day <= 20 && (onBand == "20m" || onBand == "6m") &&
                    (station == "DL1ABC" || station == "dl1abc");
    std::string stamped;
    if (in) {
      // Everything but CW, FT8 and RTTY is phone here, AM, FM and DIGITALVOICE included, because
      // PhoneModes is on.
      const int group = mode == "CW" ? 0 : (mode == "FT8" || mode == "RTTY") ? 2 : 1;
      ++inside[group];
      const char* values[] = {"<TX_PWR:1>5 ", "<TX_PWR:2>10 ", "<TX_PWR:1>7 "};
      std::string without = record;
      const std::string old = field("TX_PWR", power);
      // Just the field goes and the line break behind it stays: "<TX_PWR:4>100W", line break,
      // "<EOR>" becomes line break, "<TX_PWR:1>5 <EOR>".
      if (!old.empty()) without.erase(without.find(old), old.size());
      stamped = without + values[group] + "<EOR>\n";
    } else {
      ++outside;
    }
    record += "<EOR>\n";
    log += record;
    expected.push_back({record, stamped});
  }
  std::string want = "Generated\n<ADIF_VER:5>3.1.4\n<EOH>\n";
  for (const auto& e : expected) want += e.stamped.empty() ? e.record : e.stamped;
  // The whole log at once, then pieces of 7 bytes, shorter than a tag like <QSO_DATE:8>, so that
  // tags and data are cut across calls, then 4096, where a piece holds many records and ends at no
  // particular place.
  for (const std::size_t chunk : {log.size(), std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(chunk);
    std::string out;
    // A new writer for each size, so that its counts start from nothing. The output arrives in
    // pieces as views, and append copies them.
    TAdifRecordWriter writer(Values(rules), [&out](std::string_view piece) { out.append(piece); });
    for (std::size_t at = 0; at < log.size(); at += chunk) writer.Add(std::string_view(log).substr(at, chunk));
    // Called after the last piece and before the output and the counts are read.
    writer.Finish();
    const TApplyOutcome& o = writer.Outcome();
    // Compared as a bool so that a failure does not print two logs of 3000 records.
    EXPECT_TRUE(out == want);
    EXPECT_EQ(Of(o, TRecordGroup::CW), inside[0]);
    EXPECT_EQ(Of(o, TRecordGroup::Phone), inside[1]);
    EXPECT_EQ(Of(o, TRecordGroup::Other), inside[2]);
    EXPECT_EQ(Of(o, TRecordGroup::Outside), outside);
    EXPECT_EQ(o.RecordsSet, inside[0] + inside[1] + inside[2]);
  }
}

}  // namespace
}  // namespace norvane
