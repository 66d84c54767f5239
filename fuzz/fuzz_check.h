// Properties of the fuzz targets, written as functions that return the first broken property
// as text ("" when all hold), so that the unit tests replay kept inputs (fuzz/regress/<name>/)
// through the very same checks the fuzzer ran.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_STRINGIFY2(x) #x
#define FUZZ_STRINGIFY(x) FUZZ_STRINGIFY2(x)
#define FUZZ_CHECK(cond)                                                               \
  do {                                                                                 \
    if (!(cond)) return std::string(__FILE__ ":" FUZZ_STRINGIFY(__LINE__) ": " #cond); \
  } while (0)

// The entry of a target whose check is `check`: a broken property aborts with its text, so
// that libFuzzer keeps the input.
#define FUZZ_ENTRY(check)                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    const std::string broken = check(data, size);                           \
    if (!broken.empty()) {                                                  \
      std::fprintf(stderr, "property broken: %s\n", broken.c_str());        \
      std::abort();                                                         \
    }                                                                       \
    return 0;                                                               \
  }
