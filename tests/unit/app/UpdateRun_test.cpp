// The preparation of the internet update's check-file fetch: the names and the address, the
// old copy, the connection question, and the fetch inputs with the proxy.
#include "app/UpdateRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/vantorMain.h"
#include "support/ScriptSession.h"
#include "support/SystemKit.h"
#include "support/UpdateTestKit.h"
#include "update/u_globalonline.h"

namespace vantor {
namespace {

// The fixture resets the two globals the preparation reads and writes: ServerBase, saved here and
// put back in TearDown, and Konfig, reset to its defaults at both ends so no test sees what an
// earlier one left behind.
class UpdateRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBase_ = ServerBase;
    ServerBase = "vendor.example:8080/download/";
    Konfig = TKonfig();
    // The old copy of the check file is looked for in CommDir, so pointing it at the scratch
    // folder keeps every file the tests write inside it.
    Konfig.CommDir = comm_.Path();
    Konfig.Edition = "jw";
    // With VANTOR_ONLINE at 1 the connection check finds a connection; the tests that need none
    // set it to 0 themselves.
    testkit::SetEnv("VANTOR_ONLINE", "1");
  }
  void TearDown() override {
    ServerBase = savedBase_;
    Konfig = TKonfig();
    testkit::UnsetEnv("VANTOR_ONLINE");
  }
  testkit::TScratchDir comm_;
  std::string savedBase_;
};

TEST_F(UpdateRunTest, NamesTheCheckFileAndItsAddress) {
  testkit::TScriptSession script;
  // The edition picks the name, and the address is ServerBase, the edition, "2008/" and the name,
  // e.g. jw gives vendor.example:8080/download/jw2008/updates.txt.
  for (const auto& [edition, name] :
       {std::pair{"dqv", "updatex.txt"}, std::pair{"jw", "updates.txt"}}) {
    Konfig.Edition = edition;
    ASSERT_TRUE(PrepareCheckFetch());
    EXPECT_EQ(Konfig.CheckFileName, name);
    EXPECT_EQ(Konfig.CheckFileUrl,
              std::string("vendor.example:8080/download/") + edition + "2008/" + name);
  }
  // ShowMessages stays false here, so the preparation must not write to the script at all.
  EXPECT_TRUE(script.Lines().empty()) << "silent without messages";
}

TEST_F(UpdateRunTest, AnOldCopyIsDeletedUnlessItIsReadOnly) {
  testkit::TScriptSession script;
  const std::string old = comm_.Path() + "updates.txt";
  testkit::WriteFile(old, "01.01.2008 p.exe\n");
  ASSERT_TRUE(PrepareCheckFetch());
  EXPECT_FALSE(FileExists(old));

  testkit::WriteFile(old, "01.01.2008 p.exe\n");
  // A read-only copy cannot be deleted, so the preparation fails and leaves the copy in place.
  chmod(old.c_str(), 0444);
  // Clearing the address first shows that a failed preparation does not set it.
  Konfig.CheckFileUrl.clear();
  EXPECT_FALSE(PrepareCheckFetch());
  EXPECT_TRUE(FileExists(old));
  EXPECT_TRUE(Konfig.CheckFileUrl.empty());
  EXPECT_TRUE(script.Lines().empty());

  // The message box needs the window as its owner, so the event names fOnline; without
  // ShowMessages the same failure stays silent.
  TfOnline window({"/update", "/v=jw", "/g=1"});
  Konfig.ShowMessages = true;
  EXPECT_FALSE(PrepareCheckFetch());
  EXPECT_EQ(script.Events("info"),
            std::vector<std::string>{
                "{\"ev\":\"info\",\"owner\":\"fOnline\",\"text\":\"Kann Prüfdatei >" + old +
                "< nicht löschen.\"}"});
  // Write permission goes back so the scratch folder can be removed afterwards.
  chmod(old.c_str(), 0644);
}

