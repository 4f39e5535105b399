// The version record: what the build writes into the executables, how it
// is read back, damaged and foreign files, and the version line.

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDate>
#include <QLocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "versionline.h"
#include "versionrecord.h"

using norvane::ReadVersionNumbers;
using norvane::TVersionNumbers;
using norvane::TVersionReadError;
using testutil::TTempDir;
using testutil::TTimeZone;

// Failures show texts as text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace norvane {
// Must stay in the type's own namespace: GoogleTest finds PrintTo by argument-dependent lookup,
// and ExpectReadError prints a record through the same route.
void PrintTo(const TVersionNumbers& v, std::ostream* os) {
  *os << v.Major << '.' << v.Minor << '.' << v.Release << '.' << v.Build;
}
}  // namespace norvane

namespace {

// The failure, with its one text.
void ExpectReadError(const std::string& path, const std::string& what = {}) {
  try {
    const TVersionNumbers v = ReadVersionNumbers(path);
    // Non-fatal, so a caller looping over many damaged files goes on to the next one. An exception
    // of another type is not caught here and fails the test as a whole.
    ADD_FAILURE() << what << ": read " << ::testing::PrintToString(v);
  } catch (const TVersionReadError& e) {
    EXPECT_STREQ(e.what(), "Ошибка чтения файла") << what;
  }
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// --- Files made here, in either class and byte order ---

class TWriter {
 public:
  explicit TWriter(bool msb) : msb_(msb) {}
  std::string bytes;
  // Writes the low `width` bytes of `value` at offset `at`, in the writer's byte order. Bytes
  // already there are overwritten; a write past the end first grows the buffer with zeros. `width`
  // must not exceed 8, because a 64-bit value cannot be shifted by 64 or more.
  void Put(std::size_t at, std::uint64_t value, std::size_t width) {
    if (bytes.size() < at + width) bytes.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i) {
      // The most significant byte goes first in big-endian. For 0x0102 in two bytes the shifts are
      // 8 then 0, giving 01 02; in little-endian they are 0 then 8, giving 02 01.
      const std::size_t shift = 8 * (msb_ ? width - 1 - i : i);
      bytes[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
  }
  void Append(std::uint64_t value, std::size_t width) { Put(bytes.size(), value, width); }
  // Rounds the size up to a multiple of `to`, which must not be zero. A 52-byte Elf32 header grows
  // to (52 + 7) / 8 * 8 = 56, while a 64-byte Elf64 header stays as it is.
  void Align(std::size_t to) { bytes.resize((bytes.size() + to - 1) / to * to, '\0'); }

 private:
  bool msb_;
};

struct TNote {
  std::string name;  // with its NUL, as counted
  std::uint32_t type;
  // Kept as 32-bit words, not bytes, so that Notes can write each one in the byte order of the
  // file being made.
  std::vector<std::uint32_t> desc;
};

// Notes as a linker lays them out in a section aligned to `align`.
std::string Notes(bool msb, std::size_t align, const std::vector<TNote>& notes) {
  TWriter w(msb);
  for (const TNote& n : notes) {
    // Padding is counted from the note's own start. A version note has 12 bytes of sizes and type
    // and 8 of name, so its descriptor begins at 20 with alignment 4, but at 24 with alignment 8.
    const std::size_t start = w.bytes.size();
    // Both sizes are stored without the padding that follows the data; a reader has to round them
    // up itself to reach the next part.
    w.Append(n.name.size(), 4);
    w.Append(n.desc.size() * 4, 4);
    w.Append(n.type, 4);
    w.bytes += n.name;
    while ((w.bytes.size() - start) % align) w.bytes += '\0';
    for (std::uint32_t word : n.desc) w.Append(word, 4);
    while ((w.bytes.size() - start) % align) w.bytes += '\0';
  }
  return w.bytes;
}

TNote VersionNote(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                  std::uint16_t build) {
  // The explicit length 8 takes in the terminating NUL, which the name size counts. Two numbers
  // share a word, the first in the upper half: 10 and 20 give 0x000A0014, 300 and 4000 give
  // 0x012C0FA0.
  return {std::string("Norvane", 8), 1,
          {0xFEEF04BDu, 0x00010000u, (std::uint32_t{major} << 16) | minor,
           (std::uint32_t{release} << 16) | build}};
}

// A valid note of another owner, for the reader to step over. Its descriptor ends at 28, so with
// alignment 8 it also needs 4 bytes of padding before the next note can start.
const TNote kOtherNote{std::string("GNU", 4), 3, {0x11111111u, 0x22222222u, 0x33333333u}};

struct TElfShape {
  bool msb = false;
  // Goes into the section header and nowhere else. The notes passed to Elf must already be laid
  // out with the same alignment.
  std::size_t align = 4;
  std::uint32_t sectionType = SHT_NOTE;
  // ELF allows e_shnum to be 0, with the real count held in sh_size of the null section.
  bool extendedCount = false;  // the section count in the first header
};

// An ELF file: its header, one section of notes, and the section header
// table (the null section and the notes).
template <class Ehdr, class Shdr>
std::string Elf(const std::string& notes, const TElfShape& shape = {}) {
  // Fields are placed by offsetof and sizeof of the template's types, so one body serves both
  // classes: e_shoff, for instance, takes 4 bytes in Elf32 and 8 in Elf64.
  TWriter w(shape.msb);
  w.bytes.assign(sizeof(Ehdr), '\0');
  std::memcpy(w.bytes.data(), ELFMAG, SELFMAG);
  w.bytes[EI_CLASS] = sizeof(Ehdr) == sizeof(Elf64_Ehdr) ? ELFCLASS64 : ELFCLASS32;
  w.bytes[EI_DATA] = shape.msb ? ELFDATA2MSB : ELFDATA2LSB;
  w.bytes[EI_VERSION] = EV_CURRENT;
  // The header fields not set here stay zero, e_shstrndx among them. The sections therefore have
  // no names, and a reader can recognise the notes just by section type and content.
  w.Put(offsetof(Ehdr, e_type), ET_EXEC, sizeof(Ehdr::e_type));
  w.Put(offsetof(Ehdr, e_version), EV_CURRENT, sizeof(Ehdr::e_version));
  w.Put(offsetof(Ehdr, e_ehsize), sizeof(Ehdr), sizeof(Ehdr::e_ehsize));
  w.Align(8);
  const std::size_t notesAt = w.bytes.size();
  w.bytes += notes;
  w.Align(8);
  const std::size_t tableAt = w.bytes.size();
  // Two zeroed entries. The first is the null section, which stays zero unless the extended count
  // is asked for.
  w.bytes.resize(tableAt + 2 * sizeof(Shdr), '\0');
  if (shape.extendedCount) w.Put(tableAt + offsetof(Shdr, sh_size), 2, sizeof(Shdr::sh_size));
  const std::size_t s = tableAt + sizeof(Shdr);
  w.Put(s + offsetof(Shdr, sh_type), shape.sectionType, sizeof(Shdr::sh_type));
  w.Put(s + offsetof(Shdr, sh_flags), SHF_ALLOC, sizeof(Shdr::sh_flags));
  w.Put(s + offsetof(Shdr, sh_offset), notesAt, sizeof(Shdr::sh_offset));
  w.Put(s + offsetof(Shdr, sh_size), notes.size(), sizeof(Shdr::sh_size));
  w.Put(s + offsetof(Shdr, sh_addralign), shape.align, sizeof(Shdr::sh_addralign));
  // Filled in last, since the table's offset is known only once the notes and their padding are in
  // place.
  w.Put(offsetof(Ehdr, e_shoff), tableAt, sizeof(Ehdr::e_shoff));
  w.Put(offsetof(Ehdr, e_shentsize), sizeof(Shdr), sizeof(Ehdr::e_shentsize));
  w.Put(offsetof(Ehdr, e_shnum), shape.extendedCount ? 0 : 2, sizeof(Ehdr::e_shnum));
  return w.bytes;
}

// --- The real fixture's layout, as this machine's own ELF class ---

struct TLayout {
  std::size_t tableAt = 0, entrySize = 0, count = 0;
  // The offsets stay zero if no section has the expected name; SetUp relies on that to notice it.
  std::size_t sectionHeaderAt = 0;  // the version note section's header
  std::size_t notesAt = 0;          // the version note section's contents
  std::size_t noteAt = 0;           // the version note in the file
};

// Reads the structures in this machine's byte order and without bounds checks, so the caller must
// first make sure of the file's size, class and byte order. The headers are copied out with memcpy
// because their place in the string need not be aligned for the type.
TLayout Layout(const std::string& file) {
  TLayout l;
  Elf64_Ehdr h;
  std::memcpy(&h, file.data(), sizeof h);
  l.tableAt = h.e_shoff;
  l.entrySize = h.e_shentsize;
  l.count = h.e_shnum;
  Elf64_Shdr names;
  // The header of the section that holds the section names; sh_name of the other sections is an
  // offset into its contents.
  std::memcpy(&names, file.data() + h.e_shoff + h.e_shstrndx * h.e_shentsize, sizeof names);
  for (std::size_t i = 0; i < l.count; ++i) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + l.tableAt + i * l.entrySize, sizeof s);
    if (std::strcmp(file.data() + names.sh_offset + s.sh_name, ".note.norvane.version") != 0)
      continue;
    // Expectations rather than assertions, because GoogleTest's fatal assertions can stand only in
    // functions returning void.
    EXPECT_EQ(s.sh_type, SHT_NOTE);
    l.sectionHeaderAt = l.tableAt + i * l.entrySize;
    l.notesAt = s.sh_offset;
    const std::size_t found = file.find(std::string("Norvane", 8), s.sh_offset);
    EXPECT_NE(found, std::string::npos);
    // The search finds the name, which follows three 4-byte words: name size, descriptor size and
    // type. Stepping back 12 gives the start of the note.
    l.noteAt = found - 12;
  }
  return l;
}

const TVersionNumbers kFixture{1, 2, 3, 4};

class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture = testutil::ReadFile(VERSION_FIXTURE_1234);
    // The checks run before Layout, which copies a whole Elf64 header and follows its offsets. A
    // fatal failure in SetUp keeps the test body from running.
    ASSERT_GE(fixture.size(), sizeof(Elf64_Ehdr));
    // This machine builds 64-bit little-endian executables with the
    // section header table at the end of the file.
    ASSERT_EQ(fixture[EI_CLASS], ELFCLASS64);
    ASSERT_EQ(fixture[EI_DATA], ELFDATA2LSB);
    layout = Layout(fixture);
    ASSERT_NE(layout.noteAt, 0u);
    // The truncation cases rest on this: with the table last, cutting off even one byte damages a
    // section header. Moving the table by one byte or counting one section more likewise reaches
    // past the end.
    ASSERT_EQ(layout.tableAt + layout.count * layout.entrySize, fixture.size());
  }

  // The fixture with `width` bytes at `at` set to `value`.
  std::string Patched(std::size_t at, std::uint64_t value, std::size_t width) const {
    // Little-endian, as SetUp has checked the fixture to be. An offset inside the file keeps its
    // size; one near the end could make Put extend it.
    TWriter w(false);
    w.bytes = fixture;
    w.Put(at, value, width);
    return w.bytes;
  }
  // Each call reuses the same file name, so the returned path stands for the latest bytes and has
  // to be read before the next call.
  std::string Write(const std::string& bytes) const {
    const std::string path = dir / "damaged";
    testutil::WriteFile(path, bytes);
    return path;
  }

  TTempDir dir;
  std::string fixture;
  TLayout layout;
};

}  // namespace

