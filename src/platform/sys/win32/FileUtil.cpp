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

}  // namespace vantor::sys
