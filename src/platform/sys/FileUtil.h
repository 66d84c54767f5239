// File helpers of the platform layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantor::sys {

class TOutputFile;

// Writes data to path through a temporary file in the same directory that is renamed over
// path only once everything is written and flushed: a failed or partial write never changes
// an earlier file.  Raises EFCreateError / EWriteError (platform/sys/Stream.h) with the
// system's text on failure.
void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& data);

// A name for a temporary file in directory dir (no trailing separator): ".vz<pid>-<n>.part",
// n counting up in this process.  Such files exist only while a process writes or commits a
// file; RemoveStaleTemporaries removes those of processes that are gone.
std::string TemporaryPath(const std::string& dir);

// Removes the temporary files (named as TemporaryPath makes them) of processes that no
// longer run from directory dir, left behind when a process was killed while writing.  Files
// of running processes and every other file stay.  Returns how many were removed.
int RemoveStaleTemporaries(const std::string& dir);
// RemoveStaleTemporaries for a directory this process has not yet cleared or created (one
// it created holds none).
void RemoveStaleTemporariesOnce(const std::string& dir);

// The system's temporary directory ($TMPDIR or /tmp) with a trailing separator.
std::string TempDirectory();

// What is at path, links followed: nothing (no such name, or a link to nothing), a
// directory, anything else (a file), or unknown (the system refused to say, or an empty path).
enum class TPathKind { pkMissing, pkFile, pkDirectory, pkUnknown };
TPathKind PathKind(const std::string& path);
// Whether something other than a directory exists at path (false for an empty path).
bool FileExists(const std::string& path);
// Whether a directory exists at path (false for an empty path).
bool DirectoryExists(const std::string& path);
// Creates every missing level of a directory path; false when one cannot be created.  On
// POSIX systems the levels it creates count as cleared for RemoveStaleTemporariesOnce.
bool ForceDirectories(const std::string& path);
// True when the drive or block device that holds path reports itself removable.
bool IsRemovablePath(const std::string& path);
// Deletes a file.  A read-only file (one without owner write permission) is refused, as
// Windows refuses to delete it, whoever runs the program.  True when the file is gone
// afterwards (also when there was none).
bool RemoveFile(const std::string& path);

// A file received piece by piece (a download) through the same commit-or-discard file:
// nothing of it is visible under path until Commit, which syncs it to disk and renames it over
// path; destroyed without Commit, it leaves no trace and an earlier file stays as it was.
// Raises EFCreateError / EWriteError with the system's text.
class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& path);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  void Write(const void* data, size_t size);
  void Commit();

 private:
  std::unique_ptr<TOutputFile> out_;
  std::string buffer_;
};

}  // namespace vantor::sys
