/*
 * Reads, appends to and inspects files on Windows, opening each one by its UTF-8 name widened to
 * UTF-16, with read, write and delete sharing. Handles are held by THandle, which closes them at
 * scope end but restores the last error. This lets Fail still report why a call failed after the
 * handle is gone.
 */
#include "platform/sys/Files.h"

#include <windows.h>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

namespace {

// Closes a handle when it goes, keeping the last error.
class THandle {
 public:
  explicit THandle(HANDLE h) : h_(h) {}
  ~THandle() {
    // An invalid handle is skipped; CloseHandle could change the last error, so the error is saved
    // and put back.
    if (h_ == INVALID_HANDLE_VALUE) return;
    const DWORD err = ::GetLastError();
    ::CloseHandle(h_);
    ::SetLastError(err);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Always returns false, so callers can return Fail(error) in one step; a null error gets no text.
bool Fail(std::string* error) {
  if (error) *error = win32::ErrorText(::GetLastError());
  return false;
}

}  // namespace

bool ReadFile(const std::string& path, std::string& contents, std::string* error) {
  // Cleared first, so after a failed read contents holds only what was read before the error.
  contents.clear();
  const THandle file(::CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return Fail(error);
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return Fail(error);
    // A successful read of zero bytes is the end of the file.
    if (got == 0) return true;
    contents.append(buffer, got);
  }
}

bool AppendToFile(const std::string& path, std::string_view text) {
  // Only FILE_APPEND_DATA: the system places every write at the end of the file as one piece.
  const THandle file(::CreateFileW(win32::Widen(path).c_str(), FILE_APPEND_DATA, kShareAll, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return false;
  while (!text.empty()) {
    // Writes go in pieces of at most 1 GiB; a failed or empty write returns false, possibly after
    // part of text was appended.
    const DWORD want = static_cast<DWORD>(text.size() > (1u << 30) ? (1u << 30) : text.size());
    DWORD put = 0;
    if (!::WriteFile(file.Get(), text.data(), want, &put, nullptr) || put == 0) return false;
    text.remove_prefix(put);
  }
  return true;
}

std::optional<int64_t> RegularFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Directories and devices give no value; the size joins the two 32-bit halves, so high 1 and low
  // 16 give 4294967312.
  if (!::GetFileAttributesExW(win32::Widen(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return std::nullopt;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                              data.nFileSizeLow);
}

std::optional<TLocalTime> FileModifiedTime(const std::string& path) {
  // Through an opened file, as the program would read it: a file it may not read has no day.
  const THandle file(::CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  SYSTEMTIME utc{}, local{};
  if (!::FileTimeToSystemTime(&info.ftLastWriteTime, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return std::nullopt;
  TLocalTime t;
  t.Year = local.wYear;
  t.Month = local.wMonth;
  t.Day = local.wDay;
  t.Hour = local.wHour;
  t.Minute = local.wMinute;
  t.Second = local.wSecond;
  return t;
}

}  // namespace vantor::sys
