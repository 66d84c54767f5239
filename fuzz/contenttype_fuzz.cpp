// Fuzz target; the input layout and the properties are in contenttype_fuzz.h.
#include "contenttype_fuzz.h"

FUZZ_ENTRY(vantor::fuzz::CheckContentTypeInput)
