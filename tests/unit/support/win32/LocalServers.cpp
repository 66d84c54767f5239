// The loopback servers in the test's own process: a listening socket on 127.0.0.1 whose
// connections each get a thread that reads one request, answers it and closes.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LocalServers.h"

namespace vantor::testing {

// Owns the listener, the accept thread and one thread per connection; Open holds connection
// sockets still being answered so the destructor can shut them down, and Mutex guards Open,
// Connections and the Stopping check.
struct LocalServer::Runner {
  // Reads a request from the socket and answers it; the socket is closed afterwards.
  std::function<void(SOCKET)> Answer;
  SOCKET Listener = INVALID_SOCKET;
  std::thread Acceptor;
  std::mutex Mutex;
  std::vector<std::thread> Connections;
  std::set<SOCKET> Open;
  std::atomic<bool> Stopping{false};
  bool WinsockStarted = false;

  // Listens on a free port of 127.0.0.1; 0 when it cannot.
  int Listen() {
    WSADATA data;
    // Remembering the result lets the destructor call WSACleanup only after a successful
    // WSAStartup.
    WinsockStarted = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!WinsockStarted) return 0;
    Listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    // Binding to port 0 lets the system choose a free port, which getsockname reads back; on any
    // failure 0 is returned and no acceptor starts, so Running() stays false.
    if (Listener == INVALID_SOCKET ||
        ::bind(Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(Listener, 16) != 0)
      return 0;
    // The thread uses this, so Runner must outlive it, which the destructor's join ensures.
    Acceptor = std::thread([this] { Accept(); });
    return ntohs(addr.sin_port);
  }

  void Accept() {
    for (;;) {
      // Blocks until a client connects; closing Listener in the destructor makes it fail and ends
      // the loop.
      const SOCKET s = ::accept(Listener, nullptr, nullptr);
      if (s == INVALID_SOCKET) return;  // closed by the destructor
      std::lock_guard<std::mutex> lock(Mutex);
      // Checked under the lock so no connection thread starts after the destructor has shut down
      // the sockets in Open.
      if (Stopping) {
        ::closesocket(s);
        return;
      }
      // A client that goes silent cannot hold a connection for ever.
      const DWORD timeout = 20000;
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
      // Registered under the same lock before its thread runs, so the destructor's shutdown
      // reaches it even if the thread has not started.
      Open.insert(s);
      // Threads are joined only at destruction, so Connections grows by one per connection for the
      // server's whole life.
      Connections.emplace_back([this, s] {
        Answer(s);
        // Removed from Open under the lock before closing, so the destructor never shuts down a
        // handle that is already closed.
        std::lock_guard<std::mutex> lock(Mutex);
        Open.erase(s);
        ::shutdown(s, SD_SEND);
        ::closesocket(s);
      });
    }
  }

  ~Runner() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      Stopping = true;
      // Shutting down both directions makes blocked recv and send calls in the connection threads
      // return, so the joins below can finish.
      for (const SOCKET s : Open) ::shutdown(s, SD_BOTH);
    }
    // Closing the listener before the join is what unblocks the acceptor's accept.
    if (Listener != INVALID_SOCKET) ::closesocket(Listener);
    if (Acceptor.joinable()) Acceptor.join();
    for (std::thread& t : Connections) t.join();
    if (WinsockStarted) ::WSACleanup();
  }
};

