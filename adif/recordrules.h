#pragma once

// Which QSOs a run stamps and how (TRecordRules), and what the ADIF-records
// mode found of them (TRuleCounts): plain data, read by the one-record
// edit (recordedit.h). The rules themselves live in bands.h, phonemodes.h,
// powerrepair.h and conditions.h.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace norvane {

// The choices of a run beyond the three values. With none chosen (Any()
// false) a run is the plain one, byte for byte. Each is read by ADIF's
// tags only.
struct TRecordRules {
  // The SSB value for every phone mode (phonemodes.h), not only SSB.
  bool PhoneModes = false;
  // QSO_DATE within [From, To], inclusive, as YYYYMMDD numbers; 0: open.
  std::uint32_t From = 0;
  std::uint32_t To = 0;
  // The bands a QSO must be on: bit i for band i of bands.h; 0: any.
  std::uint64_t Bands = 0;
  // The calls a QSO's STATION_CALLSIGN or OPERATOR must be among, in small
  // letters; empty: any.
  std::vector<std::string> Stations = {};
  // Rewrite a written TX_PWR that states watts otherwise than as an ADIF
  // number (powerrepair.h).
  bool Repair = false;
  // Stamp the records inside the conditions; false with Repair: repair only.
  bool Stamp = true;

  bool AnyCondition() const { return From != 0 || To != 0 || Bands != 0 || !Stations.empty(); }
  bool Any() const { return PhoneModes || AnyCondition() || Repair || !Stamp; }
};

// The groups a run's records are counted in, as the preview shows them.
// A stamped record is in one of the first three; one inside the conditions
// that is not stamped (it keeps its value, or the run only repairs) is
// Kept; one outside them is Outside. Repaired and Unreadable count the
// records whose TX_PWR was repaired, or says no power, on top of that.
enum class TRecordGroup { CW, Phone, Other, Kept, Outside, Repaired, Unreadable };
inline constexpr int kRecordGroups = 7;

// Why a record is outside the conditions.
enum class TOutsideWhy {
  None,
  NoDate,       // no QSO_DATE
  BadDate,      // a QSO_DATE that is no date
  BeforeFrom,
  AfterTo,
  NoBand,       // neither BAND nor FREQ
  BadBand,      // a BAND that is no band name, or a FREQ on no band
  OtherBand,
  NoStation,    // neither STATION_CALLSIGN nor OPERATOR
  OtherStation,
};

// A record named in the preview: its number among the file's QSO records
// (from 1), its CALL and QSO_DATE as written (empty when missing).
struct TNamedRecord {
  TRecordGroup group = TRecordGroup::Kept;
  std::int64_t number = 0;
  std::string call = {};
  std::string date = {};
  TOutsideWhy why = TOutsideWhy::None;  // for Outside
};

struct TRuleCounts {
  static constexpr std::size_t kNamedPerGroup = 3;
  std::array<std::int64_t, kRecordGroups> of{};
  std::vector<TNamedRecord> named;  // the first kNamedPerGroup of each group, in file order
  std::int64_t operator[](TRecordGroup g) const { return of[static_cast<std::size_t>(g)]; }
};

}  // namespace norvane
