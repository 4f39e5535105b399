// The version record an executable carries on ELF systems: one ELF note,
// named "Norvane", of type kVersionNoteType, in the section
// ".note.norvane.version". Its descriptor is the fixed version information,
// laid out as the fixed part of a Windows version record, in the byte order
// of the executable.
#pragma once

#include <cstdint>

namespace norvane {

inline constexpr char kVersionNoteSection[] = ".note.norvane.version";
// The note's name with its terminating NUL: 8 bytes, so no padding follows.
inline constexpr char kVersionNoteName[] = "Norvane";
inline constexpr std::uint32_t kVersionNoteType = 1;
// The first word of the fixed version information.
inline constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;

// The fixed version information: the file version as two 32-bit words, the
// most significant holding major (high half) and minor (low half), the least
// significant release (high half) and build (low half).
struct TFixedVersionInfo {
  std::uint32_t Signature;
  std::uint32_t StrucVersion;
  std::uint32_t FileVersionMS;
  std::uint32_t FileVersionLS;
  std::uint32_t ProductVersionMS;
  std::uint32_t ProductVersionLS;
  std::uint32_t FileFlagsMask;
  std::uint32_t FileFlags;
  std::uint32_t FileOS;
  std::uint32_t FileType;
  std::uint32_t FileSubtype;
  std::uint32_t FileDateMS;
  std::uint32_t FileDateLS;
};

// One ELF note: its header, the padded name, then the descriptor.
struct TVersionNote {
  std::uint32_t NameSize;
  std::uint32_t DescSize;
  std::uint32_t Type;
  char Name[sizeof(kVersionNoteName)];
  TFixedVersionInfo Desc;
};
static_assert(sizeof(kVersionNoteName) == 8);
static_assert(sizeof(TFixedVersionInfo) == 52);
static_assert(sizeof(TVersionNote) == 12 + 8 + 52);

constexpr TVersionNote MakeVersionNote(std::uint16_t major, std::uint16_t minor,
                                       std::uint16_t release, std::uint16_t build) {
  const std::uint32_t ms = (std::uint32_t{major} << 16) | minor;
  const std::uint32_t ls = (std::uint32_t{release} << 16) | build;
  return TVersionNote{
      sizeof(kVersionNoteName),
      sizeof(TFixedVersionInfo),
      kVersionNoteType,
      {'N', 'o', 'r', 'v', 'a', 'n', 'e', '\0'},
      TFixedVersionInfo{kFixedInfoSignature, 0x00010000u, ms, ls, ms, ls,
                        0x3Fu,  // every file flag is meaningful
                        0u,     // none is set
                        0u,     // operating system: unknown
                        1u,     // an application
                        0u, 0u, 0u}};
}

}  // namespace norvane

// Puts a variable into the note section and keeps it there, even when it is
// never referred to and the linker collects unused sections.
#if defined(__has_attribute)
#if __has_attribute(retain)
#define NORVANE_KEEP_SECTION retain,
#endif
#endif
#ifndef NORVANE_KEEP_SECTION
#define NORVANE_KEEP_SECTION
#endif
#define NORVANE_VERSION_NOTE \
  __attribute__((section(".note.norvane.version"), used, NORVANE_KEEP_SECTION aligned(4)))