namespace {

bool SendAll(SOCKET s, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const int n = ::send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
    // A send error or closed connection stops early with false; ServeFile ignores the result,
    // while Forward uses it to stop relaying.
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A request's head: the request line and the header lines (names as sent).
struct Request {
  std::string Method, Target, Version;
  std::vector<std::pair<std::string, std::string>> Headers;

  std::string Header(const std::string& name) const {
    // Names compare case-insensitively and the first match wins; a missing header gives an empty
    // string.
    for (const auto& [n, v] : Headers)
      if (_stricmp(n.c_str(), name.c_str()) == 0) return v;
    return {};
  }
};

// Reads up to the empty line that ends the head; false on a closed connection or a head
// that is not HTTP.
bool ReadRequest(SOCKET s, Request& request) {
  std::string head;
  char buf[4096];
  size_t end;
  // Reads in chunks until a blank line; bytes after it, such as a body, are read but ignored, and
  // a head over 64 KiB is refused.
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > 65536) return false;
    const int n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  // end + 2 keeps the last header line's CRLF but drops the blank line, so each line still ends in
  // "\r" after getline.
  std::istringstream lines(head.substr(0, end + 2));
  std::string line;
  if (!std::getline(lines, line)) return false;
  std::istringstream first(line);
  // Whitespace extraction also drops the "\r" after the version.
  if (!(first >> request.Method >> request.Target >> request.Version)) return false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    // Lines without a colon are skipped; leading spaces of a value are trimmed, trailing ones
    // kept.
    if (colon == std::string::npos) continue;
    size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    request.Headers.emplace_back(line.substr(0, colon), line.substr(value));
  }
  return true;
}

