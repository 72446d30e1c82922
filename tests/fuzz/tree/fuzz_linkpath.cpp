// The decoding of a link's path for its Hint: the input is a link of a page
// at "http://www.example.org/dir/page.html". A decoded path holds no "/"
// that an escape wrote ("%2F"), no NUL, line end or other control byte (the
// link's own path holds none: the URL grammar refuses them), and each
// decoded escape makes it two bytes shorter.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/newinshtml.h"
#include "common/server/uri.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

size_t countOf(const std::string& s, char c) {
    size_t n = 0;
    for (const char x : s) n += x == c;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    if (input.find('\0') != std::string::npos) return 0;
    URI link;
    FUZZ_CHECK(link.load("http://www.example.org/dir/page.html"));
    if (!link.load(RString(input.data(), int(input.size())))) return 0;
    // The links that go by path to a server: the others have no Hint.
    if (!link.isHttp() && !link.isOrdale()) return 0;
    const std::string path = text(link.path());
    const std::string decoded = text(decodedLinkPath(link.path()));
    FUZZ_CHECK(countOf(decoded, '/') == countOf(path, '/'));
    FUZZ_CHECK(decoded.size() <= path.size() && (path.size() - decoded.size()) % 2 == 0);
    for (const char c : decoded) {
        const unsigned char byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7f);
    }
    return 0;
}