// --- What the build writes ---

TEST(VersionRecord, ExecutablesCarryTheProjectVersion) {
  const TVersionNumbers project{NORVANE_VERSION_MAJOR, NORVANE_VERSION_MINOR,
                                NORVANE_VERSION_RELEASE, NORVANE_VERSION_BUILD};
  EXPECT_EQ(ReadVersionNumbers(NORVANE_GUI), project);
  EXPECT_EQ(ReadVersionNumbers(NORVANE_CLI), project);
}

TEST(VersionRecord, FixturesCarryTheirVersions) {
  EXPECT_EQ(ReadVersionNumbers(VERSION_FIXTURE_1234), kFixture);
  EXPECT_EQ(ReadVersionNumbers(VERSION_FIXTURE_BIG), (TVersionNumbers{10, 20, 300, 4000}));
}

TEST(VersionRecord, FilesWithoutARecordFail) {
  const TTempDir dir;
  // The name and numbers as plain text must not be taken for a record.
  testutil::WriteFile(dir / "text.txt", "Norvane 1.2.3.4\n");
  testutil::WriteFile(dir / "empty", "");
  testutil::WriteFile(dir / "magic", ELFMAG);
  ExpectReadError(VERSION_FIXTURE_NONE, "executable without a record");
  ExpectReadError(dir / "text.txt", "text file");
  ExpectReadError(dir / "empty", "empty file");
  ExpectReadError(dir / "magic", "ELF magic alone");
  ExpectReadError(dir / "missing", "missing file");
  ExpectReadError(dir.Path(), "folder");
}

