// proxypar.txt beside the program: the keys, their defaults and the integer rules.
#include "update/u_proxy.h"

#include <gtest/gtest.h>

#include "support/UpdateTestKit.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

// Checks ReadProxySettingsFrom against a table of proxypar.txt contents by reading the five proxy
// fields back from the global Konfig. Each case writes its file into a fresh scratch directory. A
// missing file or [PROXY] section leaves empty strings, port 0 and authentication off. Section and
// key names match in any case and with blanks around names and values, and keys of other sections
// are ignored. The port takes decimal or hexadecimal with 0x or $, so 0x1F90 and $1F90 both give
// 8080, and stays 0 unless the whole value is a number. aut is on for any nonzero number.
TEST(ReadProxySettings, KeysAndDefaults) {
  const struct {
    const char* name;
    const char* file;  // nullptr: no file at all
    std::string ip;
    int32_t port;
    std::string user, pw;
    bool aut;
  } cases[] = {
      {"no file", nullptr, "", 0, "", "", false},
      {"file without the section", "[OTHER]\nip=x\nport=1\n", "", 0, "", "", false},
      {"everything", "[PROXY]\nip=proxy.test\nport=3128\nuser=max\npw=geheim\naut=1\n",
       "proxy.test", 3128, "max", "geheim", true},
      {"ip without port", "[PROXY]\nip=10.0.0.1\n", "10.0.0.1", 0, "", "", false},
      {"port as 0x hexadecimal", "[PROXY]\nport=0x1F90\n", "", 8080, "", "", false},
      {"port as $ hexadecimal", "[PROXY]\nport=$1F90\n", "", 8080, "", "", false},
      {"port not a number", "[PROXY]\nport=80a\n", "", 0, "", "", false},
      {"port 0x alone is no number", "[PROXY]\nport=0x\n", "", 0, "", "", false},
      {"aut without user and password", "[PROXY]\nip=p\naut=1\n", "p", 0, "", "", true},
      {"aut yes is not a number", "[PROXY]\naut=yes\nuser=u\n", "", 0, "u", "", false},
      {"aut any other number", "[PROXY]\naut=-1\n", "", 0, "", "", true},
      {"aut 0", "[PROXY]\naut=0\n", "", 0, "", "", false},
      {"names in other cases", "[proxy]\r\nIP=upper.test\r\nPort=81\r\nUSER=U\r\nPW=P\r\nAut=2\r\n",
       "upper.test", 81, "U", "P", true},
      {"blanks around names and values", "[ PROXY ]\n  ip  =  spaced.test  \n port = 82 \n",
       "spaced.test", 82, "", "", false},
      {"other sections and keys ignored", "[A]\nip=a\n[PROXY]\nfoo=bar\nip=b\n[C]\nip=c\n", "b", 0,
       "", "", false},
      {"ip of blanks only stays empty", "[PROXY]\nip=   \n", "", 0, "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TScratchDir dir;
    if (c.file) testkit::WriteFile(dir.Path() + "proxypar.txt", c.file);
    // Reset before every case, so a field the file leaves alone must come out at its default and
    // not as the previous case's value.
    Konfig = TKonfig{};
    ReadProxySettingsFrom(dir.Path());
    EXPECT_EQ(Konfig.ProxyIP, c.ip);
    EXPECT_EQ(Konfig.ProxyPort, c.port);
    EXPECT_EQ(Konfig.ProxyUser, c.user);
    EXPECT_EQ(Konfig.ProxyPassword, c.pw);
    EXPECT_EQ(Konfig.ProxyAuth, c.aut);
  }
}

}  // namespace
}  // namespace vantor
