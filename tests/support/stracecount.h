#ifndef QD_TESTS_SUPPORT_STRACECOUNT_H
#define QD_TESTS_SUPPORT_STRACECOUNT_H

// The benchmarks' count of system calls: the total of a summary that
// `strace -c -o path` wrote.

#include <cstdio>
#include <cstring>
#include <string>

// The calls of the summary's total line; -1 when the file holds none.
inline long straceTotalCalls(const std::string& path) {
    long calls = -1;
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return -1;
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
        double percent = 0, secs = 0;
        long usecs = 0, count = 0;
        // The total line: "100.00 seconds usecs/call calls [errors] total".
        if (std::strstr(line, "total") &&
            std::sscanf(line, "%lf %lf %ld %ld", &percent, &secs, &usecs, &count) == 4)
            calls = count;
    }
    std::fclose(in);
    return calls;
}

#endif
