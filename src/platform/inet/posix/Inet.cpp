/*
 * Reads the connection state from the interface list first and the kernel routing table second;
 * the environment override is checked before either.
 */
#include "platform/inet/Inet.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace vantor::inet {

namespace {

bool HasDefaultRoute() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // heading
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    // The second column is the destination in hexadecimal, and all zeros marks the default route;
    // an unreadable file gives no lines, so the answer is false.
    if (fields >> iface >> destination && destination == "00000000") return true;
  }
  return false;
}

bool HasUpInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    // An interface counts only when it is both up and running; entries without an address are
    // skipped.
    const bool up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    if (up && !(a->ifa_flags & IFF_LOOPBACK)) found = true;
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

bool Connected() {
  // Any other value, such as "yes", falls through to the checks below.
  if (const char* forced = std::getenv("VANTOR_ONLINE")) {
    if (std::strcmp(forced, "0") == 0) return false;
    if (std::strcmp(forced, "1") == 0) return true;
  }
  return HasUpInterface() || HasDefaultRoute();
}

bool AttemptConnect() {
  return true;
}

bool AutodialHangup() {
  return true;
}

}  // namespace vantor::inet
