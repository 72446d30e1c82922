#include "common/utils/qdassert.h"

#include <cstdio>
#include <cstdlib>

void qdAssertFailed(const char* text, const char* file, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "Quendle assertion failed: %s; file: %s; line: %d\n", text, file, line);
    std::fflush(stderr);
    std::abort();
}
