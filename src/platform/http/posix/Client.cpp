#include "platform/http/Client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/sys/AsciiText.h"

namespace vantor::http {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl() {
  static CurlGlobal global;
}

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What one GET gathers while libcurl runs it.  libcurl's callbacks only record into it; the
// caller's sink is the one piece of our code that runs inside them, and whatever it raises is
// kept here and raised again once libcurl has returned.
struct Transfer {
  CURL* handle = nullptr;
  std::vector<std::pair<std::string, std::string>>* headers = nullptr;
  const TBodySink* sink = nullptr;
  std::string statusLine;
  bool errorStatus = false;      // the response is an error status; its body is not taken
  std::exception_ptr sinkError;  // what the sink (or the header bookkeeping) raised
  int64_t bytesIn = 0;           // header and body bytes received
};

constexpr long kReceiveBufferBytes = 512 * 1024;

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->bytesIn += static_cast<int64_t>(size * count);
  try {
    const std::string line(sys::TrimRight(std::string_view(data, size * count), "\r\n "));
    if (line.rfind("HTTP/", 0) == 0) {
      // A new response (after an interim 1xx, or the proxy's answer) starts a new header set.
      t->statusLine = line;
      t->headers->clear();
    } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
      if (t->headers->size() >= Client::kMaxHeaderLines)
        throw Error("Too many response header lines");
      std::string value = line.substr(colon + 1);
      const size_t start = value.find_first_not_of(" \t");
      value = start == std::string::npos ? std::string() : value.substr(start);
      t->headers->emplace_back(line.substr(0, colon), value);
    }
  } catch (...) {
    t->sinkError = std::current_exception();  // raised once libcurl has returned
    return 0;
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->bytesIn += static_cast<int64_t>(n);
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // The body of an error status is never stored; the status line is the error.
    t->errorStatus = true;
    return 0;
  }
  try {
    (*t->sink)(reinterpret_cast<const uint8_t*>(data), n);
  } catch (...) {
    // Nothing may pass through libcurl: stop the transfer and raise it after.
    t->sinkError = std::current_exception();
    return 0;
  }
  return n;
}

using EasyPtr = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The multi handle that drives one easy handle, removed and freed in every case.
class MultiDriver {
 public:
  explicit MultiDriver(CURL* easy) : multi_(curl_multi_init()), easy_(easy) {
    if (!multi_) throw Error("Cannot start the transfer");
    curl_multi_add_handle(multi_, easy_);
  }
  ~MultiDriver() {
    curl_multi_remove_handle(multi_, easy_);
    curl_multi_cleanup(multi_);
  }
  MultiDriver(const MultiDriver&) = delete;
  MultiDriver& operator=(const MultiDriver&) = delete;
  CURLM* get() const { return multi_; }

 private:
  CURLM* multi_;
  CURL* easy_;
};

void CheckPort(int port) {
  if (port < 1 || port > 65535) throw Error("Invalid port number: " + std::to_string(port));
}

}  // namespace

