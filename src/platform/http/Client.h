// The HTTP client of every transfer, over libcurl: a connect test to host and port, GET into
// memory, response headers, request basic authentication, a proxy with basic authentication,
// and the status / work-begin / work events.  Failures raise http::Error with the client's
// own text: the status line for an HTTP error status ("HTTP/1.1 404 Not Found"), else the
// transfer library's error text.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::http {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProxyParams {
  std::string ProxyServer;
  int32_t ProxyPort = 0;
  std::string ProxyUsername;
  std::string ProxyPassword;
  bool BasicAuthentication = false;
};

struct RequestParams {
  std::string Accept = "text/html, */*";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  std::string Username;
  std::string Password;
  bool BasicAuthentication = false;
};

class Client {
 public:
  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  ProxyParams Proxy;
  RequestParams Request;
  // A connect that takes longer fails; a transfer that receives no byte for this long fails.
  int ConnectTimeoutSeconds = 30;
  int StallTimeoutSeconds = 60;

  // Opens a TCP connection to host:port (the connect test; the proxy does not apply).
  void Connect(const std::string& host, int port);
  void Disconnect();
  bool Connected() const { return connectedFd_ >= 0; }

  // GET of url into memory.  The body is returned only when the whole response arrived with a
  // success status; anything else raises Error.  Redirects are not followed.
  std::vector<uint8_t> Get(const std::string& url);
  // Value of a header of the last response ("" when absent); names compare case-insensitively.
  std::string ResponseHeader(const std::string& name) const;

  // Events: a status text of the client (resolving, connecting, connected, disconnected),
  // the total announced for a transfer that begins (0 when unknown), bytes so far.
  std::function<void(const std::string& text)> OnStatus;
  std::function<void(int64_t total)> OnWorkBegin;
  std::function<void(int64_t countSoFar)> OnWork;

 private:
  int connectedFd_ = -1;
  std::vector<std::pair<std::string, std::string>> headers_;
  void ReportStatus(const std::string& text);
};

}  // namespace vantor::http
