// Fuzz target; the input layout and the properties are in ini_fuzz.h.
#include "ini_fuzz.h"

FUZZ_ENTRY(vantor::fuzz::CheckIniInput)
