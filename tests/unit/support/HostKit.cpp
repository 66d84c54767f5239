/*
 * Test helpers whose code differs between POSIX systems and Windows, chosen by _WIN32: setting and
 * restoring TZ, reading a file's modification time as local clock text, and making symbolic links.
 * Paths arrive as UTF-8; on Windows, Wide turns them into wide strings for the W calls.
 */
#include "support/HostKit.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace vantor::testkit {

namespace {

void SetZone(const std::optional<std::string>& zone) {
#ifdef _WIN32
  // The runtime keeps no empty variable: "" removes it.
  _putenv_s("TZ", zone ? zone->c_str() : "");
  _tzset();
#else
  // No zone means TZ was unset before, so it is removed rather than set to an empty value.
  if (zone)
    setenv("TZ", zone->c_str(), 1);
  else
    unsetenv("TZ");
  // Without tzset, the runtime keeps the zone it read earlier.
  tzset();
#endif
}

std::string Stamp(int year, int month, int day, int hour, int minute, int second) {
  char text[64];
  // Zero-padded fields: 2024, 1, 5, 9, 3, 7 gives "2024-01-05 09:03:07".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}
#endif

}  // namespace

TTimeZone::TTimeZone(const std::string& zone) {
  // An unset TZ leaves saved_ empty, and the destructor then removes TZ.
  if (const char* tz = std::getenv("TZ")) saved_ = tz;
  SetZone(zone);
}

TTimeZone::~TTimeZone() {
  SetZone(saved_);
}

std::string ModifiedLocalTime(const std::string& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  SYSTEMTIME utc{}, local{};
  // Any failed step, a missing file for one, gives ""; the null zone argument stands for the
  // system's current zone.
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
      !::FileTimeToSystemTime(&data.ftLastWriteTime, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return "";
  return Stamp(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
#else
  struct stat st {};
  std::tm tm{};
  if (::stat(path.c_str(), &st) != 0 || !localtime_r(&st.st_mtime, &tm)) return "";
  // tm counts years from 1900 and months from 0, so both are shifted.
  return Stamp(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
#endif
}

std::string MakeSymlink(const std::string& target, const std::string& link) {
#ifdef _WIN32
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const std::wstring wideLink = Wide(link);
  if (!::CreateSymbolicLinkW(wideLink.c_str(), Wide(target).c_str(), kUnprivileged)) {
    const DWORD error = ::GetLastError();
    // These two errors mean the system will not make links for this user; they become a reason to
    // give instead of an exception.
    if (error == ERROR_PRIVILEGE_NOT_HELD || error == ERROR_INVALID_PARAMETER)
      return "this Windows lets this user make no symbolic links (no privilege, no developer "
             "mode)";
    throw std::runtime_error("cannot link " + link + ": error " + std::to_string(error));
  }
  // Wine answers success without making anything.
  const DWORD attributes = ::GetFileAttributesW(wideLink.c_str());
  // A real symbolic link carries the reparse-point attribute; without it, nothing was made.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return "this system reports symbolic links as made but makes none (Wine)";
  return "";
#else
  if (::symlink(target.c_str(), link.c_str()) != 0)
    throw std::runtime_error("cannot link " + link + ": " + std::strerror(errno));
  return "";
#endif
}

}  // namespace vantor::testkit
