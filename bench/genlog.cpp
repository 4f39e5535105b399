// norvane-genlog: writes a made-up ADIF log for the benchmarks. The same
// arguments always give the same file.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "adifgen.h"

namespace {

// Turns the command line into one generated log, written to a file or to standard output. All
// arguments are checked before the output is opened, so a wrong call leaves an existing file
// alone. Records gather in a memory chunk that is written out whenever it is nearly full. The exit
// code is 0 on success, 2 for wrong arguments and 1 when opening or writing fails.
constexpr const char* kProgram = "norvane-genlog";

void Usage(std::ostream& os) {
  os << "Usage: " << kProgram << " --records N [--huge-line-mb M] [--seed S] OUT\n"
     << "\n"
     << "Writes an ADIF log to OUT (\"-\" for standard output): a header ending with\n"
     << "<EOH> alone on its line, then N QSO records, one a line, about 240 bytes each,\n"
     << "every line ending with CR LF. About one record in ten already carries TX_PWR.\n"
     << "\n"
     << "  --records N       number of records (required)\n"
     << "  --huge-line-mb M  the record in the middle gets a COMMENT of M MiB\n"
     << "  --seed S          another log of the same shape (default: a fixed seed)\n";
}

// The whole text must be digits: "", "-1", "+5", "12x" and numbers beyond 64 bits fail. `value`
// may already have changed on failure, as with "12x".
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && !text.empty();
}

int Fail(const std::string& text) {
  std::cerr << kProgram << ": " << text << "\nRun '" << kProgram << " --help' for more." << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t records = 0;
  std::uint64_t hugeMb = 0;
  std::uint64_t seed = norvane::bench::TLogGenerator::kDefaultSeed;
  bool haveRecords = false;
  std::string out;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    const auto eq = arg.find('=');
    // Only arguments starting with "--" are split, so an output name may contain "=".
    const bool inlineValue = arg.starts_with("--") && eq != std::string_view::npos;
    if (inlineValue) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Without an inline value the next argument is used up by moving `i`, so the loop does not
    // take it for the output name.
    auto takeValue = [&](std::uint64_t& target) {
      if (!inlineValue) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
      }
      return ParseNumber(value, target);
    };
    if (arg == "-h" || arg == "--help") {
      Usage(std::cout);
      return 0;
    } else if (arg == "--records") {
      if (!takeValue(records)) return Fail("--records needs a whole number");
      haveRecords = true;
    } else if (arg == "--huge-line-mb") {
      if (!takeValue(hugeMb)) return Fail("--huge-line-mb needs a whole number");
    } else if (arg == "--seed") {
      if (!takeValue(seed)) return Fail("--seed needs a whole number");
    } else if (arg.size() > 1 && arg.front() == '-') {
      return Fail("unknown option " + std::string(arg));
    } else if (!out.empty()) {
      return Fail("only one output file");
    } else {
      // A lone "-" also lands here, as the option test above needs more than one character.
      out = arg;
    }
  }
  if (!haveRecords) return Fail("--records N is required");
  if (out.empty()) return Fail("no output file");
  if (hugeMb > 0 && records == 0) return Fail("--huge-line-mb needs at least one record");
  // Bounds the shift to bytes below: 16384 MiB is 2^34 bytes. The comment is built whole in
  // memory.
  if (hugeMb > (std::uint64_t{1} << 14)) return Fail("--huge-line-mb is at most 16384");

  const bool toStdout = out == "-";
  std::FILE* f = toStdout ? stdout : std::fopen(out.c_str(), "wb");
  if (!f) {
    std::cerr << kProgram << ": " << out << ": " << std::strerror(errno) << std::endl;
    return 1;
  }
  // Static because standard output still uses the buffer when it is flushed after main returns.
  static char fileBuffer[1 << 20];
  std::setvbuf(f, fileBuffer, _IOFBF, sizeof fileBuffer);

  norvane::bench::TLogGenerator gen(seed);
  // Starting with the header means it is written even when there are no records.
  std::string chunk = norvane::bench::LogHeader();
  chunk.reserve(1 << 20);
  bool ok = true;
  // Counted from zero: of 10 records the sixth is the huge one, of 1 the first.
  const std::uint64_t hugeAt = records / 2;
  for (std::uint64_t r = 0; r < records && ok; ++r) {
    const std::size_t huge = r == hugeAt ? static_cast<std::size_t>(hugeMb << 20) : 0;
    gen.AppendRecord(chunk, norvane::bench::TLogGenerator::EPower::Mixed, true, huge);
    // Stops 4096 bytes short of the reserved size, so an ordinary record fits without the string
    // growing.
    if (chunk.size() >= (1 << 20) - 4096) {
      ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
      chunk.clear();
    }
  }
  if (ok && !chunk.empty()) ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
  // The flush comes first in the expression so that it runs even after a failure; buffered data
  // may only fail here.
  ok = std::fflush(f) == 0 && ok;
  if (!toStdout) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::cerr << kProgram << ": " << out << ": write failed: " << std::strerror(errno) << std::endl;
    // An incomplete log is not left behind.
    if (!toStdout) std::remove(out.c_str());
    return 1;
  }
  return 0;
}
