/*
 * Implements the scripted client and installs it: the TFakeHttp constructor sets a factory that
 * returns TFakeHttpClient objects bound to that TFakeHttp, and its destructor clears it. Every
 * client reads Responses and the failure switches from the shared TFakeHttp and appends to its
 * Connects and Requests.
 */
#include "support/FakeHttpClient.h"

#include <memory>

#include "platform/sys/AsciiText.h"

namespace vantor::testkit {

namespace {

class TFakeHttpClient : public http::IClient {
 public:
  explicit TFakeHttpClient(TFakeHttp& http) : http_(http) {}

  void Connect(const std::string& host, int port) override {
    // Recorded before any failure, so failed connects appear as well.
    http_.Connects.emplace_back(host, port);
    if (http_.ConnectError) throw http::Error(*http_.ConnectError);
    connected_ = !http_.ConnectionRefusedSilently;
    if (connected_ && OnStatus) OnStatus("Connected.");
  }
  void Disconnect() override { connected_ = false; }
  bool Connected() const override { return connected_; }

  void Get(const std::string& url, const http::TBodySink& body) override {
    // Recorded before the lookup, so 404 answers also appear, with the client's proxy and request
    // settings as they were at the call.
    http_.Requests.push_back({url, Proxy, Request});
    // Cleared first, so a failed request leaves none of an earlier response's headers.
    headers_.clear();
    const auto found = http_.Responses.find(url);
    if (found == http_.Responses.end()) throw http::Error("HTTP/1.1 404 Not Found");
    const TFakeResponse& response = found->second;
    if (response.Pieces.empty() && response.Error) throw http::Error(*response.Error);
    headers_ = response.Headers;
    int64_t total = 0;
    for (const std::string& piece : response.Pieces) total += static_cast<int64_t>(piece.size());
    // A response that ends in an error announces a total of 0; otherwise pieces "ab" and "cde"
    // announce 5, and OnWork then reports 2 and 5.
    if (OnWorkBegin) OnWorkBegin(response.Error ? 0 : total);
    int64_t count = 0;
    for (const std::string& piece : response.Pieces) {
      body(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
      count += static_cast<int64_t>(piece.size());
      if (OnWork) OnWork(count);
    }
    if (response.Error) throw http::Error(*response.Error);
  }

  std::string ResponseHeader(const std::string& name) const override {
    for (const auto& [key, value] : headers_)
      if (sys::LowerAscii(key) == sys::LowerAscii(name)) return value;
    return {};
  }

 private:
  TFakeHttp& http_;
  bool connected_ = false;
  std::map<std::string, std::string> headers_;
};

}  // namespace

TFakeHttp::TFakeHttp() {
  // The factory captures this, so every client it makes refers to this object.
  http::SetClientFactory([this] { return std::make_unique<TFakeHttpClient>(*this); });
}

TFakeHttp::~TFakeHttp() {
  http::SetClientFactory(nullptr);
}

}  // namespace vantor::testkit
