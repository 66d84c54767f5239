// The user the program runs as.
#pragma once

#include <optional>
#include <string>

namespace vantor::sys {

// The logon name of the user the program runs as; none when the system cannot tell.
std::optional<std::string> LogonName();

}  // namespace vantor::sys
