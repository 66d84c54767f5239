// The Windows Task Scheduler as the scheduler service: on Windows 95/98/Me the scheduler
// program (running while its window exists), on the NT family the service "Schedule" (its
// state and its start through the Service Control Manager).
#include "platform/scheduler/SchedulerService.h"

#include <windows.h>

#include <string>

#include "platform/sys/win32/WinText.h"

namespace vantor::scheduler {

namespace {

constexpr wchar_t kServiceName[] = L"Schedule";
constexpr char kProgramName[] = "mstask.exe";

bool Windows9x() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
  return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool SchedulerWindowExists() {
  return ::FindWindowW(L"SAGEWINDOWCLASS", L"SYSTEM AGENT COM WINDOW") != nullptr;
}

// A service opened for its state and its start; closed when it goes.  Error() holds the code
// of the step that failed to open it.
class TService {
 public:
  explicit TService(const std::wstring& name) {
    const SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
      error_ = ::GetLastError();
      return;
    }
    service_ = ::OpenServiceW(manager, name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS);
    if (!service_) error_ = ::GetLastError();
    ::CloseServiceHandle(manager);
  }
  ~TService() {
    if (service_) ::CloseServiceHandle(service_);
  }
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  DWORD Error() const { return error_; }
  SC_HANDLE Get() const { return service_; }

  // The service's state (SERVICE_RUNNING...), or 0 with the error code in error.
  DWORD State(DWORD& error) const {
    SERVICE_STATUS status{};
    if (!::QueryServiceStatus(service_, &status)) {
      error = ::GetLastError();
      return 0;
    }
    return status.dwCurrentState;
  }

 private:
  SC_HANDLE service_ = nullptr;
  DWORD error_ = 0;
};

uint32_t StartSchedulerProgram(const std::string& name) {
  if (SchedulerWindowExists()) return 0;
  wchar_t path[256];
  if (!::SearchPathW(nullptr, sys::win32::Widen(name).c_str(), nullptr, 256, path, nullptr))
    return ::GetLastError();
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

}  // namespace

bool SchedulerServiceRunning() {
  if (Windows9x()) return SchedulerWindowExists();
  const TService service(kServiceName);
  DWORD error = 0;
  return service.Get() && service.State(error) == SERVICE_RUNNING;
}

std::string InstalledSchedulerService() {
  // The program is looked for when it is started, which reports a missing one.
  if (Windows9x()) return kProgramName;
  const TService service(kServiceName);
  return service.Error() == ERROR_SERVICE_DOES_NOT_EXIST ? std::string()
                                                         : sys::win32::Narrow(kServiceName);
}

uint32_t StartSchedulerService(const std::string& name) {
  if (Windows9x()) return StartSchedulerProgram(name);
  const TService service(sys::win32::Widen(name));
  if (!service.Get()) return service.Error();
  DWORD error = 0;
  const DWORD state = service.State(error);
  if (state == 0) return error;
  if (state == SERVICE_RUNNING) return 0;
  return ::StartServiceW(service.Get(), 0, nullptr) ? 0 : ::GetLastError();
}

}  // namespace vantor::scheduler
