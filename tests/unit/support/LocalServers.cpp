/*
 * Runs local servers as child processes for tests on POSIX systems. FreePort picks a loopback
 * port, ChildServer::Start spawns a program and waits until that port accepts connections, and the
 * destructor terminates and reaps the child. StaticHttpServer and TinyProxyServer only build a
 * command line, and for the proxy a configuration file, for Start.
 */
#include "support/LocalServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantor::testing {

namespace {

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // True once something listens on the loopback port.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int FreePort() {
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

ChildServer::~ChildServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildServer::Start(const std::vector<std::string>& argv, int port) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawnp looks the program up in PATH and passes on this process's environment.
  if (::posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    pid_ = -1;
    return false;
  }
  port_ = port;
  // Polls up to 200 times at 50 ms, about 10 seconds in all.
  for (int i = 0; i < 200; ++i) {
    if (Accepts(port)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // it gave up (bad configuration)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A child still running after the wait is terminated and reaped; pid_ -1 then keeps the
  // destructor from signalling it again.
  if (::waitpid(pid_, nullptr, WNOHANG) == 0) ::kill(pid_, SIGTERM), ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

StaticHttpServer::StaticHttpServer(const std::string& directory) {
  const int port = FreePort();
  Start({"python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
         directory},
        port);
}

bool TinyProxyServer::Available() {
  return ::access("/usr/bin/tinyproxy", X_OK) == 0;
}

TinyProxyServer::TinyProxyServer(const std::string& workDir, const std::string& user,
                                 const std::string& password) {
  const int port = FreePort();
  log_ = workDir + "/tinyproxy.log";
  const std::string conf = workDir + "/tinyproxy.conf";
  std::ofstream out(conf);
  out << "Port " << port << "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" << log_
      << "\"\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\nDisableViaHeader Yes\n";
  // The proxy's configuration takes user and password as single words.
  if (!user.empty()) out << "BasicAuth " << user << " " << password << "\n";
  out.close();
  // -d keeps tinyproxy in the foreground, so pid_ is the proxy process itself.
  Start({"/usr/bin/tinyproxy", "-d", "-c", conf}, port);
}

std::string TinyProxyServer::LogText() const {
  // A log not yet written gives "".
  std::ifstream in(log_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vantor::testing
