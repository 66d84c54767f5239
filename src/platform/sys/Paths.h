// Path rules that differ between platforms: what counts as a full path, where the directory
// part of a path ends, and where the running program's file lies.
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

// The full path of the running program's file ("" when the system cannot tell).
std::string ProgramFile();

}  // namespace vantor::sys
