// A program run with pipes on its standard streams: poll() feeds the input and drains both
// outputs, so that neither side can block the other however much each writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/Process.h"

extern char** environ;

namespace vantor::process {

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The three pipes of a run; whatever is still open is closed at the end.
struct TPipes {
  int In[2] = {-1, -1};
  int Out[2] = {-1, -1};
  int Err[2] = {-1, -1};
  ~TPipes() {
    for (int* p : {In, Out, Err}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  }
};

}  // namespace

TPipedRun RunPiped(const std::vector<std::string>& argv, const std::string* input) {
  TPipedRun result;
  if (argv.empty() || argv[0].empty()) {
    result.SpawnError = ENOENT;
    return result;
  }
  TPipes pipes;
  if (::pipe2(pipes.In, O_CLOEXEC) != 0 || ::pipe2(pipes.Out, O_CLOEXEC) != 0 ||
      ::pipe2(pipes.Err, O_CLOEXEC) != 0) {
    result.SpawnError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.In[0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipes.Out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.Err[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  CloseFd(pipes.In[0]);
  CloseFd(pipes.Out[1]);
  CloseFd(pipes.Err[1]);
  if (rc != 0) {
    result.SpawnError = rc;
    return result;
  }
  // A program that ends without reading all its input must not kill this process.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);

  int& in = pipes.In[1];
  int& out = pipes.Out[0];
  int& err = pipes.Err[0];
  size_t written = 0;
  if (!input || input->empty()) CloseFd(in);
  // Without this a write larger than the pipe's room would wait for all of it to be taken,
  // while the program waits for us to take its output.
  if (in >= 0) ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
  char buf[4096];
  while (out >= 0 || err >= 0 || in >= 0) {
    pollfd fds[3];
    int n = 0;
    if (in >= 0) fds[n++] = {in, POLLOUT, 0};
    if (out >= 0) fds[n++] = {out, POLLIN, 0};
    if (err >= 0) fds[n++] = {err, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      if (!fds[k].revents) continue;
      if (fds[k].fd == in) {
        const ssize_t w = ::write(in, input->data() + written, input->size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 && errno != EINTR && errno != EAGAIN) CloseFd(in);
        if (written >= input->size()) CloseFd(in);
      } else {
        int& fd = fds[k].fd == out ? out : err;
        std::string& sink = &fd == &out ? result.Out : result.Err;
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r > 0) {
          sink.append(buf, static_cast<size_t>(r));
        } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
          CloseFd(fd);
        }
      }
    }
  }
  CloseFd(in);
  CloseFd(out);
  CloseFd(err);
  ::sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (input && written < input->size()) result.Status = result.Status ? result.Status : 1;
  return result;
}

}  // namespace vantor::process