// --- Either class and byte order ---

struct TElfCase {
  const char* label;
  bool is64;
  bool msb;
  std::size_t align;
};

void PrintTo(const TElfCase& c, std::ostream* os) { *os << c.label; }

class ElfKindTest : public ::testing::TestWithParam<TElfCase> {
 protected:
  // Class, byte order and alignment come from the test parameter and overwrite what the caller put
  // in `shape`. Callers can choose only the section type and the extended count. The same
  // alignment goes to the notes and to the section header, so the two agree.
  std::string Make(const std::vector<TNote>& notes, TElfShape shape = {}) const {
    const TElfCase& c = GetParam();
    shape.msb = c.msb;
    shape.align = c.align;
    const std::string blob = Notes(c.msb, c.align, notes);
    return c.is64 ? Elf<Elf64_Ehdr, Elf64_Shdr>(blob, shape) : Elf<Elf32_Ehdr, Elf32_Shdr>(blob, shape);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    testutil::WriteFile(dir / name, bytes);
    return dir / name;
  }
  TTempDir dir;
};

TEST_P(ElfKindTest, FindsTheNoteAmongOthers) {
  const TVersionNumbers big{10, 20, 300, 4000};
  EXPECT_EQ(ReadVersionNumbers(Write("alone", Make({VersionNote(10, 20, 300, 4000)}))), big);
  // Here the record starts 28 bytes into the section with alignment 4 and 32 with alignment 8, so
  // wrong padding in the reader misses it.
  EXPECT_EQ(ReadVersionNumbers(Write("after", Make({kOtherNote, VersionNote(10, 20, 300, 4000)}))),
            big);
  // The words become 0xFFFF0000 and 0xFFFF0001: swapped halves, or a sign carried over from the
  // top bit, would show in the result.
  EXPECT_EQ(ReadVersionNumbers(Write("max", Make({VersionNote(65535, 0, 65535, 1)}))),
            (TVersionNumbers{65535, 0, 65535, 1}));
  TElfShape extended;
  extended.extendedCount = true;
  EXPECT_EQ(ReadVersionNumbers(Write("extended", Make({VersionNote(1, 2, 3, 4)}, extended))),
            kFixture);
}

