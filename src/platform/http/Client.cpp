/*
 * Implements the client with libcurl for GET and with plain POSIX sockets for the connect test.
 * Get sets up a fresh easy handle and runs it synchronously. The header, body and progress
 * callbacks fill a Transfer and raise the OnWorkBegin and OnWork events. The headers that arrived
 * are then copied into headers_, which ResponseHeader reads. Connect keeps one non-blocking TCP
 * socket in connectedFd_ until Disconnect or destruction. Every failure is raised as Error.
 */
#include "platform/http/Client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>

namespace vantor::http {

namespace {

// Pairs curl_global_init with curl_global_cleanup, so init runs once and cleanup runs at program
// exit.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

// The function-local static is built on the first call only, and C++ makes that first construction
// thread-safe.
void EnsureCurl() { static CurlGlobal global; }

std::string Lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimLine(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// What one GET gathers while libcurl runs it.
struct Transfer {
  Client* client = nullptr;
  std::vector<uint8_t> body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string statusLine;
  bool begun = false;
  // Total given to OnWorkBegin; it is 0 when the size is unknown.
  int64_t announced = 0;
  // Starts at -1, so the first progress after begin counts as moved even at 0 bytes.
  int64_t lastReported = -1;
  long long lastReportMs = 0;
  std::function<void(int64_t)> onWorkBegin;
  std::function<void(int64_t)> onWork;
};

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// libcurl calls this once per header line, the status line included; returning fewer bytes than
// given would abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string line = TrimLine(std::string(data, size * count));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after an interim 1xx, or the proxy's answer) starts a new header set.
    t->statusLine = line;
    t->headers.clear();
  } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    const size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? std::string() : value.substr(start);
    t->headers.emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // Each piece is appended, so body holds the whole response once perform returns.
  t->body.insert(t->body.end(), data, data + size * count);
  return size * count;
}

int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // libcurl passes 0 for dltotal while the size is unknown; the work begins with the first call
  // that shows a size or a byte.
  if (!t->begun && (dltotal > 0 || dlnow > 0)) {
    t->begun = true;
    t->announced = dltotal;
    if (t->onWorkBegin) t->onWorkBegin(dltotal);
  }
  // Report progress when it moved, at most ten times a second, and always at the end.
  if (t->begun && dlnow != t->lastReported) {
    const long long now = NowMs();
    // With 5000 bytes announced, dlnow reaching 5000 is reported even within 100 ms of the last
    // report. With no size announced, done stays false and only the time rule applies.
    const bool done = t->announced > 0 && dlnow >= t->announced;
    if (done || now - t->lastReportMs >= 100) {
      t->lastReported = dlnow;
      t->lastReportMs = now;
      if (t->onWork) t->onWork(dlnow);
    }
  }
  // Zero lets the transfer go on; libcurl aborts it on any other value.
  return 0;
}

}  // namespace

Client::Client() {
  EnsureCurl();
  // Tests shorten the time-outs; nothing else sets these.
  if (const char* v = std::getenv("VANTOR_HTTP_CONNECT_TIMEOUT")) ConnectTimeoutSeconds = std::max(1, std::atoi(v));
  if (const char* v = std::getenv("VANTOR_HTTP_STALL_TIMEOUT")) StallTimeoutSeconds = std::max(1, std::atoi(v));
}

Client::~Client() {
  if (connectedFd_ >= 0) ::close(connectedFd_);
}

void Client::ReportStatus(const std::string& text) {
  if (OnStatus) OnStatus(text);
}

