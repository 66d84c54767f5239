// Program start on Windows: CreateProcess with the command line as given (its first token
// names the program), a console of its own, the window mode, and no inherited handles.
#include <windows.h>

#include "platform/process/Process.h"
#include "platform/sys/win32/WinText.h"

namespace vantor::process {

TRunResult Run(const std::string& commandLine, bool wait, int windowMode) {
  TRunResult result;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = windowMode == 0   ? SW_SHOWNORMAL
                        : windowMode == 1 ? SW_SHOWMINIMIZED
                        : windowMode == 2 ? SW_SHOWMAXIMIZED
                                          : SW_HIDE;
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring line = sys::win32::Widen(commandLine);
  line.push_back(L'\0');
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE, nullptr, nullptr, &startup,
                        &info)) {
    result.Error = static_cast<int>(::GetLastError());
    return result;
  }
  result.Started = true;
  if (wait) {
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(info.hProcess, &code)) result.ExitCode = static_cast<int>(code);
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return result;
}

}  // namespace vantor::process
