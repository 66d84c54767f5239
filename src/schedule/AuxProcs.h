// Texts for the scheduler's result codes, and the conversion of the program's texts into the
// UTF-16 texts that the scheduler's interface takes (and back).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantor {

// When code is one of the scheduler's status or error codes (or E_OUTOFMEMORY,
// E_INVALIDARG), text becomes the code's text; any other code leaves text exactly as it was.
void TaskStatusText(int32_t code, std::string& text);

// The program's text (UTF-8, the system's code page) as UTF-16.  Each call returns its own
// text, of any length; malformed bytes become U+FFFD.
std::u16string ToWide(std::string_view text);
// UTF-16 from the scheduler back to the program's code page.
std::string FromWide(std::u16string_view text);

}  // namespace vantor