void Client::Connect(const std::string& host, int port) {
  // Any earlier socket is closed first, so only one connection is ever held.
  Disconnect();
  ReportStatus("Resolving hostname " + host + ".");
  addrinfo hints{};
  // AF_UNSPEC lets the lookup return IPv4 and IPv6 addresses. Each is tried in order, the first
  // success wins, and the error of the last failure is what gets raised.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw Error("Could not resolve host: " + host + " (" + gai_strerror(rc) + ")");
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);

  ReportStatus("Connecting to " + host + ".");
  std::string lastError = "Connection failed";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS and poll can bound the wait.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      // Seconds to milliseconds: 30 gives 30000; a poll result of 0 means the time ran out.
      rc = ::poll(&p, 1, ConnectTimeoutSeconds * 1000);
      if (rc == 0) {
        ::close(fd);
        lastError = "Connection timed out after " + std::to_string(ConnectTimeoutSeconds) +
                    " seconds (" + host + ":" + service + ")";
        continue;
      }
      int soError = 0;
      socklen_t len = sizeof soError;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
      rc = soError == 0 ? 0 : -1;
      errno = soError;
    }
    if (rc == 0) {
      connectedFd_ = fd;
      ReportStatus("Connected.");
      return;
    }
    lastError = std::string(std::strerror(errno)) + " (" + host + ":" + service + ")";
    ::close(fd);
  }
  throw Error(lastError);
}

void Client::Disconnect() {
  // A no-op when not connected, so no status events fire.
  if (connectedFd_ < 0) return;
  ReportStatus("Disconnecting.");
  ::close(connectedFd_);
  connectedFd_ = -1;
  ReportStatus("Disconnected.");
}

std::vector<uint8_t> Client::Get(const std::string& url) {
  // A new handle for each call; the unique_ptr frees it on every throw.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Error("Cannot start the transfer");
  CURL* h = curl.get();
  Transfer t;
  t.client = this;
  t.onWorkBegin = OnWorkBegin;
  t.onWork = OnWork;
  // Zero-filled, so an empty first byte means libcurl left no text.
  char errorText[CURL_ERROR_SIZE] = {0};

  curl_slist* requestHeaders = nullptr;
  requestHeaders = curl_slist_append(requestHeaders, ("Accept: " + Request.Accept).c_str());
  // libcurl reads the list while it performs, so the guard frees it only when Get exits.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(requestHeaders,
                                                                           curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, requestHeaders);
  curl_easy_setopt(h, CURLOPT_USERAGENT, Request.UserAgent.c_str());
  // Redirects are not followed: a 3xx response ends as an error status below.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookies allowed, kept for this client only
  // A null value disables libcurl's automatic decompression and its Accept-Encoding header.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // Stops libcurl from using signals for its time-outs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectTimeoutSeconds));
  // A transfer that receives nothing for the stall time is dead.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(StallTimeoutSeconds));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  if (Request.BasicAuthentication) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, Request.Username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, Request.Password.c_str());
  }
  std::string proxy;
  if (!Proxy.ProxyServer.empty()) {
    proxy = "http://" + Proxy.ProxyServer;
    if (Proxy.ProxyPort > 0) proxy += ":" + std::to_string(Proxy.ProxyPort);
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    if (Proxy.BasicAuthentication) {
      curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, Proxy.ProxyUsername.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, Proxy.ProxyPassword.c_str());
    }
  } else {
    // An empty string also keeps libcurl from taking a proxy from the environment variables.
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // never a proxy from the environment
  }

  headers_.clear();
  const CURLcode rc = curl_easy_perform(h);
  // The headers that arrived are copied even when the transfer failed, so ResponseHeader reflects
  // them.
  headers_ = t.headers;
  if (rc != CURLE_OK) {
    // libcurl's detailed buffer text is used first, else the generic text for the code.
    std::string text = errorText[0] ? errorText : curl_easy_strerror(rc);
    throw Error(TrimLine(text));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Any status outside 2xx raises its status line, such as "HTTP/1.1 404 Not Found", and the body
  // is dropped.
  if (status < 200 || status > 299) {
    throw Error(t.statusLine.empty() ? "HTTP status " + std::to_string(status) : t.statusLine);
  }
  return std::move(t.body);
}

std::string Client::ResponseHeader(const std::string& name) const {
  const std::string wanted = Lower(name);
  for (const auto& [key, value] : headers_)
    if (Lower(key) == wanted) return value;
  return {};
}

}  // namespace vantor::http
