// URIs: the input is a base and a reference separated by the first NUL; any
// text loads or fails without harm. A web URI with a host writes a text that
// loads to the same text again, with the same host, path and object ids
// (the text form drops the params, and a hostless path is written without
// its slash, so only web URIs come back). The object ids of a web URI are
// those its final path spells, and a relative path reads alike with "./" or
// "x/../" in front: however the path is spelt, one address has one reading.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/uri.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string text(const RString& s) {
    return std::string(s.c_str(), s.length());
}

RString rstring(const std::string& s) {
    return RString(s.data(), static_cast<int>(s.size()));
}

bool sameReading(const URI& a, const URI& b) {
    return text(a.scheme()) == text(b.scheme()) && text(a.host()) == text(b.host()) &&
           text(a.path()) == text(b.path()) && text(a.search()) == text(b.search()) &&
           a.globalFirst() == b.globalFirst() && a.objectId() == b.objectId();
}

// The ids a web URI's path spells: only a path of this server without a
// query spells any, and ids of 0 name no object.
void checkIdsOfThePath(const URI& uri) {
    uint32_t first = 0, second = 0;
    const bool spelt = uri.isRelative() && uri.search().isEmpty() &&
                       URI::parseObjectIds(uri.path(), first, second) && (first || second);
    FUZZ_CHECK(uri.globalFirst() == (spelt ? first : 0));
    FUZZ_CHECK(uri.objectId() == (spelt ? second : 0));
    // A pair is held with its "_", the form every reader takes.
    if (spelt && first != 0) FUZZ_CHECK(uri.path().length() == 21 && uri.path()[10] == '_');
}

// A reference that is a relative path on its own: it begins with a letter
// or digit, and no colon before its first slash makes it a scheme.
bool isRelativePath(const std::string& reference) {
    if (reference.empty()) return false;
    const unsigned char c = static_cast<unsigned char>(reference[0]);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    const size_t colon = reference.find(':');
    return colon == std::string::npos || reference.find('/') < colon;
}

void checkSpellings(const std::string& base, const std::string& reference, const URI& uri,
                    bool loaded) {
    for (const char* prefix : {"./", "x/../"}) {
        URI other;
        FUZZ_CHECK(other.load(rstring(base)));
        const bool otherLoaded = other.load(rstring(prefix + reference));
        FUZZ_CHECK(otherLoaded == loaded);
        if (loaded) FUZZ_CHECK(sameReading(other, uri));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    const std::string base = split == std::string::npos ? "" : input.substr(0, split);
    const std::string reference = split == std::string::npos ? input : input.substr(split + 1);

    URI uri;
    if (!base.empty() && !uri.load(rstring(base))) return 0;
    const bool loaded = uri.load(rstring(reference));
    if (!base.empty() && isRelativePath(reference)) checkSpellings(base, reference, uri, loaded);
    if (!loaded) return 0;
    if (uri.isHttp()) checkIdsOfThePath(uri);
    const RString written = uri.toString();
    if (!uri.isHttp() || uri.noHost()) return 0;

    URI again;
    if (!base.empty()) FUZZ_CHECK(again.load(rstring(base)));
    FUZZ_CHECK(again.load(written));
    FUZZ_CHECK(text(again.toString()) == text(written));
    FUZZ_CHECK(text(again.host()) == text(uri.host()));
    FUZZ_CHECK(text(again.path()) == text(uri.path()));
    FUZZ_CHECK(again.globalFirst() == uri.globalFirst() && again.objectId() == uri.objectId());
    return 0;
}
