// Made-up but plausible ADIF log content for the benchmarks: the same seed
// always gives the same bytes, on any machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::bench {

// Appends "<NAME:LEN>data " with LEN the byte count of `data`.
void AppendField(std::string& out, std::string_view name, std::string_view data);

// The header of a generated log: a free-text first line, a few header
// fields, then "<EOH>" alone on its line. Every line ends with CR LF.
std::string LogHeader();

class TLogGenerator {
 public:
  static constexpr std::uint64_t kDefaultSeed = 0x4e6f7276616e65ULL;

  // Whether a record carries a TX_PWR field of its own.
  enum class EPower {
    Mixed,   // about one record in ten
    Never,
    Always,
  };

  explicit TLogGenerator(std::uint64_t seed = kDefaultSeed) : state_(seed) {}

  // Appends one record: its fields, "<EOR>" and CR LF when `lineBreak`.
  // A record is about 240 bytes; `hugeComment` bytes of COMMENT data make
  // one as long as wanted.
  void AppendRecord(std::string& out, EPower power = EPower::Mixed, bool lineBreak = true,
                    std::size_t hugeComment = 0);

 private:
  std::uint64_t Next();
  std::size_t Below(std::size_t n);  // 0 .. n-1
  bool Chance(unsigned percent);

  std::uint64_t state_;
  std::int64_t clock_ = 0;  // seconds since the first QSO of the log
};

}  // namespace norvane::bench
