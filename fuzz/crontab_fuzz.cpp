// Fuzz target; the input layout and the properties are in crontab_fuzz.h.
#include "crontab_fuzz.h"

FUZZ_ENTRY(vantor::fuzz::CheckCrontabInput)
