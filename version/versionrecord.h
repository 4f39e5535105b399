// The version record of an executable: four 16-bit numbers, read from an
// ELF note on Linux and from the version resource on Windows. Standard C++
// and the system only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "texts.h"

namespace norvane {

// The file version of an executable's version record.
struct TVersionNumbers {
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  std::uint16_t Release = 0;
  std::uint16_t Build = 0;
  bool operator==(const TVersionNumbers&) const = default;
};

// The text of the one failure the tool raises itself (UTF-8).
inline constexpr std::string_view kVersionReadErrorText = TrMark("Ошибка чтения файла");

// The file carries no version record, or one that cannot be read or holds
// no numbers. The path is not part of the message.
class TVersionReadError : public std::runtime_error {
 public:
  TVersionReadError() : std::runtime_error(std::string(kVersionReadErrorText)) {}
};

// Major, minor, release and build of the file at `path`, from its version
// record: on Windows the version resource, on ELF systems the note of
// versionnote.h. Throws TVersionReadError when there is none or it cannot be
// read; a damaged or foreign file fails the same way.
TVersionNumbers ReadVersionNumbers(const std::filesystem::path& path);

}  // namespace norvane
