// The terminal the program was started from.
#pragma once

namespace vantor::sys {

// Whether the standard input is a terminal a person can type answers into.
bool InputIsTerminal();

}  // namespace vantor::sys
