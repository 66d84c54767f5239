// Fuzz target of the shrink, reduce and implode decoders; see legacy_fuzz.h for the layout.
#include "legacy_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantor::fuzz::RunLegacyInput(data, size);
  return 0;
}
