// The settings file: an INI file read and written the private-profile way,
// through the files layer's input file and safe rewrite.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvane {

// A write to an INI file that the system refused: "Unable to write to %s".
class TIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An INI file read and written the private-profile way. Nothing is cached:
// every read reads the file and every write rewrites it at once.
//
// - Lines end at CR LF, LF or CR, and keep their own break when the file is
//   written; a new line takes the file's first break (CR LF in a new file).
// - A UTF-8 byte-order mark at the start of the file is not part of its
//   first line, and a write keeps it.
// - A line whose first non-blank character is ";" is a comment.
// - "[name]" starts a section; "key=value" is a key of the section above it.
//   Blanks (spaces and tabs) around names, keys and values are not part of
//   them, and a value in a matching pair of quotes (' or ") is read without
//   them. Names and keys match without regard to ASCII case; the first
//   section of a name and its first key of a name count.
// - A write changes the key's own line only, to "key=value" with the key as
//   the file spells it. A new key goes after the last key of its section (or
//   right after the section's line), a new section at the end of the file;
//   the first write creates the file. Every other line stays as it was.
// - A key that holds the value already is left as the file spells it, and a
//   write that changes no line leaves the file untouched.
// - The file is replaced only once its new content is complete, so a failed
//   write leaves it as it was.
class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}

  const std::string& FileName() const { return path_; }

  // The key's value, or `defaultValue` when the file, the section or the key
  // is missing or the file cannot be read.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Throws TIniFileError when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Several keys of one section in one rewrite, in order.
  void WriteStrings(std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& values);

  // The value read by ParseInteger; `defaultValue` when it is not one.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  // Non-zero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // The value read by ParseFloat with `decimalPoint`; `defaultValue` when it
  // is not a number.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue,
                   std::string_view decimalPoint) const;

  // Writes the number in shortest decimal.
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::string path_;
};

// A 32-bit integer: blanks (spaces) in front, then an optional sign, then
// decimal digits within -2147483648..2147483647, or hexadecimal digits after
// "0x", "0X", "$", "x" or "X" whose value fits 32 bits (so "$FFFFFFFF" is -1).
// Nothing may follow. Nothing when the text is anything else.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// A decimal number: blanks (spaces) around it, an optional sign, digits with
// at most one `decimalPoint` among them (at least one digit in all), and an
// optional exponent ("e" or "E", an optional sign, digits). Nothing when the
// text is anything else. A number too large for a double comes back as an
// infinity of its sign.
std::optional<double> ParseFloat(std::string_view text, std::string_view decimalPoint);

}  // namespace norvane