std::string Response(const std::string& status, const std::string& headers,
                     const std::string& body) {
  // Content-Length always matches body and every answer closes the connection; a non-empty headers
  // must end in "\r\n".
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two hex digits after it: "%41" becomes "A", while "%4" at the end or "%zz" stays
    // as written.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<uint8_t>(text[i + 1])) &&
        std::isxdigit(static_cast<uint8_t>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Base64(const std::string& data) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes becomes four digits, padded with "=": "ab" gives "YWI=".
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<uint8_t>(data[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// The file below root that an absolute path of a request names; empty when it leaves root.
std::filesystem::path FileBelow(const std::filesystem::path& root, const std::string& target) {
  // The query is cut before decoding, and a ".." part found after decoding is refused, so
  // "/a/%2E%2E/b" gives an empty path.
  std::string path = PercentDecoded(target.substr(0, target.find('?')));
  if (path.empty() || path[0] != '/') return {};
  // u8path reads the decoded bytes as UTF-8, so non-ASCII names reach the matching file names.
  std::filesystem::path relative = std::filesystem::u8path(path.substr(1));
  for (const auto& part : relative)
    if (part == "..") return {};
  return root / relative;
}

void ServeFile(SOCKET s, const std::filesystem::path& root) {
  Request request;
  if (!ReadRequest(s, request)) return;
  if (request.Method != "GET" && request.Method != "HEAD") {
    SendAll(s, Response("501 Not Implemented", "", ""));
    return;
  }
  const std::filesystem::path file = FileBelow(root, request.Target);
  std::error_code ec;
  // Rejected paths, missing files and directories all get 404.
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
    SendAll(s, Response("404 File not found", "Content-Type: text/html\r\n", "not found"));
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream body;
  body << in.rdbuf();
  std::string answer = Response("200 OK", "Content-Type: application/octet-stream\r\n", body.str());
  // HEAD gets the same head, including the full Content-Length, with the body cut off.
  if (request.Method == "HEAD") answer.resize(answer.size() - body.str().size());
  SendAll(s, answer);
}

// Host and port of an absolute http address; false for anything else.
bool SplitHttpAddress(const std::string& target, std::string& host, std::string& port,
                      std::string& path) {
  const std::string scheme = "http://";
  if (target.compare(0, scheme.size(), scheme) != 0) return false;
  const size_t slash = target.find('/', scheme.size());
  const std::string authority = target.substr(scheme.size(), slash - scheme.size());
  path = slash == std::string::npos ? "/" : target.substr(slash);
  const size_t colon = authority.rfind(':');
  host = authority.substr(0, colon);
  port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  return !host.empty();
}

SOCKET ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Only the first IPv4 address found is tried.
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return INVALID_SOCKET;
  SOCKET s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  if (s != INVALID_SOCKET &&
      ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
    ::closesocket(s);
    s = INVALID_SOCKET;
  }
  ::freeaddrinfo(found);
  return s;
}

struct ProxySettings {
  // Compared byte for byte with the client's Proxy-Authorization header.
  std::string Credentials;  // "Basic <base64 of user:password>"; empty: none asked
  std::string LogFile;
  std::mutex* LogMutex;
};

void Log(const ProxySettings& settings, const std::string& line) {
  std::lock_guard<std::mutex> lock(*settings.LogMutex);
  std::ofstream(settings.LogFile, std::ios::binary | std::ios::app) << line << "\n";
}

void Forward(SOCKET client, const ProxySettings& settings) {
  Request request;
  if (!ReadRequest(client, request)) return;
  // With no credentials set every request goes on; otherwise a missing or different header is
  // logged as refused and answered with 407.
  if (!settings.Credentials.empty() &&
      request.Header("Proxy-Authorization") != settings.Credentials) {
    Log(settings, "refused " + request.Method + " " + request.Target);
    SendAll(client, Response("407 Proxy Authentication Required",
                             "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n", ""));
    return;
  }
  std::string host, port, path;
  if (!SplitHttpAddress(request.Target, host, port, path)) {
    SendAll(client, Response("400 Bad Request", "", ""));
    return;
  }
  const SOCKET origin = ConnectTo(host, port);
  if (origin == INVALID_SOCKET) {
    Log(settings, "unreachable " + request.Method + " " + request.Target);
    SendAll(client, Response("502 Bad Gateway", "", ""));
    return;
  }
  // The "forwarded <method> <target>" line is what tests find through LogText.
  Log(settings, "forwarded " + request.Method + " " + request.Target);
  // The request goes to the origin as HTTP/1.0 with only the path, without the proxy and
  // connection headers, and Connection: close makes the origin end its answer so the relay loop
  // below stops.
  std::string head = request.Method + " " + path + " HTTP/1.0\r\n";
  for (const auto& [name, value] : request.Headers) {
    if (_stricmp(name.c_str(), "Proxy-Authorization") == 0 ||
        _stricmp(name.c_str(), "Proxy-Connection") == 0 ||
        _stricmp(name.c_str(), "Connection") == 0 || _stricmp(name.c_str(), "Keep-Alive") == 0)
      continue;
    head += name + ": " + value + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  if (SendAll(origin, head)) {
    char buf[16384];
    int n;
    // The origin's answer is relayed unchanged until the origin closes or a send to the client
    // fails.
    while ((n = ::recv(origin, buf, sizeof buf, 0)) > 0)
      if (!SendAll(client, std::string(buf, static_cast<size_t>(n)))) break;
  }
  ::closesocket(origin);
}

}  // namespace

LocalServer::LocalServer() : runner_(std::make_unique<Runner>()) {}

// Runner's destructor stops the threads and closes the sockets.
LocalServer::~LocalServer() = default;

bool LocalServer::Running() const {
  // Listen returns 0 on failure, so a positive port means the listener is up.
  return port_ > 0;
}

StaticHttpServer::StaticHttpServer(const std::string& directory) {
  const std::filesystem::path root = std::filesystem::u8path(directory);
  // Answer must be set before Listen, because accepted connections call it at once.
  runner_->Answer = [root](SOCKET s) { ServeFile(s, root); };
  port_ = runner_->Listen();
}

bool ProxyServer::Available() {
  return true;
}

ProxyServer::ProxyServer(const std::string& workDir, const std::string& user,
                         const std::string& password) {
  log_ = workDir + "/proxy.log";
  // Shared through the lambda's copy of the pointer, so the settings live as long as Runner's
  // Answer.
  auto settings = std::make_shared<ProxySettings>();
  if (!user.empty()) settings->Credentials = "Basic " + Base64(user + ":" + password);
  settings->LogFile = log_;
  // Every connection thread opens and appends to the log on its own, so writes from all proxies go
  // through one static mutex.
  static std::mutex logMutex;
  settings->LogMutex = &logMutex;
  runner_->Answer = [settings](SOCKET s) { Forward(s, *settings); };
  port_ = runner_->Listen();
}

std::string ProxyServer::LogText() const {
  // Read as binary so the text matches the file byte for byte; empty until a request has been
  // logged.
  std::ifstream in(log_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vantor::testing
