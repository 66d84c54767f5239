// The fetch through a real proxy with basic authentication, as the internet update run sets
// it up: the check-file fetch and the patch fetch after it take the same proxy.  What the
// fetches do with a transfer's outcome (files kept or replaced, the messages) runs against a
// client without a network (support/FakeHttpClient.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../../fuzz/contenttype_fuzz.h"
#include "app/vantorMain.h"
#include "platform/ui/script/ScriptFront.h"
#include "support/ArchiveKit.h"
#include "support/FakeHttpClient.h"
#include "support/LocalServers.h"
#include "support/ScratchDir.h"
#include "support/ScriptSession.h"
#include "support/SystemKit.h"
#include "support/UpdateTestKit.h"
#include "update/u_globalonline.h"
#include "update/u_signature.h"

namespace vantor {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class FetchThroughProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::ProxyServer::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    root_ = scratch_.Dir();
    fs::create_directories(root_ / "www" / "jw2008");
    fs::create_directories(root_ / "comm");
    testkit::WriteFile((root_ / "www" / "jw2008" / "updates.txt").string(), "check file\r\n");
    testkit::WriteFile((root_ / "www" / "jw2008" / "patch1.exe").string(), "patch bytes");
    log_ = (root_ / "log.jsonl").string();
    ui::SetFront(std::make_unique<ui::TScriptFront>("", log_));
    testkit::SetEnv("VANTOR_ONLINE", "1");
    origin_ = std::make_unique<testing::StaticHttpServer>((root_ / "www").string());
    proxy_ = std::make_unique<testing::ProxyServer>(root_.string(), "proxyuser", "proxy-pw");
    ASSERT_TRUE(origin_->Running());
    ASSERT_TRUE(proxy_->Running());
  }
  void TearDown() override {
    proxy_.reset();
    origin_.reset();
    ui::SetFront(nullptr);
  }

  // A window as the internet update run prepares it for the check-file fetch.
  std::unique_ptr<TfOnline> PreparedWindow(const std::string& proxyPassword) {
    auto w = std::make_unique<TfOnline>(std::vector<std::string>{"/update", "/v=jw", "1"});
    w->timer_update.SetEnabled(false);
    w->ServerAddress = "127.0.0.1:" + std::to_string(origin_->Port());
    w->TargetDir = (root_ / "comm").string();
    w->SaveName = "updates.txt";
    w->ArchiveUrl = "127.0.0.1:" + std::to_string(origin_->Port()) + "/jw2008/updates.txt";
    w->FetchUseProxy = true;
    w->FetchProxyServer = "127.0.0.1";
    w->FetchProxyPort = proxy_->Port();
    w->FetchProxyAuth = true;
    w->FetchProxyUser = "proxyuser";
    w->FetchProxyPassword = proxyPassword;
    return w;
  }

  testkit::TScratchDir scratch_;
  fs::path root_;
  std::string log_;
  std::unique_ptr<testing::StaticHttpServer> origin_;
  std::unique_ptr<testing::ProxyServer> proxy_;
};

TEST_F(FetchThroughProxy, CheckFileAndPatchTakeTheProxy) {
  auto w = PreparedWindow("proxy-pw");
  ASSERT_TRUE(w->ConnectAndFetch()) << ReadFile(log_);
  EXPECT_EQ(ReadFile(root_ / "comm" / "updates.txt"), "check file\r\n");
  EXPECT_FALSE(w->Closed());

  Konfig.CheckFileUrl = "127.0.0.1:" + std::to_string(origin_->Port()) + "/jw2008/patch1.exe";
  Konfig.CommDir = (root_ / "comm").string() + "/";
  Konfig.PatchFileName = "patch1.exe";
  ASSERT_TRUE(w->FetchPatch()) << ReadFile(log_);
  EXPECT_EQ(ReadFile(root_ / "comm" / "patch1.exe"), "patch bytes");
  // Both requests went through the proxy.
  const std::string proxyLog = proxy_->LogText();
  EXPECT_NE(proxyLog.find("/jw2008/updates.txt"), std::string::npos) << proxyLog;
  EXPECT_NE(proxyLog.find("/jw2008/patch1.exe"), std::string::npos) << proxyLog;
}

TEST_F(FetchThroughProxy, WrongProxyPasswordFailsWithTheSocketMessage) {
  auto w = PreparedWindow("wrong");
  EXPECT_FALSE(w->ConnectAndFetch());
  EXPECT_TRUE(w->Closed());
  EXPECT_FALSE(fs::exists(root_ / "comm" / "updates.txt"));
  const std::string transcript = ReadFile(log_);
  EXPECT_NE(transcript.find("Fehler beim Aktivieren des Socket.\\r"), std::string::npos)
      << transcript;
  // Debian's proxy answers wrong credentials with 401 (others with 407).
  EXPECT_TRUE(transcript.find(" 401 ") != std::string::npos ||
              transcript.find(" 407 ") != std::string::npos)
      << transcript;
}

