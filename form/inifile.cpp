// The settings file (see inifile.h): its own line reading and writing.
#include "inifile.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include "errors.h"
#include "numberstart_p.h"
#include "replacefile.h"

namespace norvane {

namespace {

// A line of the file without its break, and the break it ends with ("\r\n",
// "\n", "\r"; empty for a last line without one).
struct TLine {
  std::string text;
  std::string end;
};
using TLines = std::vector<TLine>;

// The file's lines: a line ends at CR LF, LF or CR, and a break at the very
// end makes no empty last line. Throws "Cannot open file %s".
TLines ReadLines(const std::string& path) {
  TInputFile in(path);
  std::string bytes;
  char buffer[4096];
  while (const std::size_t got = in.Read(buffer, sizeof buffer)) bytes.append(buffer, got);
  TLines lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    const std::size_t breakAt = i;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back({bytes.substr(start, breakAt - start), bytes.substr(breakAt, i + 1 - breakAt)});
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back({bytes.substr(start), {}});
  return lines;
}

// Writes the lines, each with its own break, as a new file that takes the
// old one's place only once complete: a settings file is never rewritten in
// place. Throws "Cannot create file %s" or "Stream write error".
void WriteLines(const std::string& path, const TLines& lines) {
  std::string bytes;
  for (const TLine& line : lines) bytes.append(line.text).append(line.end);
  TFileReplacer out(path, TFileReplacer::TMode::NewFileOnly);
  out.CheckWritable();
  out.Write(bytes);
  out.Commit();
}

// The break a new line gets: the file's first, CR LF in a file without one.
std::string LineBreakOf(const TLines& lines) {
  for (const TLine& line : lines) {
    if (!line.end.empty()) return line.end;
  }
  return "\r\n";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// What one line of the file is.
struct TIniLine {
  enum class TKind { Other, Comment, Section, Key } kind = TKind::Other;
  std::string_view name;   // the section's or the key's, trimmed
  std::string_view value;  // the key's, trimmed and unquoted
};

TIniLine Classify(std::string_view line) {
  const std::string_view text = Trim(line);
  TIniLine result;
  if (text.empty()) return result;
  if (text.front() == ';') {
    result.kind = TIniLine::TKind::Comment;
    return result;
  }
  if (text.front() == '[') {
    result.kind = TIniLine::TKind::Section;
    std::string_view name = text.substr(1);
    name = name.substr(0, name.find(']'));
    result.name = Trim(name);
    return result;
  }
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return result;
  result.kind = TIniLine::TKind::Key;
  result.name = Trim(text.substr(0, equals));
  std::string_view value = Trim(text.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  result.value = value;
  return result;
}

// The UTF-8 byte-order mark some editors put at the start of a file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes a byte-order mark off the start of the first line, so that the line
// reads as it would without one; true when there was one.
bool TakeByteOrderMark(TLines& lines) {
  if (lines.empty() || !std::string_view(lines.front().text).starts_with(kByteOrderMark)) return false;
  lines.front().text.erase(0, kByteOrderMark.size());
  return true;
}

bool IsMissing(const std::string& path) {
  std::error_code ec;
  return std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
}

std::optional<unsigned> DigitValue(char c, unsigned base) {
  unsigned d;
  if (c >= '0' && c <= '9') {
    d = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    d = static_cast<unsigned>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    d = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return std::nullopt;
  }
  if (d >= base) return std::nullopt;
  return d;
}

}  // namespace

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  TLines lines;
  try {
    lines = ReadLines(path_);
  } catch (const TFileError&) {
    return std::string(defaultValue);
  }
  TakeByteOrderMark(lines);
  bool inSection = false;
  for (const auto& line : lines) {
    const TIniLine l = Classify(line.text);
    if (l.kind == TIniLine::TKind::Section) {
      if (inSection) break;  // only the first section of that name counts
      inSection = SameName(l.name, section);
    } else if (inSection && l.kind == TIniLine::TKind::Key && SameName(l.name, key)) {
      return std::string(l.value);
    }
  }
  return std::string(defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  WriteStrings(section, {{std::string(key), std::string(value)}});
}

namespace {

// Sets one key in the lines; true when a line changed or came in.
bool SetKey(TLines& lines, std::string_view section, std::string_view key, std::string_view value,
            const std::string& lineBreak) {
  std::optional<std::size_t> sectionLine;
  std::size_t insertAt = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TIniLine l = Classify(lines[i].text);
    if (l.kind == TIniLine::TKind::Section) {
      if (sectionLine) break;
      if (SameName(l.name, section)) {
        sectionLine = i;
        insertAt = i + 1;
      }
    } else if (sectionLine && l.kind == TIniLine::TKind::Key) {
      if (SameName(l.name, key)) {
        if (l.value == value) return false;  // the line stays as the file spells it
        std::string text(l.name);
        text += '=';
        text += value;
        lines[i].text = std::move(text);
        return true;
      }
      insertAt = i + 1;
    }
  }
  // A line before the new one that ends the file without a break gets one.
  const auto endLine = [&](std::size_t before) {
    if (before > 0 && lines[before - 1].end.empty()) lines[before - 1].end = lineBreak;
  };
  std::string keyText(key);
  keyText += '=';
  keyText += value;
  const TLine keyLine{std::move(keyText), lineBreak};
  if (!sectionLine) {
    endLine(lines.size());
    std::string header = "[";
    header += section;
    header += ']';
    lines.push_back({std::move(header), lineBreak});
    lines.push_back(keyLine);
  } else {
    endLine(insertAt);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), keyLine);
  }
  return true;
}

}  // namespace

