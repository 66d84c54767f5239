// File helpers of the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::sys {

// Writes data to path through a temporary file in the same directory that is renamed over
// path only once everything is written and flushed: a failed or partial write never changes
// an earlier file.  Raises EFCreateError / EWriteError (unzip/VzStream.h) with the system's
// text on failure.
void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& data);

// The system's temporary directory ($TMPDIR or /tmp) with a trailing separator.
std::string TempDirectory();

// Whether a regular file (or anything but a directory) exists at path.
bool FileExists(const std::string& path);

}  // namespace vantor::sys
