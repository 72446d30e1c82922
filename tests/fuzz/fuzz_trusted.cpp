// The trusted-file reader: the input is the file's content, written private
// to the user as $HOME/lumistore/.trusted. The reader returns exactly the
// content, or says the file is empty.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/server/qdreadtrusted.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string& home() {
    static std::string dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qd_fuzz_trusted_XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    home() = pattern;
    std::filesystem::create_directory(home() + "/lumistore");
    setenv("HOME", pattern, 1);
    unsetenv("DIRdbs");
    std::atexit([] { std::filesystem::remove_all(home()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 100000) return 0;
    const std::string path = home() + "/lumistore/.trusted";
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    FUZZ_CHECK(chmod(path.c_str(), 0600) == 0);
    QDReadTrusted reader;
    RString content;
    const int result = reader.read(content);
    if (size == 0) {
        FUZZ_CHECK(result == QDReadTrusted::EMPTY);
    } else {
        FUZZ_CHECK(result == QDReadTrusted::READ);
        FUZZ_CHECK(std::string(content.c_str(), content.length()) ==
                   std::string(reinterpret_cast<const char*>(bytes), size));
    }
    return 0;
}