void TIniFile::WriteStrings(std::string_view section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  const auto refused = [this](const TFileError& cause) { return TIniFileError("Unable to write to " + path_, cause); };
  TLines lines;
  try {
    lines = ReadLines(path_);
  } catch (const TFileError& e) {
    // Only a file that is not there yet may start empty: one that cannot be
    // read cannot be rewritten without losing what it holds.
    if (!IsMissing(path_)) throw refused(e);
  }
  const bool byteOrderMark = TakeByteOrderMark(lines);
  const std::string lineBreak = LineBreakOf(lines);
  bool changed = false;
  for (const auto& [key, value] : values) changed = SetKey(lines, section, key, value, lineBreak) || changed;
  if (!changed) return;

  if (byteOrderMark) lines.front().text.insert(0, kByteOrderMark);
  try {
    WriteLines(path_, lines);
  } catch (const TFileError& e) {
    throw refused(e);
  }
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const {
  return ParseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double defaultValue,
                           std::string_view decimalPoint) const {
  return ParseFloat(ReadString(section, key, ""), decimalPoint).value_or(defaultValue);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  auto [i, negative] = ReadNumberStart(text);
  unsigned base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  // Decimal: up to 2^31 for a minus sign, 2^31 - 1 otherwise. Hexadecimal:
  // any 32-bit pattern.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const auto digit = DigitValue(text[i], base);
    if (!digit) return std::nullopt;
    magnitude = magnitude * base + *digit;
    if (magnitude > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(negative ? 0u - magnitude : magnitude);
  return static_cast<std::int32_t>(bits);
}

std::optional<double> ParseFloat(std::string_view text, std::string_view decimalPoint) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);

  // The number again in the form from_chars reads: digits, ".", "e".
  std::string plain;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t digits = 0;
  bool point = false;
  // Where the first significant digit stands against the decimal point, in
  // powers of ten: the order of magnitude before the exponent.
  std::int64_t magnitude = 0;
  bool significant = false;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (c != '0') significant = true;
      if (significant && !point) ++magnitude;
      if (!significant && point) --magnitude;
      plain += c;
      ++i;
    } else if (!point && !decimalPoint.empty() && text.substr(i, decimalPoint.size()) == decimalPoint) {
      point = true;
      plain += '.';
      i += decimalPoint.size();
    } else {
      break;
    }
  }
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') plain += '-';
      const bool minus = text[i] == '-';
      ++i;
      exponent = minus ? -1 : 1;
    } else {
      exponent = 1;
    }
    const std::int64_t sign = exponent;
    exponent = 0;
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      plain += text[i];
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == start) return std::nullopt;
    exponent *= sign;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double at one end or the other: infinite or zero.
    value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != plain.data() + plain.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace norvane
