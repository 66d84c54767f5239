// Fuzz target; the input layout and the properties are in memberpath_fuzz.h.
#include "memberpath_fuzz.h"

FUZZ_ENTRY(vantor::fuzz::CheckMemberPathInput)
