// Real servers on 127.0.0.1 for tests: a static HTTP server (python3 -m http.server) and a
// forward proxy with basic authentication (tinyproxy).  Each is stopped when destroyed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vantor::testing {

// A free TCP port on 127.0.0.1 (free when asked).
int FreePort();

class ChildServer {
 public:
  ChildServer() = default;
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;
  int Port() const { return port_; }
  bool Running() const { return pid_ > 0; }

 protected:
  // Starts argv and waits until port accepts connections.
  bool Start(const std::vector<std::string>& argv, int port);
  pid_t pid_ = -1;
  int port_ = 0;
};

class StaticHttpServer : public ChildServer {
 public:
  explicit StaticHttpServer(const std::string& directory);
};

class TinyProxyServer : public ChildServer {
 public:
  // user empty: no authentication.
  TinyProxyServer(const std::string& workDir, const std::string& user, const std::string& password);
  static bool Available();
  std::string LogText() const;

 private:
  std::string log_;
};

}  // namespace vantor::testing
