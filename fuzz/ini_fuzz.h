// Fuzz check: the INI reader (proxypar.txt).  The input is the file; the section and key
// names read are those the file itself names, plus the proxy file's own.  Properties: values
// stay within 2047 bytes, names match without regard to ASCII case, integer reads agree with
// the integer rule, and a number formats back to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/sys/IniFile.h"

namespace vantor::fuzz {

namespace detail_ini {

using vantor::sys::TIniFile;

inline const std::string kMissing =
    "\x01"
    "missing";  // a file may hold it too: the checks hold either way

inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

inline std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace detail_ini
using namespace detail_ini;

inline std::string CheckIniInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TIniFile ini = TIniFile::FromText(text);

  // Names as the file writes them: "[name]" headers and "name=" keys, a few of each.
  std::vector<std::string> sections = {"PROXY"}, keys = {"ip", "port", "user", "pw", "aut"};
  size_t pos = 0;
  while (pos < text.size() && sections.size() + keys.size() < 24) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::string trimmed = Trimmed(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      sections.push_back(Trimmed(std::string_view(trimmed).substr(1, trimmed.size() - 2)));
    } else if (const size_t eq = line.find('='); eq != std::string_view::npos) {
      keys.push_back(Trimmed(line.substr(0, eq)));
    }
  }

  for (const std::string& section : sections) {
    for (const std::string& key : keys) {
      const std::string value = ini.ReadString(section, key, kMissing);
      FUZZ_CHECK(value.size() <= TIniFile::kValueMax || value == kMissing);
      FUZZ_CHECK(ini.ReadString(Upper(section), Upper(key), kMissing) == value);
      const auto number = TIniFile::ParseInteger(value);
      const int32_t read = ini.ReadInteger(section, key, -7);
      if (value == kMissing) {
        FUZZ_CHECK(read == -7);
      } else {
        FUZZ_CHECK(read == (number ? *number : -7));
      }
      FUZZ_CHECK(ini.ReadBool(section, key, false) == (number ? *number != 0 : false) ||
                 value == kMissing);
    }
  }

  // The integer rule on the raw text, and decimal round trip.
  if (const auto number = TIniFile::ParseInteger(text)) {
    FUZZ_CHECK(TIniFile::ParseInteger(std::to_string(*number)) == number);
  }
  return {};
}

}  // namespace vantor::fuzz
