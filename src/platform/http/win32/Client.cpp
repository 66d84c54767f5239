// The HTTP client of the Windows build, over WinInet: GET with the body handed on as it
// arrives, request and proxy basic authentication, no redirects, the status line of an error
// status as the error text.  The connect test opens a TCP connection with Winsock.
#include "platform/http/Client.h"

// The order of these includes matters.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/Url.h"
#include "platform/sys/AsciiText.h"
#include "platform/sys/win32/WinText.h"

namespace vantor::http {

namespace {

using sys::win32::Narrow;
using sys::win32::Widen;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// WinInet's own text for its error codes, the system's for the others.
std::string InternetErrorText(DWORD code) {
  if (code >= INTERNET_ERROR_BASE && code <= INTERNET_ERROR_LAST) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     ::GetModuleHandleW(L"wininet.dll"), code, 0,
                                     reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
      text.pop_back();
    if (!text.empty()) return Narrow(text);
    return "Internet error " + std::to_string(code);
  }
  return sys::win32::ErrorText(code);
}

[[noreturn]] void Fail(DWORD code) {
  throw Error(InternetErrorText(code));
}

struct TInternetHandle {
  HINTERNET h = nullptr;
  TInternetHandle() = default;
  explicit TInternetHandle(HINTERNET handle) : h(handle) {}
  ~TInternetHandle() {
    if (h) ::InternetCloseHandle(h);
  }
  TInternetHandle(const TInternetHandle&) = delete;
  TInternetHandle& operator=(const TInternetHandle&) = delete;
};

std::string Base64(const std::string& in) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const uint32_t v = (static_cast<uint8_t>(in[i]) << 16) |
                       (static_cast<uint8_t>(in[i + 1]) << 8) | static_cast<uint8_t>(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += digits[(v >> s) & 63];
  }
  if (i < in.size()) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::wstring QueryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  ::HttpQueryInfoW(request, what, nullptr, &size, nullptr);
  if (size == 0) return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!::HttpQueryInfoW(request, what, text.data(), &size, nullptr)) return {};
  text.resize(size / sizeof(wchar_t));
  return text;
}

void CheckPort(int port) {
  if (port < 1 || port > 65535) throw Error("Invalid port number: " + std::to_string(port));
}

void EnsureWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

// What the reading thread of a transfer and the caller's thread share.  The handles live here,
// so that a reader whose call cannot be ended at once still has them until it returns.
struct TTransfer {
  TInternetHandle session, connection, request;
  std::wstring requestHeaders;
  std::mutex m;
  std::condition_variable cv;
  bool sent = false;      // the request went out and the response's headers arrived
  bool readBody = false;  // the caller wants the body
  bool stop = false;      // the caller gave up: the reader ends
  bool finished = false;  // the reader ended (error set when it failed)
  DWORD error = 0;
  int64_t bytesIn = 0;  // body bytes read so far
  std::deque<std::vector<uint8_t>> pieces;
};

}  // namespace

// Cookies live in WinInet's own store of the process.
struct Client::TCookieJar {};

Client::Client() : cookies_(std::make_unique<TCookieJar>()) {
  EnsureWinsock();
  // Tests shorten the time-outs; nothing else sets these.
  if (const char* v = std::getenv("VANTOR_HTTP_CONNECT_TIMEOUT"))
    ConnectTimeoutSeconds = std::max(1, std::atoi(v));
  if (const char* v = std::getenv("VANTOR_HTTP_STALL_TIMEOUT"))
    StallTimeoutSeconds = std::max(1, std::atoi(v));
}

Client::~Client() {
  if (connectedFd_ >= 0) ::closesocket(static_cast<SOCKET>(connectedFd_));
}

void Client::ReportStatus(const std::string& text) {
  if (OnStatus) OnStatus(text);
}

