/*
 * Each server is a child process spawned with posix_spawnp on a port chosen beforehand, and counts
 * as started once a loopback connection to that port succeeds. The pid in Runner is the only state
 * it keeps; destruction sends SIGTERM and reaps the child. ProxyServer first writes a tinyproxy
 * configuration into the work directory.
 */
#include "support/LocalServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vantor::testing {

// The server is a child process.
struct LocalServer::Runner {
  pid_t Pid = -1;
};

namespace {

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A successful connect is the readiness test; the connection is closed again at once.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A free TCP port on 127.0.0.1 (free when asked).
int FreePort() {
  // Binding to port 0 makes the kernel choose a port, which getsockname reads back; the socket is
  // closed before the server binds the port, so another process could take it in between.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Starts argv and waits until port accepts connections; -1 when it does not.
pid_t Start(const std::vector<std::string>& argv, int port) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  // Polls up to 200 times at 50 ms, about ten seconds, before killing and reaping a child that
  // never listened.
  for (int i = 0; i < 200; ++i) {
    if (Accepts(port)) return pid;
    int status = 0;
    // WNOHANG returns pid only when the child has already exited, which means it failed to start.
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;  // it gave up (bad configuration)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace

LocalServer::LocalServer() : runner_(std::make_unique<Runner>()) {}

LocalServer::~LocalServer() {
  // Pid stays -1 when Start failed, so no signal is sent.
  if (runner_->Pid > 0) {
    ::kill(runner_->Pid, SIGTERM);
    int status = 0;
    ::waitpid(runner_->Pid, &status, 0);
  }
}

bool LocalServer::Running() const {
  // True when startup succeeded; whether the child is still alive afterwards is not checked.
  return runner_->Pid > 0;
}

StaticHttpServer::StaticHttpServer(const std::string& directory) {
  port_ = FreePort();
  runner_->Pid = Start({"python3", "-m", "http.server", std::to_string(port_), "--bind",
                        "127.0.0.1", "--directory", directory},
                       port_);
}

bool ProxyServer::Available() {
  // Only this fixed path is checked, while Start is given the same absolute path.
  return ::access("/usr/bin/tinyproxy", X_OK) == 0;
}

ProxyServer::ProxyServer(const std::string& workDir, const std::string& user,
                         const std::string& password) {
  port_ = FreePort();
  log_ = workDir + "/tinyproxy.log";
  const std::string conf = workDir + "/tinyproxy.conf";
  std::ofstream out(conf);
  out << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" << log_
      << "\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\nDisableViaHeader Yes\n";
  // The proxy's configuration takes user and password as single words.
  if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
  out.close();
  // -d keeps tinyproxy in the foreground, so the spawned pid is the server itself and SIGTERM
  // stops it.
  runner_->Pid = Start({"/usr/bin/tinyproxy", "-d", "-c", conf}, port_);
}

std::string ProxyServer::LogText() const {
  // A log that does not exist yet gives an empty string.
  std::ifstream in(log_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vantor::testing
