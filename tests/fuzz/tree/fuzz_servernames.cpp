// Server names of local names: the input is two local names separated by
// the first NUL. A server name holds no blank and no control byte (so it
// never ends a record's line) and is its own server name; two names clash
// exactly when their server names are one; and the URL path written for a
// server name, whatever bytes it holds, read back as a link of a page,
// gives that server name again. A name that spells object ids other than 0
// is read as those ids, from the root's page and from a folder's alike;
// one that spells ids of 0 is a name like any other.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/server/newinshtml.h"
#include "common/server/uri.h"
#include "fuzz/fuzz_check.h"
#include "tools/upload/servernames.h"

namespace {

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

// Whether a link's path folding would change the name: a "." or ".." part,
// or an empty one.
bool foldable(const std::string& name) {
    const std::string path = "/" + name + "/";
    return path.find("/./") != std::string::npos || path.find("/../") != std::string::npos ||
           path.find("//") != std::string::npos;
}

void checkName(const RString& local) {
    const RString server = serverNameOf(local);
    for (const char c : text(server)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte != ' ' && byte >= 0x20 && byte != 0x7f);
    }
    FUZZ_CHECK(text(serverNameOf(server)) == text(server));
    FUZZ_CHECK(text(controlBytesEscaped(server)) == text(server));

    // A page at the root links the document by its URL path, whatever bytes
    // the name holds ("./" first where a colon would read as a scheme's
    // end), and a page in a folder by the same path after "../". Names that
    // the link's path folding changes give no link.
    const std::string name = text(server);
    if (name.empty() || foldable(name)) return;
    std::string path = text(urlPathOfServerName(server));
    const size_t colon = path.find(':');
    if (colon != std::string::npos && colon < path.find('/')) path = "./" + path;
    uint32_t first = 0, second = 0;
    const bool spellsIds = URI::parseObjectIds(server, first, second) && (first || second);
    for (const char* page : {"index.html", "dir/page.html"}) {
        URI link;
        FUZZ_CHECK(link.load(RString("http://www.example.org/") + page));
        const std::string reference = (*page == 'd' ? "../" : "") + path;
        FUZZ_CHECK(link.load(RString(reference.data(), int(reference.size()))) && link.isHttp());
        // A path that reads as an object id names that object, not a path.
        FUZZ_CHECK(link.globalFirst() == (spellsIds ? first : 0));
        FUZZ_CHECK(link.objectId() == (spellsIds ? second : 0));
        if (spellsIds) continue;
        FUZZ_CHECK(link.params().isEmpty());
        FUZZ_CHECK(link.fragment().isEmpty() && link.search().isEmpty());
        FUZZ_CHECK(text(decodedLinkPath(link.path())) == name);
        RString hint;
        FUZZ_CHECK(httpLinkHint(link, hint) && text(hint) == name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    const std::string first = input.substr(0, split);
    const std::string second = split == std::string::npos ? "" : input.substr(split + 1);
    if (second.find('\0') != std::string::npos) return 0;
    const RString a(first.data(), int(first.size())), b(second.data(), int(second.size()));
    checkName(a);
    checkName(b);

    ServerNameOwners owners;
    FUZZ_CHECK(owners.claim(a).isEmpty());
    const bool oneName = text(serverNameOf(a)) == text(serverNameOf(b));
    const RString owner = owners.claim(b);
    FUZZ_CHECK(oneName ? text(owner) == first : owner.isEmpty());
    // A claim never changes hands: the first keeps the name.
    FUZZ_CHECK(text(owners.claim(a)) == first);
    return 0;
}
