// Magic files and the test of data against them: the input up to the first
// NUL is the magic file, the rest the data. Loading and testing end on any
// text; the list of descriptions is the description cut at ";".

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
    const int result = tester.test(data.data(), static_cast<long>(data.size()), descriptions);
    // The list is the description cut at ";" without empty parts; a
    // description may hold ";" of its own, so it is not one part per rule.
    std::vector<std::string> parts;
    if (result == tester.test(data.data(), static_cast<long>(data.size()), description)) {
        std::string part;
        const std::string whole(description.c_str(), size_t(description.length()));
        for (size_t i = 0; i <= whole.size(); ++i) {
            if (i < whole.size() && whole[i] != ';') {
                part += whole[i];
            } else if (!part.empty()) {
                parts.push_back(part);
                part.clear();
            }
        }
    }
    FUZZ_CHECK(size_t(descriptions.count()) == parts.size());
    for (int i = 0; i < descriptions.count(); ++i)
        FUZZ_CHECK(std::string(descriptions[i].c_str(), size_t(descriptions[i].length())) ==
                   parts[size_t(i)]);
    return 0;
}
