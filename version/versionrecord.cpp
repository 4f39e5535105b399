// Reads the version record of an executable (see versionrecord.h): the ELF
// note walked by hand, the Windows resource through the system's calls.
#include "versionrecord.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "versionnote.h"
#endif

namespace norvane {

namespace {

[[noreturn]] void Fail() { throw TVersionReadError(); }

TVersionNumbers FromFileVersion(std::uint32_t ms, std::uint32_t ls) {
  return {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms & 0xFFFFu),
          static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls & 0xFFFFu)};
}

}  // namespace

#ifdef _WIN32

TVersionNumbers ReadVersionNumbers(const std::filesystem::path& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) Fail();
  std::vector<unsigned char> buffer(size);  // released on every way out
  if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data())) Fail();
  void* block = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(buffer.data(), L"\\", &block, &length) || !block ||
      length < sizeof(VS_FIXEDFILEINFO))
    Fail();
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, block, sizeof info);
  if (info.dwSignature != 0xFEEF04BDu) Fail();
  return FromFileVersion(info.dwFileVersionMS, info.dwFileVersionLS);
}

#else

namespace {

// Limits past which a header table or a note section is not taken as one.
constexpr std::uint64_t kMaxSectionTable = 16u << 20;
constexpr std::uint64_t kMaxNoteSection = 1u << 20;

// The file, open for reading; every read is checked against its size.
class TElfFile {
 public:
  explicit TElfFile(const std::filesystem::path& path) {
    do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) Fail();
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
      ::close(fd_);
      Fail();
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~TElfFile() { ::close(fd_); }
  TElfFile(const TElfFile&) = delete;
  TElfFile& operator=(const TElfFile&) = delete;

  std::uint64_t Size() const { return size_; }

