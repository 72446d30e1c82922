// The message resource file and message formatting. The input up to the
// first NUL is a message text expanded with a reason whose own text is the
// rest; the rest is also the resource file, compiled in a fresh directory
// and looked up. Both end on any text; an expansion is never longer than
// its escapes can make it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/errorhandler/messagehandler.h"
#include "common/errorhandler/resourcefile.h"
#include "common/errorhandler/universalerror.h"
#include "common/ordale/qdlanguage.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string& root() {
    static std::string dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/qd_fuzz_messages_XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr);
    root() = pattern;
    std::atexit([] { std::filesystem::remove_all(root()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    const std::string format = input.substr(0, split);
    const std::string rest = split == std::string::npos ? "" : input.substr(split + 1);

    const UniversalErrorEntry entry = UniversalErrorEntry(7, rest.c_str())
                                          .setSource(3)
                                          .setSourceName("Mod")
                                          .setFile("f.txt")
                                          .setLine(9);
    const RString expanded =
        MessageHandler::expand(RString(format.data(), static_cast<int>(format.size())), entry);
    // The longest field an escape names is the reason's text.
    FUZZ_CHECK(expanded.length() <=
               static_cast<int>(format.size() / 2 + 1) * static_cast<int>(rest.size() + 32));

    const std::string dir = root() + "/d";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    std::ofstream(dir + "/qdresource.en", std::ios::binary) << rest;
    ResourceFile::setInstance(new ResourceFile);
    ResourceFile::instance().setDirectory(RString(dir.c_str()));
    for (int32_t code = 0; code < 3; ++code)
        ResourceFile::instance().getmessage(7, code, QDLanguage("en"));
    ResourceFile::setInstance(nullptr);
    return 0;
}
