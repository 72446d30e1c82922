// Magic files and the test of data against them: the input up to the first
// NUL is the magic file, the rest the data. Loading and testing end on any
// text; a description stays within the message limit.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/upload/magictest.h"

namespace {

std::string& path() {
    static std::string name;
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qd_fuzz_magic_XXXXXX";
    const int fd = mkstemp(pattern);
    FUZZ_CHECK(fd >= 0);
    close(fd);
    path() = pattern;
    std::atexit([] { unlink(path().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    const std::string magic = input.substr(0, split);
    const std::string data = split == std::string::npos ? "" : input.substr(split + 1);
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << magic;
    MagicNumberTest tester{RString(path().c_str())};
    RString description;
    tester.test(data.data(), static_cast<long>(data.size()), description);
    Array<RString> descriptions;
    tester.test(data.data(), static_cast<long>(data.size()), descriptions);
    FUZZ_CHECK(descriptions.count() <= tester.entryCount());
    return 0;
}
