// The update key built into the program: the PEM text of the file named by the CMake cache
// variable VANTOR_UPDATE_KEY, empty when none was given.  Defined by a source that the build
// generates for each program (the tests build a second program with a test key), so the key
// is no part of the shared library.
#pragma once

namespace vantor {
extern const char kBuiltInUpdateKey[];
}  // namespace vantor
