/*
 * Stateless address helpers: EncodeUrl percent-encodes bytes outside the allowed set, and
 * SplitHostPort splits an address into host and port, handling bracketed IPv6.
 */
#include "platform/http/Url.h"

#include <cstdlib>

namespace vantor::http {

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string EncodeUrl(std::string_view url) {
  static constexpr std::string_view kAllowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    // A "%" followed by two hex digits is kept, and its digits then pass through the allowed
    // branch: "%2F" stays as it is, while "%zz" becomes "%25zz".
    if (c == '%' && i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2])) {
      out += c;
    } else if (c != '%' && kAllowed.find(c) != std::string_view::npos) {
      out += c;
    } else {
      static const char kDigits[] = "0123456789ABCDEF";
      const unsigned char b = static_cast<unsigned char>(c);
      out += '%';
      // The high nibble comes first, then the low one: a space (0x20) becomes "%20".
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

// "[::1]:8080" gives host "::1" and port 8080. "a:b:c" has several colons, so it is kept whole as
// the host with the default port.
bool SplitHostPort(std::string_view address, int defaultPort, std::string& host, int& port) {
  std::string_view portText;
  bool hasPort = false;
  if (!address.empty() && address[0] == '[') {
    const size_t close = address.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(address.substr(1, close - 1));
    const std::string_view rest = address.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    const size_t colon = address.find(':');
    if (colon != std::string_view::npos && address.find(':', colon + 1) == std::string_view::npos) {
      host = std::string(address.substr(0, colon));
      portText = address.substr(colon + 1);
      hasPort = true;
    } else {
      host = std::string(address);  // no port, or an IPv6 literal without brackets
    }
  }
  port = defaultPort;
  if (hasPort) {
    // At most five digits, so atoi cannot overflow; "99999" passes this check and fails the range
    // check below.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    port = std::atoi(std::string(portText).c_str());
    if (port < 1 || port > 65535) return false;
  }
  return !host.empty();
}

}  // namespace vantor::http
