// The content rules of the magic file that ships with the uploaders, on the
// first 512 bytes of a file as the uploaders read them. JSON data is JSON
// whatever tags its strings hold; a text that begins with "<svg" is an SVG
// image; a text is markup only when it begins with a tag (after a byte-order
// mark and white space); a text declared as XML is a page, an image or XML
// data. One tester serves every file of a run: it says what a fresh one
// says.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "tools/upload/magictest.h"

namespace {

const char* const kMagicFile = QD_SOURCE_DIR "/src/tools/qdupload/magic";

MagicNumberTest& sharedTester() {
    static MagicNumberTest* tester = new MagicNumberTest(RString(kMagicFile));
    return *tester;
}

std::string describe(MagicNumberTest& tester, const std::string& data) {
    RString description;
    if (tester.test(data.data(), long(data.size()), description) != 0) return "";
    return std::string(description.c_str(), size_t(description.length()));
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool beginsWithTag(const std::string& data) {
    size_t i = startsWith(data, "\xef\xbb\xbf") ? 3 : 0;
    while (i < data.size() && std::strchr(" \t\r\n\f", data[i]) && data[i]) ++i;
    return i < data.size() && data[i] == '<';
}

bool isJson(const std::string& data) {
    static const char* const prefixes[] = {"{\"", "{}", "{\n", "{\r\n", "{ ",    "{\t", "[{",
                                           "[\"", "[[", "[]",  "[\n",   "[\r\n", "[ ",  "[\t"};
    for (const char* prefix : prefixes)
        if (startsWith(data, prefix)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FUZZ_CHECK(sharedTester().status() == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 512) return 0;
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    const std::string description = describe(sharedTester(), data);
    MagicNumberTest fresh{RString(kMagicFile)};
    FUZZ_CHECK(describe(fresh, data) == description);

    if (isJson(data)) FUZZ_CHECK(description == "Generic;application/json");
    if (startsWith(data, "<svg")) FUZZ_CHECK(description == "Image;image/svg+xml");
    const bool markup = description == "text;text/html" || description == "Image;image/svg+xml" ||
                        description == "Generic;text/xml";
    if (markup) FUZZ_CHECK(beginsWithTag(data));
    if (startsWith(data, "<?xml"))
        FUZZ_CHECK(description == "text;text/html" || description == "Image;image/svg+xml" ||
                   description == "Generic;text/xml");
    return 0;
}
