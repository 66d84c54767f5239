// Fuzz target; the input layout and the properties are in checkfile_fuzz.h.
#include "checkfile_fuzz.h"

FUZZ_ENTRY(vantor::fuzz::CheckCheckFileInput)
