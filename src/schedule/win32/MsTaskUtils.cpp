// Makes sure that the Windows Task Scheduler runs: on Windows 95/98/Me the scheduler program
// (started when its window is missing), on the NT family the service "Schedule" (started
// through the Service Control Manager when it is not running).  Nothing waits until a freshly
// started scheduler is ready.
// The program's declarations come first: the Windows headers define ERROR_* as macros.
// The order of these includes matters.
// clang-format off
#include "schedule/MsTaskUtils.h"

#include <windows.h>
// clang-format on

namespace vantor {

namespace {

std::shared_ptr<ISchedulerServiceHost>& Host() {
  static std::shared_ptr<ISchedulerServiceHost> host;
  return host;
}

bool Windows9x() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

uint32_t StartSchedulerProgram() {
  if (::FindWindowW(L"SAGEWINDOWCLASS", L"SYSTEM AGENT COM WINDOW")) return 0;
  wchar_t path[256];
  if (!::SearchPathW(nullptr, L"mstask.exe", nullptr, 256, path, nullptr)) return ::GetLastError();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(path, nullptr, nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                        &info))
    return ::GetLastError();
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return 0;
}

uint32_t StartSchedulerService() {
  const SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return ::GetLastError();
  const SC_HANDLE service =
      ::OpenServiceW(manager, L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS);
  const DWORD openError = service ? 0 : ::GetLastError();
  ::CloseServiceHandle(manager);
  if (!service) return openError;
  SERVICE_STATUS status{};
  if (!::QueryServiceStatus(service, &status)) {
    const DWORD err = ::GetLastError();
    ::CloseServiceHandle(service);
    return err;
  }
  if (status.dwCurrentState == SERVICE_RUNNING) {
    ::CloseServiceHandle(service);
    return 0;
  }
  const bool accepted = ::StartServiceW(service, 0, nullptr) != FALSE;
  const DWORD err = accepted ? 0 : ::GetLastError();
  ::CloseServiceHandle(service);
  return err;
}

}  // namespace

void SetSchedulerServiceHost(std::shared_ptr<ISchedulerServiceHost> host) {
  Host() = std::move(host);
}

uint32_t StartScheduler() {
  if (Host()) {
    // A host installed by a test stands for the system.
    ISchedulerServiceHost& host = *Host();
    if (host.DaemonRunning()) return 0;
    const std::string daemon = host.InstalledDaemon();
    if (daemon.empty()) return ERROR_SERVICE_DOES_NOT_EXIST;
    return host.StartDaemon(daemon);
  }
  return Windows9x() ? StartSchedulerProgram() : StartSchedulerService();
}

}  // namespace vantor
