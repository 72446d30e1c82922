// Shared by the libFuzzer targets: a property that does not hold ends the
// run with the failed condition, so libFuzzer keeps the input as a finding.
#ifndef QD_TESTS_FUZZ_FUZZ_CHECK_H
#define QD_TESTS_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

#endif
