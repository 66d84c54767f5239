/*
 * Parses INI text into sections of keys, with section names and keys lowered to ASCII so that
 * lookups ignore case. Load reads the file's raw bytes, passes them through TextFromFile and then
 * FromText. The Read* methods all go through Find, which lowers the names it is given in the same
 * way. ParseInteger accepts decimal and hexadecimal, the latter written with a "$" or "0x" prefix.
 */
#include "platform/sys/IniFile.h"

#include <fstream>
#include <iterator>

#include "platform/sys/AsciiText.h"
#include "platform/sys/TextFile.h"

namespace vantor::sys {

namespace {

// Names are lowered both when stored and when looked up, so "[Net]" matches Find("NET", ...).
std::string Lower(std::string_view text) {
  return LowerAscii(std::string(text));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TIniFile TIniFile::FromText(std::string_view text) {
  TIniFile ini;
  // It stays null until the first section header, so key lines above every section are skipped.
  std::map<std::string, std::string>* current = nullptr;
  bool currentIsFirst = false;  // later sections of an already seen name are ignored
  for (const TTextLine& textLine : SplitLines(text)) {
    const std::string_view line = Trim(textLine.Text);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // Without a ']' the rest of the line is the name: "[Main" gives "main", and "[ Net ]" gives
      // "net".
      const std::string name =
          Lower(Trim(line.substr(1, (close == std::string_view::npos ? line.size() : close) - 1)));
      // A repeated section reuses the existing map entry, but because the flag is false its lines
      // are skipped.
      currentIsFirst = ini.sections_.find(name) == ini.sections_.end();
      current = &ini.sections_[name];
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || !currentIsFirst || eq == std::string_view::npos) continue;
    const std::string key = Lower(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    // Quotes are stripped only as a matching pair: 'abc' gives abc, while "abc' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (value.size() > kValueMax) value = value.substr(0, kValueMax);
    current->emplace(key, std::string(value));  // the first key of a name wins
  }
  return ini;
}

TIniFile TIniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty ini, so every read returns its default.
  if (!in) return TIniFile();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FromText(TextFromFile(text));
}

std::optional<std::string> TIniFile::Find(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(Lower(section));
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(Lower(key));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
  return Find(section, key).value_or(defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  const std::optional<std::string> value = Find(section, key);
  if (!value) return defaultValue;
  return ParseInteger(*value).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Any nonzero integer is true; text that is not an integer gives the default.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::optional<int32_t> TIniFile::ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  bool hex = false;
  if (!text.empty() && text.front() == '$') {
    hex = true;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  // The negative decimal limit admits 2147483648 so that INT32_MIN can be reached; hexadecimal
  // admits all 32 bits.
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  for (char c : text) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checking after every digit keeps value far from uint64 overflow.
    if (value > limit) return std::nullopt;
  }
  const int64_t magnitude =
      hex ? static_cast<int64_t>(static_cast<int32_t>(value)) : static_cast<int64_t>(value);
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(signedValue);
}

}  // namespace vantor::sys
