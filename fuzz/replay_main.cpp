// Replays saved inputs through the fuzz target's entry point without
// libFuzzer, so that every build (GCC, the sanitizers', MinGW) runs the
// corpus and the kept findings. Not a fuzzer: it only reads what it is given.
//
// Usage: norvane-fuzz-replay FOLDER...  Every file in each folder is one
// input; a broken rule aborts inside the entry point. A folder without
// files fails, so that a wrong path cannot pass as a clean run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: norvane-fuzz-replay FOLDER...\n");
    return 2;
  }
  std::size_t total = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (error || files.empty()) {
      std::fprintf(stderr, "norvane-fuzz-replay: no inputs in %s\n", argv[i]);
      return 1;
    }
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "norvane-fuzz-replay: cannot read %s\n", file.string().c_str());
        return 1;
      }
      std::printf("%s\n", file.string().c_str());
      std::fflush(stdout);  // names the input that a broken rule aborts on
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++total;
    }
  }
  std::printf("replayed %zu inputs\n", total);
  return 0;
}