TEST_F(UpdateRunTest, WithMessagesTheConnectionIsCheckedOrAskedFor) {
  // The answers are used in order: the first question gets "no", the second "yes".
  testkit::TScriptSession script({"no", "yes"});
  TfOnline window({"/update", "/v=jw", "/g=1"});
  Konfig.ShowMessages = true;
  // Online, nothing is asked and the window is shown.
  ASSERT_TRUE(PrepareCheckFetch());
  EXPECT_TRUE(Konfig.InternetConnected);
  EXPECT_TRUE(window.Visible());
  EXPECT_TRUE(script.Events("confirm").empty());

  // Offline, each call asks; "no" fails and hides the window, while "yes" goes on and shows it,
  // though InternetConnected stays false.
  testkit::SetEnv("VANTOR_ONLINE", "0");
  EXPECT_FALSE(PrepareCheckFetch()) << "answered No";
  EXPECT_FALSE(Konfig.InternetConnected);
  EXPECT_FALSE(window.Visible());
  EXPECT_TRUE(PrepareCheckFetch()) << "answered Yes";
  EXPECT_FALSE(Konfig.InternetConnected);
  EXPECT_TRUE(window.Visible());
  const auto questions = script.Events("confirm");
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0],
            "{\"ev\":\"confirm\",\"owner\":\"fOnline\",\"text\":\"Haben Sie die Verbindung zum "
            "Internet hergestellt?\",\"answer\":\"no\"}");
}

// Without messages and without a window, an offline run is neither asked about nor stopped.
TEST_F(UpdateRunTest, WithoutMessagesNothingIsAsked) {
  testkit::TScriptSession script({"no"});
  testkit::SetEnv("VANTOR_ONLINE", "0");
  EXPECT_TRUE(PrepareCheckFetch());
  EXPECT_FALSE(Konfig.InternetConnected);
  EXPECT_TRUE(script.Lines().empty());
}

TEST_F(UpdateRunTest, FetchInputsCarryTheProxyAsConfigured) {
  testkit::TScriptSession script;
  TfOnline window({"/update", "/v=jw", "/g=0"});
  struct Case {
    const char* ip;
    bool auth;
    bool useProxy;
    const char* user;
  };
  // A blank or whitespace-only ProxyIP means no proxy; user and password pass on only when a proxy
  // is used with authentication.
  const Case cases[] = {{"", true, false, ""},
                        {" \t ", true, false, ""},
                        {"proxy.local", false, true, ""},
                        {"proxy.local", true, true, "hans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    // The window's proxy fields are cleared each round so a value from an earlier case cannot make
    // a later one pass.
    window.FetchUseProxy = false;
    window.FetchProxyServer.clear();
    window.FetchProxyUser.clear();
    window.FetchProxyPassword.clear();
    Konfig.ProxyIP = c.ip;
    Konfig.ProxyPort = 3128;
    Konfig.ProxyAuth = c.auth;
    Konfig.ProxyUser = "hans";
    Konfig.ProxyPassword = "geheim";
    Konfig.CheckFileName = "updates.txt";
    Konfig.CheckFileUrl = "vendor.example:8080/download/jw2008/updates.txt";
    FillCheckFetchInputs(window);
    // The server address is the host and port in front of the first slash of CheckFileUrl.
    EXPECT_EQ(window.ServerAddress, "vendor.example:8080");
    EXPECT_EQ(window.TargetDir, comm_.Path());
    EXPECT_EQ(window.SaveName, "updates.txt");
    EXPECT_EQ(window.ArchiveUrl, "vendor.example:8080/download/jw2008/updates.txt");
    EXPECT_EQ(window.FetchUseProxy, c.useProxy);
    EXPECT_EQ(window.FetchProxyServer, c.useProxy ? c.ip : "");
    if (c.useProxy) {
      EXPECT_EQ(window.FetchProxyPort, 3128);
      EXPECT_EQ(window.FetchProxyAuth, c.auth);
    }
    EXPECT_EQ(window.FetchProxyUser, c.user);
    EXPECT_EQ(window.FetchProxyPassword, std::string(c.user).empty() ? "" : "geheim");
  }
}

}  // namespace
}  // namespace vantor