void Client::Connect(const std::string& host, int port) {
  Disconnect();
  CheckPort(port);
  ReportStatus("Resolving hostname " + host + ".");
  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfoW* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = ::GetAddrInfoW(Widen(host).c_str(), Widen(service).c_str(), &hints, &found);
      rc != 0)
    throw Error("Could not resolve host: " + host + " (" + sys::win32::ErrorText(rc) + ")");
  std::unique_ptr<addrinfoW, decltype(&FreeAddrInfoW)> list(found, FreeAddrInfoW);

  ReportStatus("Connecting to " + host + ".");
  std::string lastError = "Connection failed";
  for (addrinfoW* a = found; a != nullptr; a = a->ai_next) {
    const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                  WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) continue;
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    int rc = ::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen));
    int err = rc == 0 ? 0 : ::WSAGetLastError();
    if (rc != 0 && err == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval limit{ConnectTimeoutSeconds, 0};
      rc = ::select(0, nullptr, &writable, &failed, &limit);
      if (rc == 0) {
        ::closesocket(s);
        lastError = "Connection timed out after " + std::to_string(ConnectTimeoutSeconds) +
                    " seconds (" + host + ":" + service + ")";
        continue;
      }
      int soError = 0;
      int len = sizeof soError;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
      err = FD_ISSET(s, &failed) && soError == 0 ? WSAECONNREFUSED : soError;
    }
    if (err == 0) {
      connectedFd_ = static_cast<int>(s);
      ReportStatus("Connected.");
      return;
    }
    lastError = sys::win32::ErrorText(static_cast<DWORD>(err)) + " (" + host + ":" + service + ")";
    ::closesocket(s);
  }
  throw Error(lastError);
}

void Client::Disconnect() {
  if (connectedFd_ < 0) return;
  ReportStatus("Disconnecting.");
  ::closesocket(static_cast<SOCKET>(connectedFd_));
  connectedFd_ = -1;
  ReportStatus("Disconnected.");
}

