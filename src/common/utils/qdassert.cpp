#include "common/utils/qdassert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The path relative to the project root. The build maps the source folder
// away, but a compiler cache with a base folder hands the compiler paths
// relative to the build folder ("../../src/..."), which keep their "../".
const char* projectPath(const char* file) {
    while (std::strncmp(file, "../", 3) == 0) file += 3;
    return file;
}

}  // namespace

void qdAssertFailed(const char* text, const char* file, int line) {
    std::fflush(stdout);
    std::fprintf(stderr, "Quendle assertion failed: %s; file: %s; line: %d\n", text,
                 projectPath(file), line);
    std::fflush(stderr);
    std::abort();
}
