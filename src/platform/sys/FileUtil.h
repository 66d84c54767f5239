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

// Whether something other than a directory exists at path (false for an empty path).
bool FileExists(const std::string& path);
// Whether a directory exists at path (false for an empty path).
bool DirectoryExists(const std::string& path);
// Deletes a file.  A read-only file (one without owner write permission) is refused, as
// Windows refuses to delete it, whoever runs the program.  True when the file is gone
// afterwards (also when there was none).
bool RemoveFile(const std::string& path);

}  // namespace vantor::sys