TEST_P(ElfKindTest, NoteThatIsNotTheRecordOrHoldsNoNumbersFails) {
  // Each note below departs from a good record in one respect, so a failure points to the one
  // check that is absent.
  TNote wrongType = VersionNote(1, 2, 3, 4);
  wrongType.type = 2;
  TNote wrongName = VersionNote(1, 2, 3, 4);
  wrongName.name = std::string("Norvanf", 8);
  TNote shortName = VersionNote(1, 2, 3, 4);
  // The bytes match a good note except for the name size, 7 instead of 8: the padding supplies the
  // zero where the NUL would be. Only the declared size tells them apart.
  shortName.name = "Norvane";
  TNote short_ = VersionNote(1, 2, 3, 4);
  // Three words, 12 bytes: the signature and the first pair of numbers are there, the word with
  // release and build is gone.
  short_.desc.resize(3);
  TNote empty = VersionNote(1, 2, 3, 4);
  empty.desc.clear();
  TNote unsigned_ = VersionNote(1, 2, 3, 4);
  unsigned_.desc[0] = 0;
  TElfShape notNotes;
  notNotes.sectionType = SHT_PROGBITS;
  // A well-formed note with no name and no descriptor ends exactly where
  // its section does.
  const TNote bare{std::string(), 1, {}};

  ExpectReadError(Write("other", Make({kOtherNote})), "other note only");
  ExpectReadError(Write("type", Make({wrongType})), "wrong type");
  ExpectReadError(Write("name", Make({wrongName})), "wrong name");
  ExpectReadError(Write("shortname", Make({shortName})), "name without its NUL");
  ExpectReadError(Write("short", Make({short_})), "descriptor too short");
  ExpectReadError(Write("empty", Make({empty})), "empty descriptor");
  ExpectReadError(Write("signature", Make({unsigned_})), "no signature");
  ExpectReadError(Write("bare", Make({bare})), "note without name or descriptor");
  ExpectReadError(Write("barelast", Make({kOtherNote, bare})), "bare note last");
  ExpectReadError(Write("progbits", Make({VersionNote(1, 2, 3, 4)}, notNotes)),
                  "section of another type");
}

