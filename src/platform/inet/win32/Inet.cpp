// The machine's internet connection state on Windows, from WinInet.  VANTOR_ONLINE=0 or =1
// overrides the state (tests, kiosks).
#include "platform/inet/Inet.h"

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <cstring>

namespace vantor::inet {

bool Connected() {
  if (const char* forced = std::getenv("VANTOR_ONLINE")) {
    if (std::strcmp(forced, "0") == 0) return false;
    if (std::strcmp(forced, "1") == 0) return true;
  }
  DWORD flags = 0;
  return ::InternetGetConnectedState(&flags, 0) != FALSE;
}

bool AttemptConnect() {
  return ::InternetAttemptConnect(0) == ERROR_SUCCESS;
}

bool AutodialHangup() {
  return ::InternetAutodialHangup(0) != FALSE;
}

}  // namespace vantor::inet