  // The `count` bytes at `offset`, all inside the file, or the failure.
  void Read(std::uint64_t offset, void* to, std::uint64_t count) const {
    if (offset > size_ || count > size_ - offset) Fail();
    auto* out = static_cast<unsigned char*>(to);
    while (count > 0) {
      const ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail();
      out += n;
      offset += static_cast<std::uint64_t>(n);
      count -= static_cast<std::uint64_t>(n);
    }
  }
  std::vector<unsigned char> Read(std::uint64_t offset, std::uint64_t count) const {
    if (offset > size_ || count > size_ - offset) Fail();
    std::vector<unsigned char> bytes(count);
    Read(offset, bytes.data(), count);
    return bytes;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Values in the file's byte order, turned into the machine's.
class TByteOrder {
 public:
  explicit TByteOrder(bool swap) : swap_(swap) {}
  std::uint16_t operator()(std::uint16_t v) const {
    return swap_ ? static_cast<std::uint16_t>((v >> 8) | (v << 8)) : v;
  }
  std::uint32_t operator()(std::uint32_t v) const {
    if (!swap_) return v;
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }
  std::uint64_t operator()(std::uint64_t v) const {
    if (!swap_) return v;
    return (std::uint64_t{(*this)(static_cast<std::uint32_t>(v))} << 32) |
           (*this)(static_cast<std::uint32_t>(v >> 32));
  }
  // A 32-bit word of a byte buffer.
  std::uint32_t Word(const unsigned char* at) const {
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return (*this)(v);
  }

 private:
  bool swap_;
};

bool MachineIsLittleEndian() {
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Looks for the version note among the notes of one SHT_NOTE section whose
// entries are aligned to `align` bytes. Returns true and sets `numbers` when
// it is there; a section that does not hold well-formed notes is given up.
bool FindInNotes(const std::vector<unsigned char>& notes, std::uint64_t align,
                 const TByteOrder& order, TVersionNumbers& numbers) {
  const std::uint64_t size = notes.size();
  const auto padded = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
  constexpr std::uint64_t kHeader = 12;  // name size, descriptor size, type
  std::uint64_t at = 0;
  while (size - at >= kHeader) {
    const std::uint32_t nameSize = order.Word(&notes[at]);
    const std::uint32_t descSize = order.Word(&notes[at + 4]);
    const std::uint32_t type = order.Word(&notes[at + 8]);
    // Name and descriptor start at the alignment, counted from the note.
    if (nameSize > size - at - kHeader) return false;
    const std::uint64_t descOffset = padded(kHeader + nameSize);
    if (descOffset > size - at || descSize > size - at - descOffset) return false;
    // Taken from the start of the buffer: an empty name or descriptor may
    // end exactly at the section's end.
    const unsigned char* name = notes.data() + at + kHeader;
    const unsigned char* desc = notes.data() + at + descOffset;
    // The last note's padding may be missing.
    at += std::min(padded(descOffset + descSize), size - at);

    if (type != kVersionNoteType || nameSize != sizeof(kVersionNoteName) ||
        std::memcmp(name, kVersionNoteName, sizeof(kVersionNoteName)) != 0)
      continue;
    // The record is there: it must hold the fixed information up to the
    // file version.
    if (descSize < 4 * sizeof(std::uint32_t) || order.Word(desc) != kFixedInfoSignature) Fail();
    numbers = FromFileVersion(order.Word(desc + 8), order.Word(desc + 12));
    return true;
  }
  return false;
}

template <class Ehdr, class Shdr>
TVersionNumbers FindInSections(const TElfFile& file, const TByteOrder& order) {
  Ehdr header;
  file.Read(0, &header, sizeof header);
  const std::uint64_t tableAt = order(header.e_shoff);
  const std::uint64_t entrySize = order(header.e_shentsize);
  std::uint64_t count = order(header.e_shnum);
  if (tableAt == 0 || entrySize < sizeof(Shdr)) Fail();  // no section headers
  if (count == 0) {
    // Many sections: the first header holds their number.
    Shdr first;
    file.Read(tableAt, &first, sizeof first);
    count = order(first.sh_size);
  }
  if (tableAt > file.Size() || count > (file.Size() - tableAt) / entrySize ||
      count * entrySize > kMaxSectionTable)
    Fail();
  const std::vector<unsigned char> table = file.Read(tableAt, count * entrySize);

  TVersionNumbers numbers;
  for (std::uint64_t i = 0; i < count; ++i) {
    Shdr section;
    std::memcpy(&section, &table[i * entrySize], sizeof section);
    if (order(section.sh_type) != SHT_NOTE) continue;
    const std::uint64_t at = order(section.sh_offset);
    const std::uint64_t size = order(section.sh_size);
    // Notes that lie outside the file, or are too many to be the record's,
    // are passed over.
    if (at > file.Size() || size > file.Size() - at || size > kMaxNoteSection) continue;
    const std::uint64_t align = order(section.sh_addralign) == 8 ? 8 : 4;
    if (FindInNotes(file.Read(at, size), align, order, numbers)) return numbers;
  }
  Fail();
}

}  // namespace

TVersionNumbers ReadVersionNumbers(const std::filesystem::path& path) {
  const TElfFile file(path);
  unsigned char ident[EI_NIDENT];
  file.Read(0, ident, sizeof ident);
  if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_VERSION] != EV_CURRENT) Fail();
  bool little;
  switch (ident[EI_DATA]) {
    case ELFDATA2LSB:
      little = true;
      break;
    case ELFDATA2MSB:
      little = false;
      break;
    default:
      Fail();
  }
  const TByteOrder order(little != MachineIsLittleEndian());
  switch (ident[EI_CLASS]) {
    case ELFCLASS32:
      return FindInSections<Elf32_Ehdr, Elf32_Shdr>(file, order);
    case ELFCLASS64:
      return FindInSections<Elf64_Ehdr, Elf64_Shdr>(file, order);
    default:
      Fail();
  }
}

#endif

}  // namespace norvane
