// URIs: the input is a base and a reference separated by the first NUL; any
// text loads or fails without harm. A web URI with a host writes a text that
// loads to the same text again, with the same host and path (the text form
// drops the params, and a hostless path is written without its slash, so
// only web URIs come back).

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/uri.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string text(const RString& s) {
    return std::string(s.c_str(), s.length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    const std::string base = split == std::string::npos ? "" : input.substr(0, split);
    const std::string reference = split == std::string::npos ? input : input.substr(split + 1);

    URI uri;
    if (!base.empty() && !uri.load(RString(base.data(), static_cast<int>(base.size())))) return 0;
    if (!uri.load(RString(reference.data(), static_cast<int>(reference.size())))) return 0;
    const RString written = uri.toString();
    if (!uri.isHttp() || uri.noHost()) return 0;

    URI again;
    if (!base.empty()) FUZZ_CHECK(again.load(RString(base.data(), static_cast<int>(base.size()))));
    FUZZ_CHECK(again.load(written));
    FUZZ_CHECK(text(again.toString()) == text(written));
    FUZZ_CHECK(text(again.host()) == text(uri.host()));
    FUZZ_CHECK(text(again.path()) == text(uri.path()));
    return 0;
}
