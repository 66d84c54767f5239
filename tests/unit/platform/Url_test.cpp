// The address helpers of the HTTP client: which characters are sent percent-encoded, and how a
// server address splits into host and port (a port outside 1-65535 never wraps around).
#include "platform/http/Url.h"

#include <gtest/gtest.h>

namespace vantor::http {
namespace {

// Characters allowed in an address, reserved ones included, pass unchanged, and escapes keep the
// case of their hex digits. A per-cent sign stays only before two hex digits, so %4 and %zz become
// %254 and %25zz. Blanks, control bytes, DEL, every byte above 0x7F and the listed punctuation are
// encoded with upper-case hex.
TEST(EncodeUrl, OnlyWhatMayNotStandInAnAddressIsEncoded) {
  const struct {
    const char* given;
    const char* sent;
  } cases[] = {
      {"http://h/dir/my file.zip", "http://h/dir/my%20file.zip"},
      {"http://h/a%2Bb%2f.zip", "http://h/a%2Bb%2f.zip"},  // escapes stay as they are
      {"http://h/100%.zip", "http://h/100%25.zip"},
      {"http://h/%4", "http://h/%254"},
      {"http://h/%zz", "http://h/%25zz"},
      {"http://h/q\"<>\\^`{|}.zip", "http://h/q%22%3C%3E%5C%5E%60%7B%7C%7D.zip"},
      {"http://h/\xC3\xA4.zip", "http://h/%C3%A4.zip"},
      {"http://h/\t\x7F", "http://h/%09%7F"},
      {"http://u:p@h:80/p?q=1&r=a+b;c=(d)*!$',#f~_.-[]",
       "http://u:p@h:80/p?q=1&r=a+b;c=(d)*!$',#f~_.-[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeUrl(c.given), c.sent) << c.given;
}

// The default port is used when none is given, and 0080 reads as 80. An empty host, an empty or
// non-numeric port, or one outside 1-65535 fails rather than wrapping. A bracketed literal loses
// its brackets and may be followed only by a colon and port, while a bare ::1 is taken whole as
// the host.
TEST(SplitHostPort, PortsFromOneTo65535AndBracketedLiterals) {
  const struct {
    const char* address;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"example.org", true, "example.org", 80},
      {"example.org:8080", true, "example.org", 8080},
      {"example.org:65535", true, "example.org", 65535},
      {"example.org:1", true, "example.org", 1},
      {"example.org:99999", false, "", 0},
      {"example.org:65536", false, "", 0},
      {"example.org:0", false, "", 0},
      {"example.org:", false, "", 0},
      {"example.org:http", false, "", 0},
      {"example.org:-1", false, "", 0},
      {"example.org:0080", true, "example.org", 80},
      {"[::1]:8080", true, "::1", 8080},
      {"[::1]", true, "::1", 80},
      {"[::1]:99999", false, "", 0},
      {"[::1]x", false, "", 0},
      {"[::1", false, "", 0},
      {"::1", true, "::1", 80},
      {":80", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string host;
    // port starts at -1, and on failure neither host nor port is checked.
    int port = -1;
    ASSERT_EQ(SplitHostPort(c.address, 80, host, port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
}  // namespace vantor::http
