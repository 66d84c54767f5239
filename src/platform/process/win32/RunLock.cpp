// One run at a time on Windows: a named mutex per directory (the directory's full path,
// upper-cased, gives the name), held while the object lives and released by the system when
// the process ends, however it ends.
#include "platform/process/RunLock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/sys/win32/WinText.h"

namespace vantor::process {

namespace {

std::wstring LockName(const std::string& directory, const wchar_t* space) {
  const std::wstring given = sys::win32::Widen(directory.empty() ? std::string(".") : directory);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n =
      ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  full.resize(n > 0 && n < full.size() ? n : 0);
  if (full.empty()) full = given;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  uint64_t hash = 1469598103934665603ull;  // FNV-1a over the UTF-16 units
  for (wchar_t c : full) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"%ls\\vantor-run-%016llx", space, static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

TRunLock::TRunLock(const std::string& directory) : TRunLock(directory, false) {}

TRunLock::TRunLock(const std::string& directory, bool wait) {
  // Runs of other sessions (a scheduled run) count too, so the global name space comes first.
  for (const wchar_t* space : {L"Global", L"Local"}) {
    const HANDLE mutex =
        ::CreateMutexW(nullptr, wait ? FALSE : TRUE, LockName(directory, space).c_str());
    if (!mutex) continue;
    if (wait) {
      // An abandoned mutex (its holder ended without letting go) is owned now as well.
      const DWORD got = ::WaitForSingleObject(mutex, INFINITE);
      if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
        fd_ = HandleToLong(mutex);
      } else {
        ::CloseHandle(mutex);
      }
      return;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
      busy_ = true;
      ::CloseHandle(mutex);
      return;
    }
    fd_ = HandleToLong(mutex);
    return;
  }
}

TRunLock::~TRunLock() {
  if (fd_ >= 0) {
    ::ReleaseMutex(LongToHandle(fd_));
    ::CloseHandle(LongToHandle(fd_));
  }
}

}  // namespace vantor::process
