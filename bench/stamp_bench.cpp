// Micro benchmarks of the stamping core: one line at a time, a whole line
// list, the splitting of a byte stream into lines, the byte search, and one
// record's conditions. Every figure is reported in bytes of input per
// second, but the conditions' in records per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "adifgen.h"
#include "adifrecords.h"
#include "bands.h"
#include "bytescan_p.h"
#include "conditions.h"
#include "linelist.h"
#include "stamp.h"

namespace {

using norvane::bench::TLogGenerator;

const norvane::TPowerValues kValues{.CW = "100", .SSB = "100", .DIGI = "100"};

// Lines are taken from a pool so that the modes and lengths vary from call to
// call as they do in a log, instead of one line being learned by heart.
constexpr std::size_t kPoolSize = 1024;

std::vector<std::string> RecordPool(TLogGenerator::EPower power) {
  TLogGenerator gen;
  std::vector<std::string> pool(kPoolSize);
  for (auto& line : pool) gen.AppendRecord(line, power, false);
  return pool;
}

// Lines after the header end that are no records: the fields of a record
// written over several lines, the last of which alone ends with "<EOR>".
std::vector<std::string> NonRecordPool() {
  auto pool = RecordPool(TLogGenerator::EPower::Mixed);
  for (auto& line : pool) line.resize(line.size() - 5);  // "<EOR>" off
  return pool;
}

norvane::TStamper StamperPastHeader() {
  norvane::TStamper stamper(kValues);
  std::string out;
  stamper.Stamp("<EOH>", out);
  return stamper;
}

void StampPool(benchmark::State& state, const std::vector<std::string>& pool) {
  auto stamper = StamperPastHeader();
  std::string out;
  std::size_t i = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const std::string& line = pool[i++ % kPoolSize];
    out.clear();
    benchmark::DoNotOptimize(stamper.Stamp(line, out));
    benchmark::DoNotOptimize(out.data());
    bytes += static_cast<std::int64_t>(line.size());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations());
}

void BM_StampPlainRecord(benchmark::State& state) {
  static const auto pool = RecordPool(TLogGenerator::EPower::Never);
  StampPool(state, pool);
}
BENCHMARK(BM_StampPlainRecord);

void BM_StampRecordReplacingPower(benchmark::State& state) {
  static const auto pool = RecordPool(TLogGenerator::EPower::Always);
  StampPool(state, pool);
}
BENCHMARK(BM_StampRecordReplacingPower);

void BM_StampNonRecordLine(benchmark::State& state) {
  static const auto pool = NonRecordPool();
  StampPool(state, pool);
}
BENCHMARK(BM_StampNonRecordLine);

// A header, then `records` records, one in ten with a TX_PWR of its own.
norvane::TLineList GeneratedLog(std::size_t records) {
  norvane::TLineList lines = norvane::SplitLines(norvane::bench::LogHeader());
  TLogGenerator gen;
  lines.reserve(lines.size() + records);
  for (std::size_t r = 0; r < records; ++r) {
    lines.emplace_back();
    gen.AppendRecord(lines.back(), TLogGenerator::EPower::Mixed, false);
  }
  return lines;
}

void BM_ApplyTxPwr(benchmark::State& state) {
  const auto lines = GeneratedLog(static_cast<std::size_t>(state.range(0)));
  std::int64_t size = 0;
  for (const auto& l : lines) size += static_cast<std::int64_t>(l.size());
  norvane::TLineList work;
  for (auto _ : state) {
    state.PauseTiming();
    work = lines;  // a fresh, unstamped list each time; not timed
    state.ResumeTiming();
    benchmark::DoNotOptimize(norvane::ApplyTxPwr(work, kValues));
  }
  state.SetBytesProcessed(size * state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(lines.size()) * state.iterations());
}
BENCHMARK(BM_ApplyTxPwr)->Arg(100000)->Unit(benchmark::kMillisecond);

// A log of about `megabytes` MiB as one buffer, every line ending with CR LF.
std::string GeneratedBytes(std::size_t megabytes) {
  std::string bytes = norvane::bench::LogHeader();
  bytes.reserve((megabytes << 20) + 4096);
  TLogGenerator gen;
  while (bytes.size() < (megabytes << 20)) gen.AppendRecord(bytes);
  return bytes;
}

