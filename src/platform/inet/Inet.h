// The machine's internet connection state.  There is no dial-up on Linux: a connection
// attempt succeeds and hanging up does nothing.
#pragma once

namespace vantor::inet {

// True when a non-loopback interface is up or a default route exists.  VANTOR_ONLINE=0 or =1
// overrides the answer.
bool Connected();
// Asks the system to connect; true on success.
bool AttemptConnect();
// Hangs up an automatic dial-up connection; true on success.
bool AutodialHangup();

}  // namespace vantor::inet