// The label becomes part of the test name, so it must be unique and made of letters, digits and
// underscores. The alignment 8 cases matter because there the name needs padding before the
// descriptor.
INSTANTIATE_TEST_SUITE_P(VersionRecord, ElfKindTest,
                         ::testing::Values(TElfCase{"Elf64Lsb", true, false, 4},
                                           TElfCase{"Elf64Msb", true, true, 4},
                                           TElfCase{"Elf32Lsb", false, false, 4},
                                           TElfCase{"Elf32Msb", false, true, 4},
                                           TElfCase{"Elf64LsbAlign8", true, false, 8},
                                           TElfCase{"Elf32MsbAlign8", false, true, 8}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Damaged files, from the fixture's bytes ---

TEST_F(DamagedFileTest, TheUndamagedCopyReads) {
  // The control for the tests below: it shows that writing the copy does no harm, so their
  // failures come from the damage.
  EXPECT_EQ(ReadVersionNumbers(Write(fixture)), kFixture);
}

TEST_F(DamagedFileTest, TruncatedFilesFail) {
  // Cuts at the edges of each structure. In the note, 12 ends after the sizes and type, 20 after
  // the name, and 35 one byte short of the 16-byte descriptor. In the section header, 24 is where
  // sh_offset begins.
  std::vector<std::size_t> cuts = {0,
                                   1,
                                   4,
                                   EI_NIDENT - 1,
                                   EI_NIDENT,
                                   sizeof(Elf64_Ehdr) - 1,
                                   sizeof(Elf64_Ehdr),
                                   layout.notesAt,
                                   layout.noteAt + 12,
                                   layout.noteAt + 20,
                                   layout.noteAt + 35,
                                   layout.tableAt,
                                   layout.tableAt + 1,
                                   layout.sectionHeaderAt + 24,
                                   fixture.size() - layout.entrySize,
                                   fixture.size() - 1};
  // Further cuts through the whole file; the odd step makes them fall at differing alignments.
  // Each is below the full size, so the table at the end is never complete.
  for (std::size_t cut = 0; cut < fixture.size(); cut += 509) cuts.push_back(cut);
  for (std::size_t cut : cuts) ExpectReadError(Write(fixture.substr(0, cut)), "cut at " + std::to_string(cut));
}

TEST_F(DamagedFileTest, DamagedHeadersAndNotesFail) {
  const std::size_t size = fixture.size();
  const std::size_t sh = layout.sectionHeaderAt;
  // Offsets from here: 0 name size, 4 descriptor size, 8 type, 12 name, 20 signature.
  const std::size_t note = layout.noteAt;
  struct TPatch {
    const char* what;
    std::size_t at;
    std::uint64_t value;
    std::size_t width;
  };
  // The largest values aim at sums that overflow. "table offset wraps" is 2^64 - 64, so adding one
  // 64-byte section header gives 0, which looks in range. A descriptor size of 0xFFFFFFF0 plus the
  // 20 bytes before it comes to 4 in 32 bits. "section size short" ends the section 30 bytes into
  // a 36-byte note.
  const std::vector<TPatch> patches = {
      {"magic", 1, 'e', 1},
      {"class none", EI_CLASS, ELFCLASSNONE, 1},
      {"class unknown", EI_CLASS, 3, 1},
      {"class 32", EI_CLASS, ELFCLASS32, 1},
      {"byte order none", EI_DATA, ELFDATANONE, 1},
      {"byte order unknown", EI_DATA, 3, 1},
      {"big-endian", EI_DATA, ELFDATA2MSB, 1},
      {"ident version", EI_VERSION, EV_NONE, 1},
      {"table offset zero", offsetof(Elf64_Ehdr, e_shoff), 0, 8},
      {"table offset at end", offsetof(Elf64_Ehdr, e_shoff), size, 8},
      {"table offset one short", offsetof(Elf64_Ehdr, e_shoff), layout.tableAt + 1, 8},
      {"table offset huge", offsetof(Elf64_Ehdr, e_shoff), ~std::uint64_t{0}, 8},
      {"table offset wraps", offsetof(Elf64_Ehdr, e_shoff), ~std::uint64_t{0} - 63, 8},
      {"section count huge", offsetof(Elf64_Ehdr, e_shnum), 0xFFFF, 2},
      {"section count one more", offsetof(Elf64_Ehdr, e_shnum), layout.count + 1, 2},
      {"section count zero", offsetof(Elf64_Ehdr, e_shnum), 0, 2},
      {"header size zero", offsetof(Elf64_Ehdr, e_shentsize), 0, 2},
      {"header size short", offsetof(Elf64_Ehdr, e_shentsize), sizeof(Elf64_Shdr) - 1, 2},
      {"header size huge", offsetof(Elf64_Ehdr, e_shentsize), 0xFFFF, 2},
      {"section type", sh + offsetof(Elf64_Shdr, sh_type), SHT_PROGBITS, 4},
      {"section offset past end", sh + offsetof(Elf64_Shdr, sh_offset), size, 8},
      {"section offset huge", sh + offsetof(Elf64_Shdr, sh_offset), ~std::uint64_t{0} - 8, 8},
      {"section size huge", sh + offsetof(Elf64_Shdr, sh_size), ~std::uint64_t{0}, 8},
      {"section size past end", sh + offsetof(Elf64_Shdr, sh_size), size, 8},
      {"section size short", sh + offsetof(Elf64_Shdr, sh_size), note - layout.notesAt + 30, 8},
      {"section size zero", sh + offsetof(Elf64_Shdr, sh_size), 0, 8},
      {"name size huge", note, 0xFFFFFFFF, 4},
      {"name size short", note, 7, 4},
      {"name size zero", note, 0, 4},
      {"descriptor size huge", note + 4, 0xFFFFFFFF, 4},
      {"descriptor size past section", note + 4, 0xFFFFFFF0, 4},
      {"descriptor size short", note + 4, 12, 4},
      {"descriptor size zero", note + 4, 0, 4},
      {"note type", note + 8, 0x4E56, 4},
      {"note name", note + 12, 'n', 1},
      {"signature", note + 20, 0xFEEF04BC, 4},
  };
  // Every patch starts again from the intact fixture, so the damages do not add up.
  for (const TPatch& p : patches) ExpectReadError(Write(Patched(p.at, p.value, p.width)), p.what);
}

TEST_F(DamagedFileTest, RandomDamageGivesTheNumbersOrTheFailure) {
  // Damage anywhere in the headers or in the note before its numbers
  // leaves the record readable as it was, or unreadable: never other
  // numbers, never a crash.
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < sizeof(Elf64_Ehdr); ++i) places.push_back(i);
  for (std::size_t i = layout.tableAt; i < fixture.size(); ++i) places.push_back(i);
  // 24 bytes cover the sizes, type, name and signature. The numbers themselves are left out:
  // changing them gives a valid record with other numbers, which no reader could tell from a true
  // one.
  for (std::size_t i = layout.noteAt; i < layout.noteAt + 24; ++i) places.push_back(i);
  // A fixed seed, and mt19937's sequence is set by the C++ standard, so a round that fails comes
  // back on the next run with the same fixture.
  std::mt19937 random(20261215);
  int failures = 0;
  for (int round = 0; round < 600; ++round) {
    std::string damaged = fixture;
    const int bytes = 1 + round % 3;
    for (int b = 0; b < bytes; ++b) {
      // A place may be drawn twice, and the new byte may equal the old one, so a round can leave
      // the record readable. Both results are therefore accepted.
      const std::size_t at = places[random() % places.size()];
      damaged[at] = static_cast<char>(random() & 0xFF);
    }
    try {
      EXPECT_EQ(ReadVersionNumbers(Write(damaged)), kFixture) << "round " << round;
    } catch (const TVersionReadError&) {
      ++failures;
    }
  }
  // Without this the test would also pass if no round had made the file unreadable.
  EXPECT_GT(failures, 0);  // the damage reached the record
}

// --- The version line ---

namespace {


// A copy of `fixture` last modified at `utc` seconds.
std::string CopyWithTime(const TTempDir& dir, const char* fixture, std::time_t utc) {
  const std::string path = dir / "copy";
  testutil::WriteFile(path, testutil::ReadFile(fixture));
  // utimensat takes the access time first and the modification time second. They are set after the
  // copy is written, since writing would move the modification time to now.
  const struct timespec times[2] = {{utc, 0}, {utc, 0}};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  return path;
}

// 19:30 UTC is late enough that a zone five hours ahead is already at 00:30 of the next day, so a
// date taken in UTC differs from the local one.
constexpr std::time_t k20240304T1930Utc = 1709580600;

}  // namespace

// In a POSIX zone string the sign counts hours to be added to reach UTC, so "XXX-5" means five
// hours ahead of it.
TEST(VersionLine, NumbersAndTheLocalDateOfTheFile) {
  // Five hours east of Greenwich the file was written on 5 March 2024,
  // though it was still the 4th in UTC.
  const TTimeZone zone("XXX-5");
  const TTempDir dir;
  const std::string path = CopyWithTime(dir, VERSION_FIXTURE_1234, k20240304T1930Utc);
  EXPECT_EQ(norvane::BuildVersionLine(Q(path), QLocale(QLocale::German, QLocale::Germany)),
            QString::fromUtf8("Версия 1.2.3 (сборка 4) от 05.03.24"));
  EXPECT_EQ(norvane::BuildVersionLine(Q(path), QLocale(QLocale::English, QLocale::UnitedStates)),
            QString::fromUtf8("Версия 1.2.3 (сборка 4) от 3/5/24"));
  // Without a locale: the user's regional short date.
  EXPECT_EQ(norvane::BuildVersionLine(Q(path)),
            QString::fromUtf8("Версия 1.2.3 (сборка 4) от ") +
                QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat));
}

