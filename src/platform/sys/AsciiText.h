// Case rules of the program's own texts (keywords, editions, header names, addresses): ASCII
// letters only, whatever the locale; bytes of other characters stay as they are.
#pragma once

#include <string>
#include <string_view>

namespace vantor::sys {

constexpr char LowerAsciiChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string LowerAscii(std::string text) {
  for (char& c : text) c = LowerAsciiChar(c);
  return text;
}

// Whether text begins with prefix, ASCII letters compared without regard to case.
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerAsciiChar(text[i]) != LowerAsciiChar(prefix[i])) return false;
  return true;
}

}  // namespace vantor::sys
