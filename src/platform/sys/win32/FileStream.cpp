// Files opened by name on Windows: TFileStream over a file handle.  Names go through the
// wide functions, data is always binary, positions are 64-bit; other programs may read the
// file while it is open.  The handle is kept in the stream's int field (Windows handles fit
// 32 bits, HandleToLong/LongToHandle).
#include "platform/sys/FileStream.h"

#include <windows.h>

#include <algorithm>

#include "platform/sys/win32/WinText.h"

namespace vantor::sys {

namespace {

HANDLE AsHandle(int fd) {
  return LongToHandle(fd);
}

constexpr DWORD kMaxPiece = 1u << 30;  // one ReadFile or WriteFile call moves at most this

}  // namespace

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
  const std::wstring name = win32::Widen(fileName);
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode == Mode::fmOpenReadWrite) access = GENERIC_READ | GENERIC_WRITE;
  if (mode == Mode::fmCreate) {
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = CREATE_ALWAYS;
  }
  const HANDLE h = ::CreateFileW(name.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const std::string text = win32::ErrorText(::GetLastError());
    if (mode == Mode::fmCreate)
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + text);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + text);
  }
  fd_ = HandleToLong(h);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::CloseHandle(AsHandle(fd_));
}

void TFileStream::Close() {
  if (fd_ < 0) return;
  const HANDLE h = AsHandle(fd_);
  fd_ = -1;
  if (!::CloseHandle(h)) {
    const DWORD err = ::GetLastError();
    throw EInOutError(win32::ErrorText(err), static_cast<int>(err));
  }
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count, kMaxPiece));
    if (!::ReadFile(AsHandle(fd_), p, want, &got, nullptr)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_HANDLE_EOF) break;
      throw EInOutError(win32::ErrorText(err), static_cast<int>(err));
    }
    if (got == 0) break;
    p += got;
    count -= got;
    total += got;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  while (count > 0) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count, kMaxPiece));
    // A failed write ends here; the caller's WriteBuffer turns the short count into
    // "Stream write error".
    if (!::WriteFile(AsHandle(fd_), p, want, &put, nullptr) || put == 0) break;
    p += put;
    count -= put;
    total += put;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                          : FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(AsHandle(fd_), distance, &position, method)) {
    const DWORD err = ::GetLastError();
    throw EInOutError(win32::ErrorText(err), static_cast<int>(err));
  }
  return position.QuadPart;
}

int64_t TFileStream::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(AsHandle(fd_), &size)) {
    const DWORD err = ::GetLastError();
    throw EInOutError(win32::ErrorText(err), static_cast<int>(err));
  }
  return size.QuadPart;
}

}  // namespace vantor::sys