struct Client::TCookieJar {
  CURLSH* share = nullptr;
  TCookieJar() : share(curl_share_init()) {
    if (share) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~TCookieJar() {
    if (share) curl_share_cleanup(share);
  }
};

Client::Client() : cookies_(std::make_unique<TCookieJar>()) {
  EnsureCurl();
  // Tests shorten the time-outs; nothing else sets these.
  if (const char* v = std::getenv("VANTOR_HTTP_CONNECT_TIMEOUT"))
    ConnectTimeoutSeconds = std::max(1, std::atoi(v));
  if (const char* v = std::getenv("VANTOR_HTTP_STALL_TIMEOUT"))
    StallTimeoutSeconds = std::max(1, std::atoi(v));
}

Client::~Client() {
  if (connectedFd_ >= 0) ::close(connectedFd_);
}

void Client::ReportStatus(const std::string& text) {
  if (OnStatus) OnStatus(text);
}

void Client::Connect(const std::string& host, int port) {
  Disconnect();
  CheckPort(port);
  ReportStatus("Resolving hostname " + host + ".");
  addrinfo hints{};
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
    const int fd =
        ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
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
  if (connectedFd_ < 0) return;
  ReportStatus("Disconnecting.");
  ::close(connectedFd_);
  connectedFd_ = -1;
  ReportStatus("Disconnected.");
}

void Client::Get(const std::string& url, const TBodySink& body) {
  headers_.clear();
  // The proxy's port is never left to a default: without a usable one nothing is sent.
  const std::string proxyAddress = ProxyAddress(Proxy);
  const std::string proxy = proxyAddress.empty() ? "" : "http://" + proxyAddress;

  EasyPtr curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Error("Cannot start the transfer");
  CURL* h = curl.get();
  Transfer t;
  t.handle = h;
  t.headers = &headers_;
  t.sink = &body;
  char errorText[CURL_ERROR_SIZE] = {0};

  curl_slist* requestHeaders = nullptr;
  requestHeaders = curl_slist_append(requestHeaders, ("Accept: " + Request.Accept).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerGuard(requestHeaders,
                                                                          curl_slist_free_all);
  const std::string address = EncodeUrl(url);
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, requestHeaders);
  curl_easy_setopt(h, CURLOPT_USERAGENT, Request.UserAgent.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Cookies allowed: kept in memory for this client's life, so a cookie of one response goes
  // with the next request; never read from or written to a file.
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  if (cookies_->share) curl_easy_setopt(h, CURLOPT_SHARE, cookies_->share);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ConnectTimeoutSeconds));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Large socket reads: a fast transfer then costs a few thousand reads and turns of the loop
  // below per gigabyte instead of tens of thousands (libcurl's default is 16 KB).
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  if (Request.BasicAuthentication) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, Request.Username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, Request.Password.c_str());
  }
  if (!proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(Proxy.ProxyPort));
    if (Proxy.BasicAuthentication) {
      curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, Proxy.ProxyUsername.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, Proxy.ProxyPassword.c_str());
    }
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // never a proxy from the environment
  }

  // libcurl runs in steps of at most 100 ms, so that between them the work event keeps the
  // caller's window alive and the stall rule is checked even while nothing arrives.
  bool begun = false;
  int64_t lastReported = -1;
  long long lastReportMs = NowMs();
  long long markMs = lastReportMs;  // the stall window: since markMs fewer than kStallBytes
  int64_t markBytes = 0;
  bool stalled = false;
  auto step = [&](bool final) {
    const long long now = NowMs();
    if (t.bytesIn - markBytes >= kStallBytes) {
      markBytes = t.bytesIn;
      markMs = now;
    } else if (!final && now - markMs >= static_cast<long long>(StallTimeoutSeconds) * 1000) {
      stalled = true;
      return;
    }
    curl_off_t total = -1, now_bytes = 0;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &now_bytes);
    if (t.errorStatus || t.sinkError) return;
    if (!begun && (total > 0 || now_bytes > 0)) {
      begun = true;
      if (OnWorkBegin) OnWorkBegin(std::max<curl_off_t>(total, 0));
    }
    const bool moved = begun && now_bytes != lastReported;
    if ((moved && final) || now - lastReportMs >= 100) {
      lastReported = now_bytes;
      lastReportMs = now;
      if (OnWork) OnWork(now_bytes);
    }
  };

  CURLcode rc = CURLE_OK;
  {
    MultiDriver multi(h);
    for (;;) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi.get(), &running);
      if (mc != CURLM_OK) throw Error(curl_multi_strerror(mc));
      if (running == 0) break;
      step(false);
      if (stalled) break;
      mc = curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
      if (mc != CURLM_OK) throw Error(curl_multi_strerror(mc));
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued))
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) rc = msg->data.result;
  }

  if (t.sinkError) std::rethrow_exception(t.sinkError);
  if (stalled)
    throw Error("Transfer stalled: fewer than " + std::to_string(kStallBytes) +
                " bytes received in " + std::to_string(StallTimeoutSeconds) + " seconds");
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (t.errorStatus || (rc == CURLE_OK && (status < 200 || status > 299)))
    throw Error(t.statusLine.empty() ? "HTTP status " + std::to_string(status) : t.statusLine);
  if (rc != CURLE_OK) {
    const std::string text = errorText[0] ? errorText : curl_easy_strerror(rc);
    throw Error(std::string(sys::TrimRight(text, "\r\n ")));
  }
  step(true);
}

std::string Client::ResponseHeader(const std::string& name) const {
  const std::string wanted = sys::LowerAscii(name);
  for (const auto& [key, value] : headers_)
    if (sys::LowerAscii(key) == wanted) return value;
  return {};
}

}  // namespace vantor::http