void Client::Get(const std::string& url, const TBodySink& body) {
  headers_.clear();
  // The proxy's port is never left to a default: without a usable one nothing is sent.
  const std::string proxyAddress = ProxyAddress(Proxy);
  const std::wstring proxy = proxyAddress.empty() ? L"" : Widen("http=http://" + proxyAddress);

  const std::wstring address = Widen(EncodeUrl(url));
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = 1;
  parts.dwUrlPathLength = 1;
  parts.dwExtraInfoLength = 1;
  parts.dwSchemeLength = 1;
  if (!::InternetCrackUrlW(address.c_str(), 0, 0, &parts)) Fail(::GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    throw Error("Unsupported protocol: " +
                Narrow(std::wstring(parts.lpszScheme, parts.dwSchemeLength)));
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";

  const auto t = std::make_shared<TTransfer>();
  TInternetHandle& session = t->session;
  session.h =
      (::InternetOpenW(Widen(Request.UserAgent).c_str(),
                       proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                       proxy.empty() ? nullptr : proxy.c_str(), proxy.empty() ? nullptr : L"", 0));
  if (!session.h) Fail(::GetLastError());
  DWORD connectMs = static_cast<DWORD>(ConnectTimeoutSeconds) * 1000;
  DWORD stallMs = static_cast<DWORD>(StallTimeoutSeconds) * 1000;
  ::InternetSetOptionW(session.h, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
  ::InternetSetOptionW(session.h, INTERNET_OPTION_RECEIVE_TIMEOUT, &stallMs, sizeof stallMs);
  ::InternetSetOptionW(session.h, INTERNET_OPTION_SEND_TIMEOUT, &stallMs, sizeof stallMs);

  TInternetHandle& connection = t->connection;
  connection.h = ::InternetConnectW(session.h, host.c_str(), parts.nPort, nullptr, nullptr,
                                    INTERNET_SERVICE_HTTP, 0, 0);
  if (!connection.h) Fail(::GetLastError());

  DWORD flags = INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_RELOAD |
                INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI |
                INTERNET_FLAG_NO_AUTH;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
  TInternetHandle& request = t->request;
  request.h =
      ::HttpOpenRequestW(connection.h, L"GET", object.c_str(), nullptr, nullptr, nullptr, flags, 0);
  if (!request.h) Fail(::GetLastError());
  ::InternetSetOptionW(request.h, INTERNET_OPTION_RECEIVE_TIMEOUT, &stallMs, sizeof stallMs);
  ::InternetSetOptionW(request.h, INTERNET_OPTION_SEND_TIMEOUT, &stallMs, sizeof stallMs);

  // Basic authentication goes with the first request, as the other platform's client does.
  std::string extra = "Accept: " + Request.Accept + "\r\n";
  if (Request.BasicAuthentication)
    extra += "Authorization: Basic " + Base64(Request.Username + ":" + Request.Password) + "\r\n";
  if (!proxy.empty() && Proxy.BasicAuthentication)
    extra += "Proxy-Authorization: Basic " +
             Base64(Proxy.ProxyUsername + ":" + Proxy.ProxyPassword) + "\r\n";
  t->requestHeaders = Widen(extra);

  // WinInet's calls block: a thread of the transfer sends the request and reads the body,
  // while this thread takes the pieces, keeps the work event coming every 100 ms and applies
  // the stall rule.  Closing the request handle ends a call that blocks (WinInet of Windows;
  // Wine's ends it at the receive time-out).
  std::thread reader([t, handle = request.h] {
    const BOOL sent = ::HttpSendRequestW(handle, t->requestHeaders.c_str(),
                                         static_cast<DWORD>(t->requestHeaders.size()), nullptr, 0);
    std::unique_lock<std::mutex> lock(t->m);
    if (!sent) {
      t->error = ::GetLastError();
      t->finished = true;
      t->cv.notify_all();
      return;
    }
    t->sent = true;
    t->cv.notify_all();
    t->cv.wait(lock, [&t] { return t->readBody || t->stop; });
    std::vector<uint8_t> buffer(64 * 1024);
    while (!t->stop) {
      lock.unlock();
      // InternetReadFile waits until the whole buffer is filled: it is asked for no more than
      // has arrived, so that each piece is counted (work events, stall rule) when it comes.
      // Nothing available after the wait means the body has ended.
      DWORD available = 0, got = 0;
      BOOL ok = ::InternetQueryDataAvailable(handle, &available, 0, 0);
      if (ok && available > 0)
        ok = ::InternetReadFile(handle, buffer.data(),
                                std::min(available, static_cast<DWORD>(buffer.size())), &got);
      const DWORD error = ok ? 0 : ::GetLastError();
      lock.lock();
      if (!ok) t->error = error;
      if (!ok || got == 0) break;
      t->bytesIn += got;
      t->pieces.emplace_back(buffer.begin(), buffer.begin() + got);
      t->cv.notify_all();
      // A slow sink holds the reading back instead of letting the pieces pile up.
      t->cv.wait(lock, [&t] { return t->pieces.size() < 16 || t->stop; });
    }
    t->finished = true;
    t->cv.notify_all();
  });
  // However Get ends, the reader is told to stop and its blocking call is ended.  A reader
  // that does not end within a second is left to end by itself: it owns all it uses.
  struct TStop {
    TTransfer* t;
    std::thread& reader;
    ~TStop() {
      std::unique_lock<std::mutex> lock(t->m);
      t->stop = true;
      t->cv.notify_all();
      if (!t->finished) {
        ::InternetCloseHandle(t->request.h);
        t->request.h = nullptr;
      }
      const bool ended =
          t->cv.wait_for(lock, std::chrono::seconds(1), [this] { return t->finished; });
      lock.unlock();
      if (ended)
        reader.join();
      else
        reader.detach();
    }
  } stopReader{t.get(), reader};

  std::unique_lock<std::mutex> lock(t->m);
  long long markMs = NowMs();  // the stall window: since markMs fewer than kStallBytes
  int64_t markBytes = 0;
  auto checkStall = [&] {
    const long long now = NowMs();
    if (t->bytesIn - markBytes >= kStallBytes) {
      markBytes = t->bytesIn;
      markMs = now;
    } else if (now - markMs >= static_cast<long long>(StallTimeoutSeconds) * 1000) {
      throw Error("Transfer stalled: fewer than " + std::to_string(kStallBytes) +
                  " bytes received in " + std::to_string(StallTimeoutSeconds) + " seconds");
    }
  };
  while (!t->sent && !t->finished) {
    t->cv.wait_for(lock, std::chrono::milliseconds(100));
    checkStall();
  }
  if (t->error != 0) Fail(t->error);

  // The response's headers, one "Name: value" per line after the status line.
  const std::wstring raw = QueryText(request.h, HTTP_QUERY_RAW_HEADERS_CRLF);
  const std::string all = Narrow(raw);
  size_t pos = all.find("\r\n");
  const std::string statusLine = all.substr(0, pos);
  while (pos != std::string::npos && pos + 2 < all.size()) {
    const size_t end = all.find("\r\n", pos + 2);
    const std::string line = all.substr(pos + 2, end == std::string::npos ? end : end - pos - 2);
    pos = end;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (headers_.size() >= kMaxHeaderLines) throw Error("Too many response header lines");
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    headers_.emplace_back(line.substr(0, colon), line.substr(v));
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  ::HttpQueryInfoW(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                   nullptr);
  if (status < 200 || status > 299)
    throw Error(statusLine.empty() ? "HTTP status " + std::to_string(status) : statusLine);

  int64_t total = 0;
  const std::wstring length = QueryText(request.h, HTTP_QUERY_CONTENT_LENGTH);
  if (!length.empty()) total = std::max<int64_t>(0, _wtoi64(length.c_str()));
  t->readBody = true;
  t->cv.notify_all();

  bool begun = false;
  int64_t received = 0;
  int64_t lastReported = -1;
  long long lastReportMs = NowMs();
  // Callbacks run without the lock: the reader goes on meanwhile.
  auto unlocked = [&lock](auto&& call) {
    lock.unlock();
    try {
      call();
    } catch (...) {
      lock.lock();
      throw;
    }
    lock.lock();
  };
  if (total > 0) {
    begun = true;
    if (OnWorkBegin) unlocked([&] { OnWorkBegin(total); });
  }
  for (;;) {
    if (!t->pieces.empty()) {
      std::vector<uint8_t> piece = std::move(t->pieces.front());
      t->pieces.pop_front();
      t->cv.notify_all();
      if (!begun) {
        begun = true;
        if (OnWorkBegin) unlocked([&] { OnWorkBegin(0); });
      }
      received += static_cast<int64_t>(piece.size());
      unlocked([&] { body(piece.data(), piece.size()); });
    } else if (t->finished) {
      break;
    } else {
      t->cv.wait_for(lock, std::chrono::milliseconds(100));
      checkStall();
    }
    const long long now = NowMs();
    if (begun && now - lastReportMs >= 100) {
      lastReported = received;
      lastReportMs = now;
      if (OnWork) unlocked([&] { OnWork(received); });
    }
  }
  if (t->error != 0) Fail(t->error);
  // WinInet ends a body cut short by a closed connection like a complete one.
  if (total > 0 && received < total)
    throw Error("Transfer closed with " + std::to_string(total - received) +
                " bytes remaining to read");
  lock.unlock();
  if (begun && received != lastReported && OnWork) OnWork(received);
}

std::string Client::ResponseHeader(const std::string& name) const {
  const std::string wanted = sys::LowerAscii(name);
  for (const auto& [key, value] : headers_)
    if (sys::LowerAscii(key) == wanted) return value;
  return {};
}

}  // namespace vantor::http