class FetchWithoutServer : public ::testing::Test {
 protected:
  static constexpr const char* kUrl = "http://vendor.example:8080/jw2008/updates.txt";

  void SetUp() override {
    testkit::SetEnv("VANTOR_ONLINE", "1");
    comm_ = scratch_.MakeDir("comm");
    testkit::WriteFile(comm_ + "updates.txt", "earlier");
  }
  void TearDown() override { testkit::UnsetEnv("VANTOR_ONLINE"); }

  // A window as the internet update run prepares it for the check-file fetch.  The fake must
  // be set up first: the window makes its client when it is made.
  std::unique_ptr<TfOnline> Window() {
    auto w = std::make_unique<TfOnline>(std::vector<std::string>{"/update", "/v=jw", "1"});
    w->timer_update.SetEnabled(false);
    w->ServerAddress = "vendor.example:8080";
    w->TargetDir = comm_;
    w->SaveName = "updates.txt";
    w->ArchiveUrl = "vendor.example:8080/jw2008/updates.txt";
    return w;
  }

  testkit::TScratchDir scratch_;
  std::string comm_;
  testkit::TFakeHttp http_;
};

// The transcript line of a message box of the window.
std::vector<std::string> InfoLines(const std::string& text) {
  if (text.empty()) return {};
  std::string escaped;
  for (char c : text) escaped += c == '\r' ? std::string("\\r") : std::string(1, c);
  return {"{\"ev\":\"info\",\"owner\":\"fOnline\",\"text\":\"" + escaped + "\"}"};
}

