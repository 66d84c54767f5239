#include "platform/sys/FileUtil.h"

#include <windows.h>

#include "platform/sys/win32/WinText.h"
#include "unzip/VzStream.h"
#include "unzip/VzUtils.h"

namespace vantor::sys {

namespace {

DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(win32::Widen(path).c_str());
}

}  // namespace

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& data) {
  // The same commit-or-discard file that extracted members go through; the data is also
  // written through to the disk before the rename, since it is the whole result of a transfer.
  TVzOutputFile out(path);
  out.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  out.Flush();
  if (!::FlushFileBuffers(LongToHandle(out.Handle())))
    throw EWriteError("Stream write error: " + win32::ErrorText(::GetLastError()));
  out.Commit();
}

std::string TempDirectory() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  std::string dir = n > 0 && n <= MAX_PATH ? win32::Narrow(std::wstring_view(buffer, n)) : "C:\\";
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RemoveFile(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  return ::DeleteFileW(win32::Widen(path).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND;
}

TReplacingFile::TReplacingFile(const std::string& path)
    : out_(std::make_unique<TVzOutputFile>(path)) {}

TReplacingFile::~TReplacingFile() = default;

void TReplacingFile::WriteOut(const char* data, size_t size) {
  const HANDLE h = LongToHandle(out_->Handle());
  while (size > 0) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    if (!::WriteFile(h, data, want, &put, nullptr) || put == 0)
      throw EWriteError("Stream write error: " + win32::ErrorText(::GetLastError()));
    data += put;
    size -= put;
  }
}

void TReplacingFile::Write(const void* data, size_t size) {
  // Pieces are gathered into writes of a quarter megabyte; the file never holds more.
  constexpr size_t kChunk = 256 * 1024;
  const char* p = static_cast<const char*>(data);
  if (buffer_.size() + size > kChunk) {
    WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  if (size >= kChunk) {
    WriteOut(p, size);
    return;
  }
  if (buffer_.capacity() < kChunk) buffer_.reserve(kChunk);
  buffer_.append(p, size);
}

void TReplacingFile::Commit() {
  WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  out_->Flush();
  if (!::FlushFileBuffers(LongToHandle(out_->Handle())))
    throw EWriteError("Stream write error: " + win32::ErrorText(::GetLastError()));
  out_->Commit();
}

}  // namespace vantor::sys
