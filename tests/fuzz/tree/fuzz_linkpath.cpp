// The links of uploaded pages and their Hints. An input without a NUL is a
// link of a page at "http://www.example.org/dir/page.html": its decoded
// path holds no "/" that an escape wrote ("%2F"), no NUL, line end or other
// control byte (the link's own path holds none: the URL grammar refuses
// them), and each decoded escape makes it two bytes shorter.
//
// An input "page NUL target NUL choices" is a tree: the page's path and the
// path of a file it links, their names of any bytes (but NUL and "/"), and
// the choices of how the page writes the link: each byte raw where a URL may
// hold it or escaped (in either case of hex digits), with a query or a
// fragment after it. The link is the relative reference a web server would
// answer with that file. The page gets a base as the uploaders make it,
// which always loads; the link loaded over it gives a Hint that names
// exactly the file's document, or, where the address grammar reads an
// escaped ";" as the start of params, no Hint at all (the insertion warns),
// or, where those params are empty, no link (the parser warns).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/server/newinshtml.h"
#include "common/server/uri.h"
#include "fuzz/fuzz_check.h"
#include "tools/upload/servernames.h"

namespace {

std::string text(const RString& s) {
    return std::string(s.c_str(), size_t(s.length()));
}

RString rstring(const std::string& s) {
    return RString(s.data(), int(s.size()));
}

size_t countOf(const std::string& s, char c) {
    size_t n = 0;
    for (const char x : s) n += x == c;
    return n;
}

void checkDecodedLink(const std::string& input) {
    URI link;
    FUZZ_CHECK(link.load("http://www.example.org/dir/page.html"));
    if (!link.load(rstring(input))) return;
    // The links that go by path to a server: the others have no Hint.
    if (!link.isHttp() && !link.isOrdale()) return;
    const std::string path = text(link.path());
    const std::string decoded = text(decodedLinkPath(link.path()));
    FUZZ_CHECK(countOf(decoded, '/') == countOf(path, '/'));
    FUZZ_CHECK(decoded.size() <= path.size() && (path.size() - decoded.size()) % 2 == 0);
    for (size_t i = 0; i < decoded.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(decoded[i]);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7f);
    }
}

// The parts of a tree path: no empty part, and none that is "." or "..",
// which name no file.
std::vector<std::string> treeParts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += (i > from ? "/" : "") + parts[i];
    return out;
}

// The choices, one byte at a time (0 once used up).
class Choices {
  public:
    explicit Choices(const std::string& bytes) : bytes_(bytes) {}
    unsigned char next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

  private:
    std::string bytes_;
    size_t at_ = 0;
};

// Bytes a URL path never holds raw: they end the path, start its params or
// an escape, or are refused. A "~" is never escaped: "%7E" leading a path
// reads as a home folder.
bool mustEscape(unsigned char byte) {
    return byte <= 0x20 || byte == 0x7f || byte == '%' || byte == '#' || byte == '?' ||
           byte == ';' || byte == '<' || byte == '/';
}

void appendEscape(std::string& out, unsigned char byte, bool lower) {
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
}

std::string writtenPart(const std::string& part, Choices& choices) {
    std::string out;
    for (const char c : part) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const unsigned char choice = choices.next();
        if (mustEscape(byte) || (byte != '~' && (choice & 1)))
            appendEscape(out, byte, choice & 2);
        else
            out += c;
    }
    return out;
}

// The link with each escaped ";" written as a plain byte instead.
std::string withoutEscapedSemicolons(const std::string& link) {
    std::string out;
    for (size_t i = 0; i < link.size(); ++i) {
        if (link.compare(i, 3, "%3B") == 0 || link.compare(i, 3, "%3b") == 0) {
            out += 'x';
            i += 2;
        } else {
            out += link[i];
        }
    }
    return out;
}

// A path that reads as an object id addresses that object; ids of 0 name
// none, so such a path names the file so called.
bool readsAsObjectId(const std::string& path) {
    uint32_t first = 0, second = 0;
    return URI::parseObjectIds(rstring(path), first, second) && (first || second);
}

void checkTreeLink(const std::string& pagePath, const std::string& targetPath,
                   const std::string& choiceBytes) {
    const std::vector<std::string> page = treeParts(pagePath), target = treeParts(targetPath);
    if (page.empty() || target.empty()) return;
    Choices choices(choiceBytes);

    // The page's folder is all but its last part; the link climbs to the
    // folder both paths share and descends to the target.
    size_t shared = 0;
    while (shared + 1 < page.size() && shared + 1 < target.size() && page[shared] == target[shared])
        ++shared;
    std::string link;
    for (size_t i = shared; i + 1 < page.size(); ++i) link += "../";
    for (size_t i = shared; i < target.size(); ++i)
        link += (i > shared ? "/" : "") + writtenPart(target[i], choices);
    // A colon in a first part would read as a scheme.
    const size_t colon = link.find(':');
    if (colon != std::string::npos && colon < link.find('/')) link = "./" + link;
    const unsigned char tail = choices.next();
    if (tail & 1) link += "?x=1";
    if (tail & 2) link += "#part";

    const std::string serverTarget = text(serverNameOf(rstring(joined(target, 0, target.size()))));
    const std::string serverPage = text(serverNameOf(rstring(joined(page, 0, page.size()))));
    URI base;
    FUZZ_CHECK(base.load(
        rstring("http://www.example.org/" + text(urlPathOfServerName(rstring(serverPage))))));
    FUZZ_CHECK(text(decodedLinkPath(base.path())) == serverPage);
    URI resolved(base);
    if (!resolved.load(rstring(link))) {
        // Only the params an escaped ";" starts (empty ones are refused)
        // keep a link from loading: the parser warns with the link.
        const std::string plain = withoutEscapedSemicolons(link);
        URI other(base);
        FUZZ_CHECK(plain != link && other.load(rstring(plain)));
        return;
    }
    FUZZ_CHECK(resolved.isHttp() && resolved.host() == base.host());
    // Addresses of this system's own: an object id, or an anchor id in the
    // params (a link to "doc.html;id=0000002a" is one to an anchor of
    // "doc.html").
    if (readsAsObjectId(text(resolved.path())) || resolved.idParam() != 0) return;
    FUZZ_CHECK(resolved.objectId() == 0 && resolved.globalFirst() == 0);
    RString hint;
    if (httpLinkHint(resolved, hint)) {
        FUZZ_CHECK(text(hint) == serverTarget);
    } else {
        // Only an escaped ";" that the grammar reads as params costs the
        // Hint: such a link writes no NUL and no "/".
        FUZZ_CHECK(!resolved.params().isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size > 4096) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    const size_t first = input.find('\0');
    if (first == std::string::npos) {
        checkDecodedLink(input);
        return 0;
    }
    const size_t second = input.find('\0', first + 1);
    if (second == std::string::npos) return 0;
    checkTreeLink(input.substr(0, first), input.substr(first + 1, second - first - 1),
                  input.substr(second + 1));
    return 0;
}