// Whatever goes wrong, the earlier file stays as it was, nothing else is left in the folder,
// the window closes and one message says what happened.
TEST_F(FetchWithoutServer, TheEarlierFileIsReplacedOnlyByAWholeBody) {
  const std::string socket = "Fehler beim Aktivieren des Socket.\r";
  const struct {
    const char* what;
    std::optional<testkit::TFakeResponse> response;
    std::optional<std::string> connectError;
    bool connectionRefused;
    std::string message;  // none: success
    std::string content;  // of updates.txt afterwards
  } cases[] = {
      {"a body in pieces",
       testkit::TFakeResponse{{"check ", "file\r\n"}, {}, {}},
       {},
       false,
       "",
       "check file\r\n"},
      {"a transfer that breaks off",
       testkit::TFakeResponse{{"par", "tial"}, "Recv failure: Connection reset by peer", {}},
       {},
       false,
       socket + "Recv failure: Connection reset by peer " + kUrl,
       "earlier"},
      {"an error status",
       testkit::TFakeResponse{{}, "HTTP/1.1 500 Internal Server Error", {}},
       {},
       false,
       socket + "HTTP/1.1 500 Internal Server Error " + kUrl,
       "earlier"},
      {"no such file", {}, {}, false, socket + "HTTP/1.1 404 Not Found " + kUrl, "earlier"},
      {"an empty body",
       testkit::TFakeResponse{},
       {},
       false,
       "Es wurden keine Daten empfangen!",
       "earlier"},
      {"a connect that fails",
       {},
       "Could not resolve host: vendor.example",
       false,
       "Fehler beim Zugriff auf vendor.example:8080 (03)\rCould not resolve host: vendor.example",
       "earlier"},
      {"no connection",
       {},
       {},
       true,
       "Keine Verbindung zu Adresse : vendor.example:8080",
       "earlier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    testkit::TScriptSession script;
    http_.Responses.clear();
    http_.Requests.clear();
    if (c.response) http_.Responses[kUrl] = *c.response;
    http_.ConnectError = c.connectError;
    http_.ConnectionRefusedSilently = c.connectionRefused;

    auto w = Window();
    EXPECT_EQ(w->ConnectAndFetch(), c.message.empty());
    EXPECT_EQ(w->Closed(), !c.message.empty());
    EXPECT_EQ(script.Events("info"), InfoLines(c.message));
    EXPECT_EQ(test::ListDir(comm_), std::vector<std::string>{"updates.txt"});
    EXPECT_EQ(testkit::ReadFile(comm_ + "updates.txt"), c.content);
  }
}

// The job hands the client its proxy and the request's credentials; the patch and the
// signature fetched after the check file go through the same client.
TEST_F(FetchWithoutServer, TheFetchesOfARunShareTheClientAndItsSettings) {
  testkit::TScriptSession script;
  http_.Responses[kUrl] = {{"check file"}, {}, {}};
  http_.Responses["http://vendor.example:8080/jw2008/patch1.exe"] = {
      {"MZ"}, "Operation too slow. Less than 1024 bytes/sec transferred the last 60 seconds", {}};
  auto w = Window();
  w->FetchUseProxy = true;
  w->FetchProxyServer = "proxy.example";
  w->FetchProxyPort = 3128;
  w->FetchProxyAuth = true;
  w->FetchProxyUser = "proxyuser";
  w->FetchProxyPassword = "proxy-pw";
  w->UserName = "anna";
  w->UserPassword = "pw 1";
  ASSERT_TRUE(w->ConnectAndFetch());
  ASSERT_EQ(http_.Requests.size(), 1u);
  EXPECT_EQ(http_.Connects, (std::vector<std::pair<std::string, int>>{{"vendor.example", 8080}}));
  const testkit::TFakeRequest& request = http_.Requests[0];
  EXPECT_EQ(request.Proxy.ProxyServer, "proxy.example");
  EXPECT_EQ(request.Proxy.ProxyPort, 3128);
  EXPECT_TRUE(request.Proxy.BasicAuthentication);
  EXPECT_EQ(request.Proxy.ProxyUsername, "proxyuser");
  EXPECT_EQ(request.Proxy.ProxyPassword, "proxy-pw");
  EXPECT_TRUE(request.Request.BasicAuthentication);
  EXPECT_EQ(request.Request.Username, "anna");
  EXPECT_EQ(request.Request.Password, "pw 1");

  // A patch whose transfer stalls leaves no patch file.
  Konfig.CheckFileUrl = "vendor.example:8080/jw2008/patch1.exe";
  Konfig.CommDir = comm_;
  Konfig.PatchFileName = "patch1.exe";
  EXPECT_FALSE(w->FetchPatch());
  EXPECT_EQ(script.Events("info"),
            InfoLines("Fehler beim Aktivieren des Socket.\rOperation too slow. Less than 1024 "
                      "bytes/sec transferred the last 60 seconds "
                      "http://vendor.example:8080/jw2008/patch1.exe"));
  EXPECT_EQ(test::ListDir(comm_), std::vector<std::string>{"updates.txt"});
  EXPECT_EQ(http_.Requests.back().Proxy.ProxyServer, "proxy.example");

  // A signature that cannot be fetched also takes away the one of an earlier run.
  Konfig.CheckFileName = "updates.txt";
  const std::string signature = SignatureFileName(comm_ + "updates.txt");
  testkit::WriteFile(signature, "old signature");
  EXPECT_FALSE(w->FetchSignature());
  EXPECT_FALSE(test::PathExists(signature));
  EXPECT_EQ(http_.Requests.back().Url,
            "http://" + SignatureFileName("vendor.example:8080/jw2008/patch1.exe"));
}

// The file name a Content-Type header names: taken only when it is a plain file name.
TEST(NameFromContentType, OnlyPlainFileNames) {
  const struct {
    std::string header;
    bool named;
    std::string name;
  } cases[] = {
      {"application/zip; name=abc.zip", true, "abc.zip"},
      {"application/zip; name=\"a b.zip\"; x=1", true, "a b.zip"},
      {"application/zip; name=\"abc.zip", true, ""},  // no closing quote: an empty name
      {"application/zip; name=", true, ""},
      {"application/zip", false, ""},
      {"application/zip; name=../x.zip", false, ""},
      {"application/zip; name=a\\b.zip", false, ""},
      {"application/zip; name=C:x.zip", false, ""},
      {"application/zip; name=..", false, ""},
      {std::string("application/zip; name=a\0/../../x", 33), false, ""},  // found by fuzzing
      {"application/zip; name=a\tb.zip", false, ""},
      {"application/zip; name=a\x7F.zip", false, ""},
      {"application/zip; name=" + std::string(300, 'n'), true, std::string(255, 'n')},
  };
  for (const auto& c : cases) {
    std::string name = "unchanged";
    EXPECT_EQ(NameFromContentType(c.header, name), c.named) << c.header;
    EXPECT_EQ(name, c.named ? c.name : "unchanged") << c.header;
  }
}

TEST(NameFromContentType, KeptFuzzInputsKeepEveryProperty) {
  const auto dir =
      fs::path(VANTOR_TEST_DATA).parent_path().parent_path() / "fuzz" / "regress" / "contenttype";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string input = ReadFile(entry.path());
    EXPECT_EQ(
        fuzz::CheckContentTypeInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
        "");
    ++count;
  }
  EXPECT_GE(count, 1);
}

}  // namespace
}  // namespace vantor
