// A reader of INI-style settings files: "[section]" header lines followed by "key=value"
// lines.  Section and key names match without regard to case; the first section of a name
// and the first key of a name in it count.  Names and values are trimmed of blanks and
// tabs, a value enclosed in a matching pair of single or double quotes loses them, and values
// are cut to 2047 bytes.  Lines that are neither (comments, blank lines) are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::sys {

class TIniFile {
 public:
  static constexpr size_t kValueMax = 2047;

  // An empty file: every read gives its default.
  TIniFile() = default;
  // Parses the text of a file.
  static TIniFile FromText(std::string_view text);
  // Reads and parses a file; a missing or unreadable file gives an empty one.
  static TIniFile Load(const std::string& path);

  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue) const;
  // A value that is not an integer (see ParseInteger) gives the default.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // Read as an integer: any value other than 0 is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Decimal with an optional sign, or hexadecimal after "$" or "0x"/"0X" (which must be
  // followed by at least one digit).  The whole text must be the number and it must fit in 32
  // bits (hexadecimal up to FFFFFFFF, taken as the two's-complement value).
  static std::optional<int32_t> ParseInteger(std::string_view text);

 private:
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Lower-cased section name -> lower-cased key -> value.
  std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace vantor::sys
