// The HTTP client of every transfer: a connect test to host and port, GET with the body
// streamed to the caller as it arrives, response headers, request basic authentication, a
// proxy with basic authentication, cookies kept for the client's life, and the status /
// work-begin / work events.  Failures raise http::Error with the client's own text: the
// status line for an HTTP error status ("HTTP/1.1 404 Not Found"), else the transfer
// library's error text.
//
// IClient is what the jobs use; CreateClient makes the platform's client (Client: over
// libcurl here, posix/Client.cpp; over WinInet in the Windows build, win32/Client.cpp), or
// what a test installed with SetClientFactory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/Url.h"

namespace vantor::http {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProxyParams {
  std::string ProxyServer;
  // Always used as given: a port outside 1-65535 (0 when none is configured) fails the
  // transfer before anything is sent, so nothing ever goes to a port nobody chose.
  int32_t ProxyPort = 0;
  std::string ProxyUsername;
  std::string ProxyPassword;
  bool BasicAuthentication = false;
};

// "host:port" of the proxy (an IPv6 address in brackets), "" when none is set; a port outside
// 1-65535 raises Error, so nothing is ever sent to a port nobody chose.
std::string ProxyAddress(const ProxyParams& proxy);

struct RequestParams {
  std::string Accept = "text/html, */*";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  std::string Username;
  std::string Password;
  bool BasicAuthentication = false;
};

// Receives the body of a successful response piece by piece.  It may raise: the transfer
// then stops and Get raises that error.
using TBodySink = std::function<void(const uint8_t* data, size_t size)>;

class IClient {
 public:
  virtual ~IClient() = default;

  ProxyParams Proxy;
  RequestParams Request;
  // A connect that takes longer fails; a transfer that receives fewer than kStallBytes within
  // this many seconds fails as stalled.
  int ConnectTimeoutSeconds = 30;
  int StallTimeoutSeconds = 60;
  static constexpr int64_t kStallBytes = 1024;
  // A response with more header lines than this is refused: a hostile server cannot make the
  // kept headers grow without end.
  static constexpr size_t kMaxHeaderLines = 1000;

  // Opens a TCP connection to host:port (the connect test; the proxy does not apply).  A port
  // outside 1-65535 fails.
  virtual void Connect(const std::string& host, int port) = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;

  // GET of url.  The body of a success status goes to `body` as it arrives; an error status
  // raises Error with its status line before any of its body reaches the sink.  Get returns
  // only when the whole response arrived.  Redirects are not followed.  Characters that may
  // not stand in an address are sent percent-encoded (EncodeUrl).
  virtual void Get(const std::string& url, const TBodySink& body) = 0;
  // Value of a header of the response being received or received last ("" when absent);
  // names compare case-insensitively.  Complete once the first piece of the body arrives.
  virtual std::string ResponseHeader(const std::string& name) const = 0;

  // Events: a status text of the client (resolving, connecting, connected, disconnected),
  // the total announced for a transfer that begins (0 when unknown), bytes so far.  While a
  // transfer runs, the work event comes at least every 100 ms, also while no byte arrives, so
  // that a window can keep answering.
  std::function<void(const std::string& text)> OnStatus;
  std::function<void(int64_t total)> OnWorkBegin;
  std::function<void(int64_t countSoFar)> OnWork;
};

// The platform's client.
class Client : public IClient {
 public:
  Client();
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Connect(const std::string& host, int port) override;
  void Disconnect() override;
  bool Connected() const override { return connectedFd_ >= 0; }
  void Get(const std::string& url, const TBodySink& body) override;
  std::string ResponseHeader(const std::string& name) const override;

 private:
  int connectedFd_ = -1;
  std::vector<std::pair<std::string, std::string>> headers_;
  struct TCookieJar;
  std::unique_ptr<TCookieJar> cookies_;
  void ReportStatus(const std::string& text);
};

// A new client: the platform's, or what the factory installed by SetClientFactory makes.
std::unique_ptr<IClient> CreateClient();
using TClientFactory = std::function<std::unique_ptr<IClient>()>;
// Replaces the client's creation (tests); an empty factory restores the platform's client.
void SetClientFactory(TClientFactory factory);

}  // namespace vantor::http
