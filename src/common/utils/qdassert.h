#ifndef QD_COMMON_UTILS_QDASSERT_H
#define QD_COMMON_UTILS_QDASSERT_H

// Fatal assertions: a broken invariant or a misused object ends the process.
// The line written to standard error is
//   Quendle assertion failed: <text>; file: <source path>; line: <n>
// and the process aborts.

[[noreturn]] void qdAssertFailed(const char* text, const char* file, int line);

#define QD_ASSERT(condition, text)                                    \
    do {                                                              \
        if (!(condition)) qdAssertFailed((text), __FILE__, __LINE__); \
    } while (0)

#define QD_FAIL(text) qdAssertFailed((text), __FILE__, __LINE__)

#endif
