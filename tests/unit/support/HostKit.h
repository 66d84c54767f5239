// What the engine's tests ask of the system where POSIX systems and Windows differ: the C
// runtime's time zone, a file's time as the local clock shows it, and symbolic links.
#pragma once

#include <optional>
#include <string>

namespace vantor::testkit {

// Sets the C runtime's time zone (TZ, e.g. "UTC0") for the object's life and restores the
// earlier setting after.  On Windows only the runtime's own calls (localtime, mktime) follow
// it; the system's calls keep the system's zone.
class TTimeZone {
 public:
  explicit TTimeZone(const std::string& zone);
  ~TTimeZone();
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The time the file at path (UTF-8) last changed, as the local clock shows it:
// "YYYY-MM-DD hh:mm:ss" ("" when the file has none).  POSIX systems read the local clock
// through TZ; Windows through the system's zone, the one its files' times are kept in.
std::string ModifiedLocalTime(const std::string& path);

// Makes link a symbolic link to the file target.  Returns "", or why this system makes none
// (Windows without the privilege or the developer mode; Wine, which makes none yet); any other
// failure throws.
std::string MakeSymlink(const std::string& target, const std::string& link);

}  // namespace vantor::testkit
