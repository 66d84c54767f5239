// Fuzz check: the file name that a Content-Type header names.  Byte 0 chooses the form: an
// even byte takes the rest as the whole header; an odd one as the name in the quoted form
// application/zip; name="<rest>".  Properties: a name handed out is a plain file name (no
// directory, drive or parent part, no control character, at most 255 bytes), and the quoted
// form of a plain name without quotes gives that very name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/vantorMain.h"
#include "common/Messages.h"
#include "fuzz_check.h"

namespace vantor::fuzz {

inline std::string CheckContentTypeInput(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool quotedForm = data[0] & 1;
  const std::string header = quotedForm ? "application/zip; name=\"" + rest + "\"" : rest;
  std::string name = "\x01unset";
  const bool named = NameFromContentType(header, name);
  auto plainName = [](const std::string& n) {
    for (const char c : n)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return n.find_first_of("\\/:") == std::string::npos && n != "." && n != "..";
  };
  if (!named) {
    FUZZ_CHECK(name == "\x01unset");
  } else {
    FUZZ_CHECK(name.size() <= kShortTextMax);
    FUZZ_CHECK(plainName(name));
  }
  if (quotedForm && rest.find('"') == std::string::npos &&
      rest.find("name=") == std::string::npos) {
    const std::string cut = ShortText(rest);
    FUZZ_CHECK(named == plainName(cut));
    if (named) FUZZ_CHECK(name == cut);
  }
  return {};
}

}  // namespace vantor::fuzz
