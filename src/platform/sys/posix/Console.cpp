/*
 * Tells whether standard input is a terminal, through isatty on STDIN_FILENO.
 */
#include "platform/sys/Console.h"

#include <unistd.h>

namespace vantor::sys {

bool InputIsTerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

}  // namespace vantor::sys
