// Files of the extraction engine on Windows: the commit-or-discard output file, file times
// and attributes, the removable media test and directory creation.  Names go through the
// wide functions, so every decoded member name is created as decoded.
#include <windows.h>

#include <atomic>

#include "platform/sys/Paths.h"
#include "platform/sys/win32/WinText.h"
#include "unzip/VzUtils.h"

namespace vantor {

namespace {

using sys::win32::ErrorText;
using sys::win32::Widen;

HANDLE AsHandle(int fd) {
  return LongToHandle(fd);
}

[[noreturn]] void CreateFailed(const std::string& target, DWORD err) {
  throw EFCreateError("Cannot create file \"" + target + "\". " + ErrorText(err));
}

[[noreturn]] void InOutFailed(DWORD err) {
  throw EInOutError(ErrorText(err), static_cast<int>(err));
}

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool VzSetFileTime(int fd, const TVzLocalTime& when) {
  if (when.Month < 1 || when.Month > 12 || when.Day < 1 || when.Day > 31 || when.Hour > 23 ||
      when.Minute > 59 || when.Second > 59 || when.Year < 1900)
    return false;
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
  return ::SetFileTime(AsHandle(fd), nullptr, &stamp, &stamp) != 0;
}

bool VzSetReadOnly(int fd, bool readOnly) {
  FILE_BASIC_INFO info{};
  if (!::GetFileInformationByHandleEx(AsHandle(fd), FileBasicInfo, &info, sizeof info))
    return false;
  DWORD attributes = info.FileAttributes;
  if (readOnly)
    attributes |= FILE_ATTRIBUTE_READONLY;
  else
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  FILE_BASIC_INFO change{};  // zero times: left as they are
  change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(AsHandle(fd), FileBasicInfo, &change, sizeof change) != 0;
}

bool VzIsRemovablePath(const std::string& path) {
  const std::wstring wide = Widen(path.empty() ? std::string(".") : path);
  wchar_t volume[MAX_PATH + 1];
  if (!::GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) return false;
  return ::GetDriveTypeW(volume) == DRIVE_REMOVABLE;
}

bool VzForceDirectories(const std::string& path) {
  if (path.empty() || VzDirectoryExists(path)) return true;
  const std::wstring wide = Widen(path);
  // The levels start after the root: "C:\", "\\server\share\" or a leading separator.
  size_t pos = 0;
  if (wide.size() >= 2 && wide[1] == L':') pos = 2;
  if (wide.size() >= 2 && IsSeparator(wide[0]) && IsSeparator(wide[1])) {
    pos = 2;
    for (int part = 0; part < 2 && pos < wide.size(); ++part) {
      while (pos < wide.size() && !IsSeparator(wide[pos])) ++pos;
      if (part == 0 && pos < wide.size()) ++pos;
    }
  }
  while (pos < wide.size() && IsSeparator(wide[pos])) ++pos;
  while (pos <= wide.size()) {
    while (pos < wide.size() && !IsSeparator(wide[pos])) ++pos;
    const std::wstring level = wide.substr(0, pos);
    if (!IsDirectory(level) && !::CreateDirectoryW(level.c_str(), nullptr) &&
        !(::GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(level)))
      return false;
    if (pos == wide.size()) break;
    while (pos < wide.size() && IsSeparator(wide[pos])) ++pos;
  }
  return VzDirectoryExists(path);
}

// ---- output file ----

TVzOutputFile::TVzOutputFile(const std::string& target) : target_(target) {
  const std::wstring wideTarget = Widen(target);
  const DWORD attributes = ::GetFileAttributesW(wideTarget.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) CreateFailed(target, ERROR_ACCESS_DENIED);
    // A read-only file cannot be replaced.
    if (attributes & FILE_ATTRIBUTE_READONLY) CreateFailed(target, ERROR_ACCESS_DENIED);
  }
  static std::atomic<unsigned> counter{0};
  static const std::string pid = std::to_string(::GetCurrentProcessId());
  const std::string parent = sys::DirectoryOf(target);
  std::string dir = parent.empty() ? std::string(".\\") : parent;
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = dir + ".vz" + pid + "-" + std::to_string(counter++) + ".part";
    const HANDLE h =
        ::CreateFileW(Widen(temp_).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = HandleToLong(h);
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

TVzOutputFile::~TVzOutputFile() {
  Discard();
}

void TVzOutputFile::Discard() noexcept {
  if (fd_ >= 0) {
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

int64_t TVzOutputFile::Read(void*, int64_t) {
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

void TVzOutputFile::Flush() {
  if (buffer_.empty()) return;
  if (!WriteAll(AsHandle(fd_), buffer_.data(), buffer_.size()))
    throw EWriteError("Stream write error");
  written_ += static_cast<int64_t>(buffer_.size());
  buffer_.clear();
}

int64_t TVzOutputFile::Write(const void* buffer, int64_t count) {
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

int64_t TVzOutputFile::Seek(int64_t offset, TSeekOrigin origin) {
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

int64_t TVzOutputFile::Size() {
  Flush();
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(AsHandle(fd_), &size)) InOutFailed(::GetLastError());
  return size.QuadPart;
}

void TVzOutputFile::Commit() {
  Flush();
  const HANDLE h = AsHandle(fd_);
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

}  // namespace vantor
