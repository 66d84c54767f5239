#include "platform/sys/Console.h"

#include <windows.h>

namespace vantor::sys {

bool InputIsTerminal() {
  // A console's input answers GetConsoleMode; a pipe, a file or the NUL device does not.
  DWORD mode = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  return input != nullptr && input != INVALID_HANDLE_VALUE && ::GetConsoleMode(input, &mode);
}

}  // namespace vantor::sys
