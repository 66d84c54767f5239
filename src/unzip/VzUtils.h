// Shared routines of the archive readers: a bounded little-endian record cursor, name
// conversion, member-name splitting, local dates, file times and attributes, the removable
// media test, the OK/Cancel request box and the output file that is committed only when
// complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "unzip/VzStream.h"

namespace vantor {

// Reads fixed-size little-endian fields from a byte span.  A read past the end sets a sticky
// failure flag and yields zeros; the caller checks Ok() once per record.
class TVzLeCursor {
 public:
  TVzLeCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  // Copies count bytes into a string (empty and failed when fewer remain).
  std::string Bytes(size_t count);
  void Skip(size_t count);
  bool Ok() const { return ok_; }
  size_t Offset() const { return pos_; }
  size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }

 private:
  uint64_t Take(size_t width);
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Member names stored without the UTF-8 flag are code page 437; this gives their UTF-8 form.
std::string VzCp437ToUtf8(std::string_view oem);

// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool VzIsValidUtf8(std::string_view text);

// Whether a name holds a character below 0x20 or 0x7F (no file can be created with one).
bool VzHasControlCharacter(std::string_view name);
// The name with each such character shown as "^" and a letter ("^J" for a line feed, "^?"
// for 0x7F), for log lines and messages: a name never writes raw control characters.
std::string VzPrintableName(std::string_view name);

// The text after the last "/" or "\" (and, with colon, after the last ":").
std::string VzLastNamePart(std::string_view name, bool colon);

// Upper-cases the letters a-z only.
std::string VzUpperAscii(std::string_view text);

// The case-insensitive file-name extension with its dot, upper-cased ("" when none).
std::string VzUpperExtension(std::string_view fileName);

// A calendar date and time of day, read as local time.
struct TVzLocalTime {
  int Year = 1980;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// MS-DOS date (high 16 bits) and time (low 16 bits).
TVzLocalTime VzDosDateTimeToLocal(uint32_t dosDateTime);
// Seconds since 1 January 1970 00:00 counted as local calendar time (day = s div 86400,
// time of day = s mod 86400), as tar and gzip dates are taken.
TVzLocalTime VzUnixSecondsAsLocal(int64_t seconds);

// "dd.mm.yyyy hh:mm:ss" of a moment in local time; the time is left out at exactly midnight.
std::string VzFormatLogTime(std::time_t moment);

// Sets the modification (and access) time of an open file; false on failure.
bool VzSetFileTime(int fd, const TVzLocalTime& when);
// Takes the write bits away (read-only) or gives the owner's write bit back.
bool VzSetReadOnly(int fd, bool readOnly);

// True when the block device that holds path reports itself removable.
bool VzIsRemovablePath(const std::string& path);

bool VzDirectoryExists(const std::string& path);
bool VzFileExists(const std::string& path);
// Creates every missing level of a directory path; false when one cannot be created.
bool VzForceDirectories(const std::string& path);

// The OK/Cancel request box of spanned sets: true for OK.  Goes to the user interface layer
// unless a test has put another answerer in place.
using TVzAskOkCancel = std::function<bool(const std::string& text, const std::string& caption)>;
bool VzAskOkCancel(const std::string& text, const std::string& caption);
// Replaces the answerer (empty restores the user interface); returns the previous one.
TVzAskOkCancel VzSetAskOkCancel(TVzAskOkCancel ask);

// Replaces "%d" in a message pattern with a number.
std::string VzFormatNumber(const std::string& pattern, int number);

// An output file written as an unnamed file in the target's directory (where the file
// system allows it, else under a temporary name there) that replaces the target only by
// Commit.  Destroying it uncommitted removes it, so a failed member never leaves a partial
// file and never disturbs an older file of that name, and a killed process leaves nothing
// (or, without unnamed files, a temporary file that sys::RemoveStaleTemporaries clears).
// Commit replaces a symbolic link at the target's place, never the file it points to.  A
// replacement keeps the permission bits of the file it replaces.  Creating fails
// (EFCreateError) when the target is a directory or a file its owner may not write, as
// replacing a read-only file fails on the original platform.
class TVzOutputFile : public TVzStream {
 public:
  explicit TVzOutputFile(const std::string& target);
  ~TVzOutputFile() override;
  TVzOutputFile(const TVzOutputFile&) = delete;
  TVzOutputFile& operator=(const TVzOutputFile&) = delete;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  // Writes out what is buffered (raises EWriteError when the disk refuses it).
  void Flush();
  // The descriptor of the temporary file, for times and attributes (after Flush).
  int Handle() const { return fd_; }
  // Flushes, closes and renames the file over the target.
  void Commit();
  // Removes the temporary file now.
  void Discard() noexcept;
  const std::string& Target() const { return target_; }

  // Whether unnamed files are tried at all (tests switch it off to exercise the fallback).
  static bool& UnnamedTemporaries();

 private:
  std::string target_;
  std::string dir_;
  std::string temp_;  // the temporary name; empty while the file is unnamed
  int fd_ = -1;
  int64_t written_ = 0;  // bytes handed to the file
  std::string buffer_;
  static constexpr size_t kBufferSize = 256 * 1024;
};

}  // namespace vantor