TEST(VersionLine, PartsAboveNineInFull) {
  const TTempDir dir;
  // The time is in seconds since the epoch and does not depend on the zone, so the copy can be
  // made before the zone is set.
  const std::string path = CopyWithTime(dir, VERSION_FIXTURE_BIG, k20240304T1930Utc);
  const TTimeZone zone("UTC0");
  // The build number must come out as 4000: the locale shapes the date, while its digit grouping,
  // 4.000 in German, must not reach the numbers.
  EXPECT_EQ(norvane::BuildVersionLine(Q(path), QLocale(QLocale::German, QLocale::Germany)),
            QString::fromUtf8("Версия 10.20.300 (сборка 4000) от 04.03.24"));
}

TEST(VersionLine, FileWithoutARecordFails) {
  EXPECT_THROW(norvane::BuildVersionLine(QStringLiteral(VERSION_FIXTURE_NONE)), TVersionReadError);
  EXPECT_THROW(norvane::BuildVersionLine(QStringLiteral("/nonexistent/norvane")), TVersionReadError);
}

// The window program's own command line: the help and the version line
// printed without a window, and a start with no display to show one on.
TEST(WindowProgram, HelpAndVersionPrintAndExit) {
  const TVersionNumbers project{NORVANE_VERSION_MAJOR, NORVANE_VERSION_MINOR, NORVANE_VERSION_RELEASE,
                                NORVANE_VERSION_BUILD};
  // Compared as a beginning only, so whatever follows the build number on the version line is left
  // open.
  const std::string versionStart = "Version " + std::to_string(project.Major) + "." +
                                   std::to_string(project.Minor) + "." + std::to_string(project.Release) +
                                   " (build " + std::to_string(project.Build) + ")";
  const struct {
    std::vector<std::string> argv;
    std::string outStart;
  } cases[] = {
      {{NORVANE_GUI, "--help"}, "Usage: norvane [LOG]\n"},
      {{NORVANE_GUI, "-h"}, "Usage: norvane [LOG]\n"},
      {{NORVANE_GUI, "some.adi", "--help"}, "Usage: norvane [LOG]\n"},
      {{NORVANE_GUI, "--version"}, versionStart},
  };
  for (const auto& c : cases) {
    // The option is the last argument in each case, also where a log name stands before it.
    SCOPED_TRACE(c.argv.back());
    // With no display: neither needs one.
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                                     "QT_QPA_PLATFORM", "LANGUAGE=", "LC_ALL=en_US.UTF-8"};
    // env reads its -u options, then the assignments, and takes the next argument as the program
    // to run, so the case's own arguments have to come last.
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    const testutil::TProcessResult r = testutil::RunProgram(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // substr stops at the end of a shorter output, so missing text shows as a mismatch and not as
    // an exception.
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    // Also catches a program that prints the right text but complains about the display on the
    // way.
    EXPECT_EQ(r.err, "");
  }
}

