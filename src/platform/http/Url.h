// Address helpers of the HTTP client, free of any transfer library so that every platform's
// client shares them.
#pragma once

#include <string>
#include <string_view>

namespace vantor::http {

// The address with every byte that may not stand in a URL (RFC 3986: anything but the
// unreserved and reserved characters, so blanks, quotes, angle brackets, backslashes, control
// and non-ASCII bytes) written as %XX; a "%" that already starts a %XX escape stays, any other
// "%" becomes %25.
std::string EncodeUrl(std::string_view url);

// Parses "host", "host:port", "[v6-literal]" or "[v6-literal]:port" (a bare address with
// several colons is an IPv6 literal without a port).  The port defaults to defaultPort; false
// when a given port is not a number from 1 to 65535 or the host is empty.
bool SplitHostPort(std::string_view address, int defaultPort, std::string& host, int& port);

}  // namespace vantor::http