void BM_LineReader(benchmark::State& state) {
  static const std::string bytes = GeneratedBytes(64);
  const auto chunk = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    std::string_view rest = bytes;
    norvane::TLineReader reader(
        [&](char* buffer, std::size_t size) -> std::size_t {
          const std::size_t n = std::min(size, rest.size());
          std::memcpy(buffer, rest.data(), n);
          rest.remove_prefix(n);
          return n;
        },
        chunk);
    std::string_view line;
    std::size_t count = 0;
    while (reader.Next(line)) {
      benchmark::DoNotOptimize(line.data());
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_LineReader)->Arg(1 << 20)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

// What the command-line run does to every byte, with the files left out:
// split, stamp, and gather the new log in a 1 MiB buffer that is emptied
// whenever it is full.
void BM_ReadStampGather(benchmark::State& state) {
  static const std::string bytes = GeneratedBytes(64);
  std::string gathered;
  gathered.reserve(1 << 20);
  for (auto _ : state) {
    std::string_view rest = bytes;
    norvane::TLineReader reader([&](char* buffer, std::size_t size) -> std::size_t {
      const std::size_t n = std::min(size, rest.size());
      std::memcpy(buffer, rest.data(), n);
      rest.remove_prefix(n);
      return n;
    });
    norvane::TStamper stamper(kValues);
    norvane::TStampedLine stamped;
    std::string_view line;
    while (reader.Next(line)) {
      if (stamper.Stamp(line, reader.Marks(), stamped)) {
        gathered.append(stamped.before);
        gathered.append(stamped.field);
        gathered.append(stamped.after);
      } else {
        gathered.append(line);
      }
      gathered.append("\r\n");
      if (gathered.size() >= (1 << 20)) {
        benchmark::DoNotOptimize(gathered.data());
        gathered.clear();
      }
    }
    benchmark::DoNotOptimize(stamper.Outcome());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_ReadStampGather)->Unit(benchmark::kMillisecond);

// Every rule on, each record inside the conditions (norvane-cli
// --phone-modes --from --to --band --station --repair).
norvane::TPowerValues AllRules() {
  norvane::TPowerValues values = kValues;
  values.AdifRecords = true;
  values.Rules = {.PhoneModes = true, .From = 19000101, .To = 29991231, .Stations = {"r3nvn"}, .Repair = true};
  norvane::ReadBandList("2190m,630m,560m,160m,80m,60m,40m,30m,20m,17m,15m,12m,10m,8m,6m,5m,4m,2m,1.25m,70cm,"
                        "33cm,23cm,13cm,9cm,6cm,3cm,1.25cm,6mm,4mm,2.5mm,2mm,1mm,submm",
                        values.Rules.Bands);
  return values;
}

// The same bytes read by ADIF's tags: fed in 1 MiB pieces, gathered alike;
// with Arg 1 every rule on.
void BM_AdifRecordsGather(benchmark::State& state) {
  static const std::string bytes = GeneratedBytes(64);
  const norvane::TPowerValues values = state.range(0) ? AllRules() : kValues;
  std::string gathered;
  gathered.reserve(2 << 20);
  for (auto _ : state) {
    norvane::TAdifRecordWriter writer(values, [&](std::string_view piece) {
      gathered.append(piece);
      if (gathered.size() >= (1 << 20)) {
        benchmark::DoNotOptimize(gathered.data());
        gathered.clear();
      }
    });
    for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
      writer.Add(std::string_view(bytes).substr(at, 1 << 20));
    }
    writer.Finish();
    benchmark::DoNotOptimize(writer.Outcome());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_AdifRecordsGather)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The byte search of a 1 MiB chunk, as each way of reading makes it: for
// every kind of mark (the line rule), and for "<" alone (the ADIF-records
// reader); Arg 1 the latter.
void BM_ScanChunk(benchmark::State& state) {
  static const std::string bytes = GeneratedBytes(1);
  std::vector<std::uint64_t> marks(norvane::bytescan::MarkWords(bytes.size()));
  for (auto _ : state) {
    if (state.range(0)) {
      norvane::bytescan::ScanTags(bytes.data(), bytes.size(), 0, marks.data());
    } else {
      norvane::bytescan::Scan(bytes.data(), bytes.size(), 0, marks.data());
    }
    benchmark::DoNotOptimize(marks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
}
BENCHMARK(BM_ScanChunk)->Arg(0)->Arg(1);

// One record's fields against every condition (the bench run's rules): the
// date, the band and the station read and checked, over a pool of the
// generator's records so that bands and dates vary.
void BM_CheckConditions(benchmark::State& state) {
  const norvane::TRecordRules rules = AllRules().Rules;
  std::vector<norvane::TConditionFields> pool;
  const auto band = [](int i) { return norvane::Bands()[i % norvane::BandCount()].name; };
  static const std::vector<std::string> dates = {"20190101", "20200229", "20211231", "20230615"};
  for (int i = 0; i < 1024; ++i) {
    pool.push_back({.date = dates[static_cast<std::size_t>(i) % dates.size()], .band = band(i * 7), .station = "R3NVN"});
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(norvane::CheckConditions(rules, pool[i++ % pool.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckConditions);

}  // namespace
