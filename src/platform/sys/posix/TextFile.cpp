// Text files are UTF-8 here, as the program's own texts.
#include "platform/sys/TextFile.h"

namespace vantor::sys {

std::string TextFromFile(std::string_view bytes) {
  return std::string(bytes);
}

std::string TextForFile(std::string_view utf8) {
  return std::string(utf8);
}

}  // namespace vantor::sys
