#pragma once

// The reading of a TX_PWR value as written: an ADIF number of watts, a
// power written otherwise (a unit, a decimal comma) that can be rewritten
// as one, or a text that says no power.

#include <string>
#include <string_view>

namespace norvane {

struct TWrittenPower {
  enum class TKind {
    Number,     // an ADIF number already (digits with at most one '.'): stays
    Repaired,   // watts written otherwise; `number` is the ADIF number
    NoPower,    // no power can be read from it: empty, "K", "1TT", "QRP", "-5"
  };
  TKind kind = TKind::NoPower;
  std::string number;
};

// Reads the data of a TX_PWR field. Repaired, written as the shortest ADIF
// number (no leading zeros, no trailing decimal zeros: "1500", "0.5"):
// - a decimal comma: "0,5";
// - blanks around the value: " 100 ";
// - a unit after the number, blanks between allowed, in any case: "W",
//   "Watt", "Watts"; "kW", "kilowatt(s)" (times 1000); "mW" in small
//   letters and "milliwatt(s)" (a thousandth). "MW" is left unread: a
//   megawatt is surely meant as milliwatts, but that is a guess.
// A comma followed by exactly three digits behind a whole part other than
// 0 ("1,500") may be a thousands' separator: no power is read from it
// either. The value is computed on the digits, exactly.
TWrittenPower ReadWrittenPower(std::string_view data);

}  // namespace norvane
