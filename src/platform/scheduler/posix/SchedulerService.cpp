/*
 * Detects, finds and starts the cron daemon. CronDaemonRunning scans a proc-style directory for
 * numeric process entries whose comm names cron or crond. InstalledSchedulerService and
 * StartSchedulerService share FindProgram, which searches PATH and then fixed system directories.
 * StartSchedulerService returns 0 on success, else an error number, an exit status or
 * kFileNotFound.
 */
#include "platform/scheduler/posix/SchedulerService.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/process/Process.h"
#include "platform/scheduler/SchedulerService.h"

namespace vantor::scheduler {

namespace {

// The code of a service command that cannot be found, as Windows reports a missing file.
constexpr uint32_t kFileNotFound = 2;

// The directories searched for the daemon and the service commands: the PATH, then the
// system directories that an ordinary user's PATH often leaves out.
std::string FindProgram(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t start = 0;
    // Looping while start <= size keeps the last segment; empty segments such as "a::b" or a
    // trailing colon are skipped.
    while (start <= p.size()) {
      const size_t colon = p.find(':', start);
      const std::string dir =
          p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      if (!dir.empty()) dirs.push_back(dir);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  // Appended after PATH, so a PATH entry wins; a repeated directory is only checked twice.
  for (const char* d : {"/usr/sbin", "/sbin", "/usr/local/sbin", "/usr/bin", "/bin"})
    dirs.push_back(d);
  for (const auto& dir : dirs) {
    const std::string candidate = dir + "/" + name;
    // The first executable candidate is returned; empty means none was found.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

bool CronDaemonRunning(const std::string& procRoot) {
  DIR* dir = ::opendir(procRoot.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string pid = entry->d_name;
    // Only all-digit names are processes; entries such as "self" are skipped.
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(procRoot + "/" + pid + "/comm");
    std::string name;
    // A process that ended before its comm was read is skipped.
    if (!std::getline(comm, name)) continue;
    if (name == "cron" || name == "crond") {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool SchedulerServiceRunning() {
  return CronDaemonRunning();
}

std::string InstalledSchedulerService() {
  for (const char* name : {"cron", "crond"})
    if (!FindProgram(name).empty()) return name;
  return {};
}

uint32_t StartSchedulerService(const std::string& name) {
  std::string commandLine;
  // "service" is preferred; systemctl takes the name after "start", service before it.
  if (const std::string service = FindProgram("service"); !service.empty()) {
    commandLine = process::QuoteArgument(service) + " " + process::QuoteArgument(name) + " start";
  } else if (const std::string systemctl = FindProgram("systemctl"); !systemctl.empty()) {
    commandLine = process::QuoteArgument(systemctl) + " start " + process::QuoteArgument(name);
  } else {
    return kFileNotFound;
  }
  const process::TRunResult r = process::Run(commandLine, true, 3);
  // A run that never started gives its error number, or kFileNotFound when that is zero.
  if (!r.Started) return r.Error ? static_cast<uint32_t>(r.Error) : kFileNotFound;
  return r.ExitCode == 0 ? 0 : static_cast<uint32_t>(r.ExitCode);
}

}  // namespace vantor::scheduler
