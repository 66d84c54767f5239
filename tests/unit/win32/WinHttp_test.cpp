// The WinInet client against a small HTTP server on 127.0.0.1 in the test itself: the body,
// headers, the status line of an error status, no redirects, basic authentication sent with
// the first request, a proxy with basic authentication, the connect test.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/Client.h"

namespace vantor {
namespace {

// Answers each connection with one canned response and keeps the requests it read.  With
// holdAt, the response's first holdAt bytes go out at once and the rest after Release() (or
// after 10 s).
class TLoopbackServer {
 public:
  // holdAt is clamped to the response size; the default npos sends everything in the first send
  // and skips the wait.
  explicit TLoopbackServer(std::string response, size_t holdAt = std::string::npos)
      : response_(std::move(response)), holdAt_(std::min(holdAt, response_.size())) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 from the zeroed address lets the system pick a free port, which getsockname reads
    // back for Port().
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listener_, 8);
    // The thread starts last, once the socket listens, so a client can connect as soon as the
    // constructor returns.
    thread_ = std::thread([this] { Serve(); });
  }
  // Closing the listener makes the blocked accept fail, so Serve returns and join does not hang.
  ~TLoopbackServer() {
    stop_ = true;
    ::closesocket(listener_);
    thread_.join();
  }
  int Port() const { return port_; }
  void Release() { released_ = true; }
  // Returns a copy taken under the lock, since Serve appends from its own thread.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      const SOCKET s = ::accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) return;
      std::string request;
      char buf[4096];
      // Reads only up to the blank line that ends the headers; if the peer closes or fails first,
      // what was read is kept.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      ::send(s, response_.data(), static_cast<int>(holdAt_), 0);
      // Waits up to 1000 × 10 ms = 10 s for Release(); nothing is waited for when the whole
      // response went out at once.
      for (int i = 0; i < 1000 && !released_ && holdAt_ < response_.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::send(s, response_.data() + holdAt_, static_cast<int>(response_.size() - holdAt_), 0);
      ::shutdown(s, SD_SEND);
      ::closesocket(s);
    }
  }
  std::string response_;
  size_t holdAt_;
  std::atomic<bool> released_{false};
  SOCKET listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Content-Length is taken from the body and the connection is closed after each response; each
// header line passed in must end in CRLF.
std::string Response(const std::string& status, const std::string& headers,
                     const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

std::string Fetch(http::Client& client, const std::string& url) {
  std::string body;
  // The callback can be called many times, with pieces appended in order.
  client.Get(url, [&](const uint8_t* data, size_t size) {
    body.append(reinterpret_cast<const char*>(data), size);
  });
  return body;
}

TEST(WinHttp, BodyHeadersAndEvents) {
  const std::string payload(100000, 'x');
  TLoopbackServer server(
      Response("200 OK", "Content-Type: application/zip; name=abc.zip\r\n", payload));
  http::Client client;
  int64_t announced = -1, last = -1;
  client.OnWorkBegin = [&](int64_t total) { announced = total; };
  client.OnWork = [&](int64_t count) { last = count; };
  // The blank in the path must go out as %20, as checked below.
  const std::string url = "127.0.0.1:" + std::to_string(server.Port()) + "/dir/a file.zip";
  EXPECT_EQ(Fetch(client, "http://" + url), payload);
  // Header names are looked up without regard to letter case; a missing header gives an empty
  // string.
  EXPECT_EQ(client.ResponseHeader("content-type"), "application/zip; name=abc.zip");
  EXPECT_EQ(client.ResponseHeader("X-Missing"), "");
  // OnWorkBegin gets the Content-Length, and the last OnWork count equals it.
  EXPECT_EQ(announced, 100000);
  EXPECT_EQ(last, 100000);
  const std::string request = server.Requests().at(0);
  EXPECT_EQ(request.rfind("GET /dir/a%20file.zip HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Accept: text/html, */*\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"),
            std::string::npos)
      << request;
  // Without BasicAuthentication set, no credentials are sent.
  EXPECT_EQ(request.find("Authorization:"), std::string::npos) << request;
}

// A body that comes in pieces is counted piece by piece: while the server holds the rest
// back, the work event already reports the part that has come (and the stall rule sees it).
TEST(WinHttp, WorkEventsCountThePartOfTheBodyThatHasCome) {
  const std::string payload(100000, 'y');
  const std::string response = Response("200 OK", "", payload);
  const size_t part = 3000;
  // The held part is the headers plus the first 3000 body bytes, so the rest comes only after
  // OnWork reports exactly 3000 and releases it.
  TLoopbackServer server(response, response.size() - payload.size() + part);
  http::Client client;
  bool partSeen = false;
  client.OnWork = [&](int64_t count) {
    if (count == static_cast<int64_t>(part)) {
      partSeen = true;
      server.Release();
    }
  };
  EXPECT_EQ(Fetch(client, "http://127.0.0.1:" + std::to_string(server.Port()) + "/a.zip"), payload);
  EXPECT_TRUE(partSeen);
}

TEST(WinHttp, ErrorStatusesAndRedirectsRaiseTheStatusLine) {
  struct Case {
    std::string status;
    std::string headers;
  } cases[] = {{"404 Not Found", ""}, {"302 Found", "Location: http://127.0.0.1:1/x\r\n"}};
  for (const Case& c : cases) {
    TLoopbackServer server(Response(c.status, c.headers, "page"));
    http::Client client;
    bool bodySeen = false;
    try {
      client.Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/x.zip",
                 [&](const uint8_t*, size_t) { bodySeen = true; });
      // Reaching this line means Get returned without raising.
      ADD_FAILURE() << "no error for " << c.status;
    } catch (const http::Error& e) {
      EXPECT_EQ(std::string(e.what()), "HTTP/1.1 " + c.status);
    }
    EXPECT_FALSE(bodySeen);
    // One request per server: the 302 is not followed to its Location.
    EXPECT_EQ(server.Requests().size(), 1u);  // the redirect is not followed
  }
}

