/*
 * Returns the effective user's name from the password database via getpwuid_r; a failed lookup, a
 * missing entry or an empty name give std::nullopt.
 */
#include "platform/sys/User.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vantor::sys {

std::optional<std::string> LogonName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result ||
      !result->pw_name || !*result->pw_name)
    return std::nullopt;
  return std::string(result->pw_name);
}

}  // namespace vantor::sys
