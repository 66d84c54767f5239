// The commit-or-discard output file on Windows.  Names go through the wide functions, so
// every decoded member name is created as decoded.
#include "platform/sys/OutputFile.h"

#include <windows.h>

#include <atomic>

#include "platform/sys/Paths.h"
#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

namespace {

using win32::ErrorText;
using win32::Widen;

HANDLE AsHandle(int fd) {
  return LongToHandle(fd);
}

[[noreturn]] void CreateFailed(const std::string& target, DWORD err) {
  throw EFCreateError("Cannot create file \"" + target + "\". " + ErrorText(err));
}

[[noreturn]] void InOutFailed(DWORD err) {
  throw EInOutError(ErrorText(err), static_cast<int>(err));
}

bool SetDeleteOnClose(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
         0;
}

}  // namespace

TOutputFile::TOutputFile(const std::string& target, bool targetMissing) : target_(target) {
  const std::wstring wideTarget = Widen(target);
  const DWORD attributes =
      targetMissing ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) CreateFailed(target, ERROR_ACCESS_DENIED);
    // A read-only file cannot be replaced.
    if (attributes & FILE_ATTRIBUTE_READONLY) CreateFailed(target, ERROR_ACCESS_DENIED);
  }
  static std::atomic<unsigned> counter{0};
  static const std::string pid = std::to_string(::GetCurrentProcessId());
  const std::string parent = DirectoryOf(target);
  std::string dir = parent.empty() ? std::string(".\\") : parent;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = dir + ".vz" + pid + "-" + std::to_string(counter++) + ".part";
    const HANDLE h =
        ::CreateFileW(Widen(temp_).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = HandleToLong(h);
      // Marked for deletion while it is written: the system removes it when its handle
      // closes, also when the process is killed, so no partial file is ever left behind.
      // Commit takes the mark away just before the file replaces the target.
      SetDeleteOnClose(h, true);
      break;
    }
    const DWORD err = ::GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      temp_.clear();
      CreateFailed(target, err);
    }
  }
  if (fd_ < 0) {
    temp_.clear();
    CreateFailed(target, ERROR_FILE_EXISTS);
  }
}

TOutputFile::~TOutputFile() {
  Discard();
}

void TOutputFile::Discard() noexcept {
  if (fd_ >= 0) {
    // Closing removes the file (it is marked for deletion); the name is removed below as
    // well, should the mark have been taken away already.
    ::CloseHandle(AsHandle(fd_));
    fd_ = -1;
  }
  if (!temp_.empty()) {
    const std::wstring wide = Widen(temp_);
    // The member may already carry its read-only attribute.
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(wide.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

int64_t TOutputFile::Read(void*, int64_t) {
  return 0;
}

namespace {

// Writes all of data; false when the disk refuses some of it.
bool WriteAll(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    if (!::WriteFile(h, data, want, &put, nullptr) || put == 0) return false;
    data += put;
    size -= put;
  }
  return true;
}

}  // namespace

void TOutputFile::Flush() {
  if (buffer_.empty()) return;
  if (!WriteAll(AsHandle(fd_), buffer_.data(), buffer_.size()))
    throw EWriteError("Stream write error");
  written_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
}

int64_t TOutputFile::Write(const void* buffer, int64_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  const auto* p = static_cast<const char*>(buffer);
  if (buffer_.capacity() < kBufferSize) buffer_.reserve(kBufferSize);
  if (buffer_.size() + static_cast<size_t>(count) > kBufferSize) Flush();
  if (static_cast<size_t>(count) >= kBufferSize) {
    // Large pieces go straight to the file.
    if (!WriteAll(AsHandle(fd_), p, static_cast<size_t>(count))) return 0;
    written_ += count;
    return count;
  }
  buffer_.append(p, static_cast<size_t>(count));
  return count;
}

int64_t TOutputFile::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t here = written_ + static_cast<int64_t>(buffer_.size());
  if (offset == 0 && origin != TSeekOrigin::soBeginning) return here;
  Flush();
  const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                          : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(AsHandle(fd_), distance, &position, method))
    InOutFailed(::GetLastError());
  written_ = position.QuadPart;
  return written_;
}

int64_t TOutputFile::Size() {
  Flush();
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(AsHandle(fd_), &size)) InOutFailed(::GetLastError());
  return size.QuadPart;
}

void TOutputFile::WriteThrough(const void* data, size_t size) {
  Flush();
  if (!WriteAll(AsHandle(fd_), static_cast<const char*>(data), size))
    throw EWriteError("Stream write error: " + ErrorText(::GetLastError()));
  written_ += static_cast<int64_t>(size);
}

void TOutputFile::Sync() {
  Flush();
  if (!::FlushFileBuffers(AsHandle(fd_)))
    throw EWriteError("Stream write error: " + ErrorText(::GetLastError()));
}

bool TOutputFile::SetTime(const TLocalTime& when) {
  if (when.Month < 1 || when.Month > 12 || when.Day < 1 || when.Day > 31 || when.Hour > 23 ||
      when.Minute > 59 || when.Second > 59 || when.Year < 1900)
    return false;
  Flush();
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(when.Year);
  local.wMonth = static_cast<WORD>(when.Month);
  local.wDay = static_cast<WORD>(when.Day);
  local.wHour = static_cast<WORD>(when.Hour);
  local.wMinute = static_cast<WORD>(when.Minute);
  local.wSecond = static_cast<WORD>(when.Second);
  // The stored time is the local time of that day (with the daylight saving of that day).
  SYSTEMTIME utc{};
  FILETIME stamp{};
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &stamp))
    return false;
  return ::SetFileTime(AsHandle(fd_), nullptr, &stamp, &stamp) != 0;
}

bool TOutputFile::SetReadOnly(bool readOnly) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(AsHandle(fd_), FileBasicInfo, &info, sizeof info))
    return false;
  DWORD attributes = info.FileAttributes;
  if (readOnly)
    attributes |= FILE_ATTRIBUTE_READONLY;
  else
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  FILE_BASIC_INFO change{};  // zero times: left as they are
  change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(AsHandle(fd_), FileBasicInfo, &change, sizeof change) != 0;
}

void TOutputFile::Commit() {
  Flush();
  const HANDLE h = AsHandle(fd_);
  if (!SetDeleteOnClose(h, false)) {
    const DWORD err = ::GetLastError();
    Discard();
    InOutFailed(err);
  }
  fd_ = -1;
  if (!::CloseHandle(h)) {
    const DWORD err = ::GetLastError();
    Discard();
    InOutFailed(err);
  }
  if (!::MoveFileExW(Widen(temp_).c_str(), Widen(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD err = ::GetLastError();
    Discard();
    InOutFailed(err);
  }
  temp_.clear();
}

}  // namespace vantor::sys
