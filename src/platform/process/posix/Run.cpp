// Program start on POSIX systems: posix_spawn in a session of its own.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/process/Process.h"

extern char** environ;

namespace vantor::process {

namespace {

// Owns the spawn attributes and file actions for the duration of one start.
struct TSpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  TSpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

}  // namespace

TRunResult Run(const std::string& commandLine, bool wait, int windowMode) {
  TRunResult result;
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (args.empty() || args[0].empty()) {
    result.Error = ENOENT;
    return result;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  TSpawnSetup setup;
  // A session of its own: the started program outlives this one and is not hit by signals
  // sent to this program's terminal or process group.
  short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&setup.attr, flags);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  // Like a process start without inherited handles: nothing of this program passes to the
  // started one.  Its standard streams are /dev/null, so a caller that reads this program's
  // output through a pipe is never held until the started program ends; open sockets, the
  // display connection and log files stay here.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  (void)windowMode;  // no console windows to shape on this platform

  pid_t pid = 0;
  const bool searchPath = args[0].find('/') == std::string::npos;
  const int rc =
      searchPath ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ)
                 : posix_spawn(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) {
    result.Error = rc;
    return result;
  }
  result.Started = true;
  if (wait) {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == pid) {
      if (WIFEXITED(status))
        result.ExitCode = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        result.ExitCode = 128 + WTERMSIG(status);
    }
  }
  return result;
}

}  // namespace vantor::process
