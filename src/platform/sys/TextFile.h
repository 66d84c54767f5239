// The encoding of the text files the program shares with people and other programs
// (konf.dat, proxypar.txt, the check file, vantor.nfo): the system's ANSI code page on
// Windows, UTF-8 elsewhere.  The program keeps its texts in UTF-8 and converts at the file.
#pragma once

#include <string>
#include <string_view>

namespace vantor::sys {

// The text of a file's bytes, in UTF-8.
std::string TextFromFile(std::string_view bytes);
// The bytes a file gets for a UTF-8 text; a character the file's code page lacks becomes "?".
std::string TextForFile(std::string_view utf8);

}  // namespace vantor::sys
