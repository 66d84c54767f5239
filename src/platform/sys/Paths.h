// Path rules that differ between platforms: what counts as a full path, where the directory
// part of a path ends, when two paths name the same file, and where the running program's
// file lies.
#pragma once

#include <string>
#include <string_view>

namespace vantor::sys {

// The directory separator this platform writes ("/"; "\\" on Windows).
char DirectorySeparator();
// Whether c separates directories on this platform ("/"; "/" and "\\" on Windows).
bool IsDirectorySeparator(char c);

// Whether path names a file from the root of a file system ("/..." on POSIX systems; a drive
// letter followed by a separator, or "\\server\share", on Windows).
bool IsFullPath(std::string_view path);

// The directory part of path without its final separator; a root keeps its separator ("/",
// "C:\"); "" when path has no directory part.
std::string DirectoryOf(std::string_view path);

// Whether a file created at path a would replace the file at path b (false when either is
// empty).  Files are only ever replaced by name (a link at the place is replaced, not
// followed), so only the same last name in the same directory is the same file: the
// directories are compared with their links, "." and ".." resolved as far as they exist, and
// on Windows letter case (A-Z) counts for nothing.  When a directory cannot be resolved, only
// equal paths are the same.
bool SameFile(const std::string& a, const std::string& b);

// The full path of the running program's file ("" when the system cannot tell).
std::string ProgramFile();

}  // namespace vantor::sys
