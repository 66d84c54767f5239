// Reading a whole file, appending to one, the size of a file and the day it last changed,
// through the system's own file calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/LocalTime.h"

namespace vantor::sys {

// Reads the whole file at path into contents.  False when it cannot be opened or a read fails
// (a directory among them); error, when given, then receives the system's text.
bool ReadFile(const std::string& path, std::string& contents, std::string* error = nullptr);

// Appends text to the file at path, creating it when missing, in one write: texts that
// several processes append to the same file never interleave.  False when the file cannot be
// opened or written.
bool AppendToFile(const std::string& path, std::string_view text);

// The size in bytes of the regular file at path (a link is followed); none when there is no
// such file or path names a directory or a device.
std::optional<int64_t> RegularFileSize(const std::string& path);

// The local date and time of the last change to the file at path; none when there is no such
// file or path names a directory.
std::optional<TLocalTime> FileModifiedTime(const std::string& path);

}  // namespace vantor::sys
