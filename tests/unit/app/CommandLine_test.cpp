// The command line of the progress window: the keyword table, the edition variants and the
// choice of the job.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/vantorMain.h"
#include "platform/ui/script/ScriptFront.h"
#include "support/ScratchDir.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

// Each test gets a scripted UI front and a ServerBase reset to the plain download path, because
// edition variants change that global; dir_ supplies an existing directory for p=.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::SetFront(std::make_unique<ui::TScriptFront>("", ""));
    ServerBase = VendorHost() + "/download/";
  }
  void TearDown() override { ui::SetFront(nullptr); }
  testkit::TScratchDir dir_;
};

// Keywords may start with "-", "/" or nothing, in either case; "//a" is not recognised, a later
// value wins, and an empty value or a bare "-" leaves the address empty.
TEST_F(CommandLine, PrefixesCaseAndLongerParameters) {
  struct Case {
    std::vector<std::string> params;
    std::string server;
  } cases[] = {
      {{"-A=Host"}, "Host"},
      {{"/a=Host"}, "Host"},
      {{"a=Host"}, "Host"},
      {{"//a=Host"}, ""},
      {{"a=first", "A=second"}, "second"},
      {{"a="}, ""},
      {{"-"}, ""},
  };
  for (const Case& c : cases) {
    TfOnline w(c.params);
    // The first parameter labels a failing case.
    EXPECT_EQ(w.ServerAddress, c.server) << c.params[0];
  }
}

TEST_F(CommandLine, FlagsAndValues) {
  // Values keep their case and inner blanks ("Pass Word"); with both "/UPDATES" and "/netzwerk",
  // only the update timer is enabled.
  TfOnline w(
      {"/UPDATES", "e=00", "/v=JW", "u=Name", "k=Pass Word", "/netzwerk", "GCONLINE", "/g=1"});
  EXPECT_TRUE(w.UpdateMode);
  EXPECT_FALSE(w.Unpack);
  EXPECT_EQ(w.EditionArg, "JW");
  EXPECT_EQ(w.UserName, "Name");
  EXPECT_EQ(w.UserPassword, "Pass Word");
  EXPECT_TRUE(w.NetMode);
  EXPECT_TRUE(w.GcOnline);
  EXPECT_TRUE(w.ShowMessagesArg);
  EXPECT_TRUE(w.timer_update.Enabled());
  EXPECT_FALSE(w.timer_netz.Enabled());
}

TEST_F(CommandLine, OnlyExactlyOneSwitchesMessagesOn) {
  // Only the value "1" switches messages on; "01", "yes", "0" and an empty value do not.
  for (const char* value : {"01", "yes", "0", ""}) {
    TfOnline w({std::string("/g=") + value, "/netz"});
    EXPECT_FALSE(w.ShowMessagesArg) << value;
  }
}

// "dqv7" becomes edition "dqv" and moves ServerBase to /download7/; upper-case "DQV7" is kept
// verbatim and leaves ServerBase alone.
TEST_F(CommandLine, EditionVariantsSwitchTheServerBaseOnce) {
  {
    TfOnline w({"/netz", "/v=dqv7"});
    EXPECT_EQ(w.EditionArg, "dqv");
    EXPECT_EQ(ServerBase, VendorHost() + "/download7/");
  }
  ServerBase = VendorHost() + "/download/";
  {
    TfOnline w({"/netz", "/v=dqv1", "/v=dqv7"});  // the later variant switches again
    EXPECT_EQ(w.EditionArg, "dqv");
    EXPECT_EQ(ServerBase, VendorHost() + "/download7/");
  }
  ServerBase = VendorHost() + "/download/";
  {
    TfOnline w({"/netz", "/v=DQV7"});
    EXPECT_EQ(w.EditionArg, "DQV7");
    EXPECT_EQ(ServerBase, VendorHost() + "/download/");
  }
}

// The update mode beats the network mode, and the network mode beats a plain download, which alone
// enables Timer1.
TEST_F(CommandLine, ModePrecedence) {
  {
    TfOnline w({"/update", "/netz"});
    EXPECT_TRUE(w.timer_update.Enabled());
    EXPECT_FALSE(w.timer_netz.Enabled());
  }
  {
    TfOnline w({"/netz", "a=h", "p=" + dir_.Dir(), "d=h/x.zip"});
    EXPECT_TRUE(w.timer_netz.Enabled());
    EXPECT_FALSE(w.Timer1.Enabled());
  }
  {
    TfOnline w({"a=h", "p=" + dir_.Dir(), "d=h/x.zip"});
    EXPECT_TRUE(w.Timer1.Enabled());
    EXPECT_TRUE(w.ParamsValid);
    EXPECT_EQ(w.SaveName, "x.zip");
  }
}

TEST_F(CommandLine, DownloadChecks) {
  {
    // A download name of only blanks and tabs, or a directory that does not exist, makes the
    // parameters invalid and leaves Timer1 off.
    TfOnline w({"a=h", "p=" + dir_.Dir(), "d=  \t"});
    EXPECT_FALSE(w.ParamsValid);
    EXPECT_FALSE(w.Timer1.Enabled());
  }
  {
    TfOnline w({"a=h", "p=/no/such/dir", "d=h/x.zip"});
    EXPECT_FALSE(w.ParamsValid);
    EXPECT_FALSE(w.Timer1.Enabled());
  }
  {
    // A download path ending in "/" gives an empty save name.
    TfOnline w({"a=h", "p=" + dir_.Dir(), "d=h/dir/"});
    EXPECT_EQ(w.SaveName, "");
  }
  {
    TfOnline w({"a=h", "p=" + dir_.Dir(), "d=plain.zip"});
    EXPECT_EQ(w.SaveName, "plain.zip");
  }
  {
    // With gconline, the a= value becomes the archive address, d= the save name, and the server
    // address the vendor host over http.
    TfOnline w({"a=full.host/path/x.zip", "p=" + dir_.Dir(), "d=stored.zip", "gconline"});
    EXPECT_EQ(w.SaveName, "stored.zip");
    EXPECT_EQ(w.ArchiveUrl, "full.host/path/x.zip");
    EXPECT_EQ(w.ServerAddress, "http://" + VendorHost());
  }
}

}  // namespace
}  // namespace vantor
