// The main routine of a test folder's program. All test_*.cpp files of a
// folder are linked into one program (one link instead of one per file);
// ctest still runs each file on its own, as its own process, by naming it:
//   <program> --qd_file=test_str.cpp
// runs only the tests written in that file. An explicit --gtest_filter wins
// (death tests re-run the program with one), and without --qd_file every
// test of the folder runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kFileFlag[] = "--qd_file=";

// Takes --qd_file=NAME out of the arguments; nullptr when it is not there.
const char* takeFileFlag(int& argc, char** argv) {
    const char* file = nullptr;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFileFlag, sizeof kFileFlag - 1) == 0) {
            file = argv[i] + sizeof kFileFlag - 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return file;
}

bool writtenIn(const char* path, const std::string& file) {
    const std::string where = path ? path : "";
    if (where.size() < file.size()) return false;
    if (where.compare(where.size() - file.size(), file.size(), file) != 0) return false;
    return where.size() == file.size() || where[where.size() - file.size() - 1] == '/';
}

// The filter that selects exactly the tests defined in `file`.
std::string filterFor(const std::string& file) {
    std::string filter;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            if (!writtenIn(test.file(), file)) continue;
            if (!filter.empty()) filter += ':';
            filter += std::string(suite.name()) + '.' + test.name();
        }
    }
    return filter;
}

}  // namespace

int main(int argc, char** argv) {
    const char* file = takeFileFlag(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    if (file && GTEST_FLAG_GET(filter) == "*") {
        const std::string filter = filterFor(file);
        if (filter.empty()) {
            std::fprintf(stderr, "%s: no tests are written in %s\n", argv[0], file);
            return 1;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
