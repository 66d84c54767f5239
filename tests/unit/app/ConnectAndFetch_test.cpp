// The fetch through a real proxy with basic authentication, as the internet update run sets
// it up: the check-file fetch and the patch fetch after it take the same proxy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../../fuzz/contenttype_fuzz.h"
#include "app/vantorMain.h"
#include "platform/ui/script/ScriptFront.h"
#include "support/LocalServers.h"
#include "support/ScratchDir.h"
#include "update/u_globalonline.h"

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
    if (!testing::TinyProxyServer::Available()) GTEST_SKIP() << "tinyproxy is not installed";
    root_ = scratch_.Dir();
    fs::create_directories(root_ / "www" / "jw2008");
    fs::create_directories(root_ / "comm");
    std::ofstream(root_ / "www" / "jw2008" / "updates.txt") << "check file\r\n";
    std::ofstream(root_ / "www" / "jw2008" / "patch1.exe") << "patch bytes";
    log_ = (root_ / "log.jsonl").string();
    ui::SetFront(std::make_unique<ui::TScriptFront>("", log_));
    setenv("VANTOR_ONLINE", "1", 1);
    origin_ = std::make_unique<testing::StaticHttpServer>((root_ / "www").string());
    proxy_ = std::make_unique<testing::TinyProxyServer>(root_.string(), "proxyuser", "proxy-pw");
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
  std::unique_ptr<testing::TinyProxyServer> proxy_;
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
  const auto dir = fs::path(VANTOR_TEST_DATA).parent_path().parent_path() / "fuzz" / "regress" /
                   "contenttype";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string input = ReadFile(entry.path());
    EXPECT_EQ(fuzz::CheckContentTypeInput(reinterpret_cast<const uint8_t*>(input.data()),
                                          input.size()),
              "");
    ++count;
  }
  EXPECT_GE(count, 1);
}

}  // namespace
}  // namespace vantor