TEST(WindowProgram, WithoutADisplayItCanOpenSaysSoInOneLineNamingTheCommandLineProgram) {
  const struct {
    const char* what;
    std::vector<std::string> env;
    std::string err;
  } cases[] = {
      {"no display named", {"-u", "DISPLAY"},
       "norvane: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
       "norvane-cli stamps a log without a window.\n"},
      // Qt's own fatal message becomes ours.
      {"a display named but not there", {"DISPLAY=:4711"},
       "norvane: cannot open the window on the display :4711; norvane-cli stamps a log without a window.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                     "LANGUAGE=", "LC_ALL=en_US.UTF-8"};
    // Index 5 is just behind the program name and the two -u pairs. env stops looking for options
    // at the first assignment, so "-u DISPLAY" has to stand before "LANGUAGE="; the other case's
    // "DISPLAY=:4711" is itself an assignment and fits there too.
    argv.insert(argv.begin() + 5, c.env.begin(), c.env.end());  // after the -u options
    argv.push_back(NORVANE_GUI);
    const testutil::TProcessResult r = testutil::RunProgram(argv);
    // Qt's fatal messages normally end in an abort; an exit code of 1 shows the program leaving in
    // an orderly way.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // The whole of the error output is compared, so an extra line from Qt beside the program's own
    // would fail.
    EXPECT_EQ(r.err, c.err);
  }
}