TEST(WinHttp, BasicAuthenticationForServerAndProxy) {
  TLoopbackServer server(Response("200 OK", "", "ok"));
  http::Client client;
  client.Request.BasicAuthentication = true;
  client.Request.Username = "anna";
  client.Request.Password = "geheim";
  // The loopback server acts as the proxy, so the request line carries the absolute address.
  client.Proxy.ProxyServer = "127.0.0.1";
  client.Proxy.ProxyPort = server.Port();
  client.Proxy.BasicAuthentication = true;
  client.Proxy.ProxyUsername = "proxy";
  client.Proxy.ProxyPassword = "pw";
  // The loopback server stands in for the proxy: it sees the whole address.
  EXPECT_EQ(Fetch(client, "http://vendor.example/update/x.txt"), "ok");
  const std::string request = server.Requests().at(0);
  EXPECT_NE(request.find("GET http://vendor.example"), std::string::npos) << request;
  // Both credentials go in the first request, with no challenge from the server first.
  EXPECT_NE(request.find("Authorization: Basic YW5uYTpnZWhlaW0=\r\n"), std::string::npos)
      << request;
  EXPECT_NE(request.find("Proxy-Authorization: Basic cHJveHk6cHc=\r\n"), std::string::npos)
      << request;

  // With port 0 the fetch fails before connecting, so the request count stays 1.
  client.Proxy.ProxyPort = 0;  // a proxy without a usable port sends nothing
  EXPECT_THROW(Fetch(client, "http://vendor.example/x"), http::Error);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(WinHttp, ConnectTest) {
  http::Client client;
  std::vector<std::string> statuses;
  client.OnStatus = [&](const std::string& text) { statuses.push_back(text); };
  {
    TLoopbackServer server(Response("200 OK", "", ""));
    client.Connect("127.0.0.1", server.Port());
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
  }
  // The last status text comes from Disconnect().
  EXPECT_EQ(statuses.back(), "Disconnected.");
  EXPECT_THROW(client.Connect("127.0.0.1", 0), http::Error);
  // A port nobody listens on: refused.
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // Binding to port 0 and closing at once yields a port on which nothing listens, so Connect is
  // refused.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::closesocket(probe);
  EXPECT_THROW(client.Connect("127.0.0.1", ntohs(addr.sin_port)), http::Error);
  // A refused connect leaves the client not connected.
  EXPECT_FALSE(client.Connected());
}

}  // namespace
}  // namespace vantor
