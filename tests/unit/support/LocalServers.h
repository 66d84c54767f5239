// Real servers on 127.0.0.1 for tests: a static HTTP server and a forward proxy with basic
// authentication that logs the requests it forwards.  On POSIX systems they are the programs
// python3 -m http.server and tinyproxy; on Windows, where neither exists, they run in the
// test's own process over Winsock.  Each is stopped when destroyed.
#pragma once

#include <memory>
#include <string>

namespace vantor::testing {

class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;
  int Port() const { return port_; }
  bool Running() const;

  // How the server runs on this platform (posix/ and win32/ LocalServers.cpp).
  struct Runner;

 protected:
  std::unique_ptr<Runner> runner_;
  int port_ = 0;
};

// Answers GET requests with the files below directory (404 for anything else).
class StaticHttpServer : public LocalServer {
 public:
  explicit StaticHttpServer(const std::string& directory);
};

class ProxyServer : public LocalServer {
 public:
  // Forwards requests for absolute addresses; user empty: no authentication.  Its log is kept
  // in workDir.
  ProxyServer(const std::string& workDir, const std::string& user, const std::string& password);
  // Whether this system has the proxy.
  static bool Available();
  // The log so far; it names the address of every request it forwarded.
  std::string LogText() const;

 private:
  std::string log_;
};

}  // namespace vantor::testing
