// The new power field of a stamped record, its bytes made once per run;
// shared by the line rule and the ADIF-records edit.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "powervalues.h"

namespace norvane {

// The field a stamped record gets, put together once for a run: "<", the
// name ("TX_PWR", or "tx_pwr" for a record whose call tag is written in
// small letters), ":", the value's length in bytes, ">", the value, and
// one blank. Both ways of reading a log write it alike.
class TNewFields {
 public:
  explicit TNewFields(const TPowerValues& values) {
    const std::string* kinds[] = {&values.CW, &values.SSB, &values.DIGI};
    for (int k = 0; k < 3; ++k) {
      for (int lower = 0; lower < 2; ++lower) {
        std::string& t = texts_[k][lower];
        t = lower ? "<tx_pwr:" : "<TX_PWR:";
        char digits[24];
        const auto res = std::to_chars(digits, digits + sizeof digits, kinds[k]->size());
        t.append(digits, res.ptr);
        t += '>';
        t += *kinds[k];
        t += ' ';
      }
    }
  }
  enum class TKind { CW = 0, SSB = 1, Other = 2 };
  std::string_view Text(TKind kind, bool lowerName) const { return texts_[static_cast<int>(kind)][lowerName ? 1 : 0]; }

 private:
  std::string texts_[3][2];
};

}  // namespace norvane
