// Fuzz target; the input layout and the properties are in signature_fuzz.h.
#include "signature_fuzz.h"

FUZZ_ENTRY(vantor::fuzz::CheckSignatureInput)
