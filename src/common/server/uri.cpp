#include "common/server/uri.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

typedef std::string_view Text;

const RStringConstant kSourceName("URI");
const RStringConstant kHttp("http");
const RStringConstant kHttps("https");
const RStringConstant kOrdale("ordale");
const RStringConstant kMailto("mailto");

// Character classes, one bit each, indexed by the unsigned byte.
enum : uint16_t {
    HEX = 1 << 0,
    ALPHA = 1 << 1,
    DIGIT = 1 << 2,
    SAFE = 1 << 3,
    EXTRA = 1 << 4,
    NATIONAL = 1 << 5,
    XALPHA = 1 << 6,
    PATH = 1 << 7,
    QUERY = 1 << 8,
};

constexpr bool inSet(const char* set, int c) {
    for (; *set; ++set) {
        if (static_cast<unsigned char>(*set) == c) return true;
    }
    return false;
}

constexpr uint16_t classOf(int c) {
    uint16_t b = 0;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) b |= HEX;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) b |= ALPHA;
    if (c >= '0' && c <= '9') b |= DIGIT;
    if (inSet("$+-._", c)) b |= SAFE;
    if (inSet("!'()*,", c)) b |= EXTRA;
    if (inSet(">[\\]^{|}~\"`", c) || c >= 128) b |= NATIONAL;
    if (inSet("!$&'()*,-.@_\"", c) || (b & (ALPHA | DIGIT))) b |= XALPHA;
    const uint16_t common = ALPHA | DIGIT | SAFE | EXTRA | NATIONAL;
    if ((b & common) || inSet(":&=@", c)) b |= PATH;
    if ((b & common) || inSet("&/:;=?@", c)) b |= QUERY;
    return b;
}

struct ClassTable {
    uint16_t bits[256];
};

constexpr ClassTable makeClassTable() {
    ClassTable table = {};
    for (int c = 0; c < 256; ++c) table.bits[c] = classOf(c);
    return table;
}

// Built by the compiler: no start-up work and no guard on every look-up.
constexpr ClassTable kClasses = makeClassTable();

inline bool is(unsigned char c, uint16_t bit) {
    return (kClasses.bits[c] & bit) != 0;
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string toStd(const RString& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}
RString toR(const std::string& s) {
    return RString(s.data(), static_cast<int>(s.size()));
}

// The shared loop of the checks: each byte must be accepted, or open an
// escape ("%" and two hex digits). An escape whose byte is to be decoded
// gives way to that byte. The text is rewritten only when something was
// decoded.
template <class Accept, class Decode>
bool checkChars(std::string& text, size_t from, size_t to, Accept accept, Decode decode) {
    std::string out;
    bool changed = false;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= to) return false;
            const int high = hexValue(static_cast<unsigned char>(text[i + 1]));
            const int low = hexValue(static_cast<unsigned char>(text[i + 2]));
            if (high < 0 || low < 0) return false;
            const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
            if (decode(byte)) {
                if (!changed) out.assign(text, from, i - from);
                changed = true;
                out += static_cast<char>(byte);
            } else if (changed) {
                out.append(text, i, 3);
            }
            i += 2;
        } else if (accept(c)) {
            if (changed) out += static_cast<char>(c);
        } else {
            return false;
        }
    }
    if (changed) text.replace(from, to - from, out);
    return true;
}

bool checkIalpha_(std::string& t) {
    if (t.empty() || !is(static_cast<unsigned char>(t[0]), ALPHA)) return false;
    return checkChars(
        t, 1, t.size(), [](unsigned char c) { return is(c, XALPHA); },
        [](unsigned char b) { return is(b, XALPHA); });
}

bool checkLabel_(std::string& t) {
    if (t.empty() || !is(static_cast<unsigned char>(t[0]), ALPHA | DIGIT)) return false;
    return checkChars(
        t, 1, t.size(), [](unsigned char c) { return is(c, XALPHA | DIGIT); },
        [](unsigned char b) { return is(b, XALPHA | DIGIT); });
}

bool checkSegmentRange(std::string& t, size_t from, size_t& to) {
    const size_t before = t.size();
    const bool ok = checkChars(
        t, from, to, [](unsigned char c) { return is(c, PATH); },
        [](unsigned char b) { return is(b, PATH); });
    to -= before - t.size();
    return ok;
}

bool checkSearch_(std::string& t) {
    if (t.empty()) return false;
    return checkChars(
        t, 0, t.size(), [](unsigned char c) { return is(c, QUERY); },
        [](unsigned char) { return false; });
}

// Query characters, blanks and escapes; escapes of both are decoded.
bool checkFragmentChars(std::string& t) {
    return checkChars(
        t, 0, t.size(), [](unsigned char c) { return c == ' ' || is(c, QUERY); },
        [](unsigned char b) { return b == ' ' || is(b, QUERY); });
}

bool checkParams_(std::string& t) {
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && t[i] == ';') ++i;
        size_t end = t.find(';', i);
        if (end == std::string::npos) end = t.size();
        const size_t before = t.size();
        if (!checkChars(
                t, i, end, [](unsigned char c) { return c == '/' || is(c, PATH); },
                [](unsigned char b) { return b == '/' || is(b, PATH); }))
            return false;
        i = end - (before - t.size());
    }
    return true;
}

// Leading blanks go while more than one byte remains, then trailing ones;
// inner blanks become "%20".
void normaliseBlanks(std::string& t) {
    size_t start = 0;
    while (t.size() - start > 1 && t[start] == ' ') ++start;
    t.erase(0, start);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.find(' ') == std::string::npos) return;
    std::string out;
    for (char c : t) {
        if (c == ' ') {
            out += "%20";
        } else {
            out += c;
        }
    }
    t.swap(out);
}

void removeBlanks(std::string& t) {
    size_t k = 0;
    for (char c : t) {
        if (c != ' ') t[k++] = c;
    }
    t.resize(k);
}

void trimBlanks(std::string& t) {
    size_t start = 0;
    while (start < t.size() && t[start] == ' ') ++start;
    size_t end = t.size();
    while (end > start && t[end - 1] == ' ') --end;
    t = t.substr(start, end - start);
}

bool allOf(Text t, uint16_t bit) {
    for (char c : t) {
        if (!is(static_cast<unsigned char>(c), bit)) return false;
    }
    return !t.empty();
}

// ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$
bool isHostNumber(Text t) {
    int parts = 0;
    size_t i = 0;
    while (true) {
        const size_t start = i;
        while (i < t.size() && is(static_cast<unsigned char>(t[i]), DIGIT)) ++i;
        if (i == start) return false;
        ++parts;
        if (i == t.size()) return parts == 4;
        if (t[i] != '.' || parts == 4) return false;
        ++i;
    }
}

// An IPv6 address in brackets, as a URL writes one: "[", hex digits, ":"
// (at least two) and the dots of an embedded IPv4 address, "]".
bool isIpv6Literal(Text t) {
    if (t.size() < 4 || t.front() != '[' || t.back() != ']') return false;
    int colons = 0;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == ':') ++colons;
        if (!(c == ':' || c == '.' || std::isxdigit(c))) return false;
    }
    return colons >= 2;
}

// ^[^.]+(\.[^.]+)*$
bool isHostName(Text t) {
    if (t.empty() || t.front() == '.' || t.back() == '.') return false;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] == '.' && t[i + 1] == '.') return false;
    }
    return true;
}

RString toR(Text t) {
    return RString(t.data(), static_cast<int>(t.size()));
}

Text view(const RString& s) {
    return Text(s.c_str(), static_cast<size_t>(s.length()));
}

bool startsWith(Text t, Text prefix) {
    return t.size() >= prefix.size() && t.compare(0, prefix.size(), prefix) == 0;
}

// Stores text in field unless the field holds it already, which saves the
// allocation of a new string.
void assign(RString& field, Text text) {
    if (view(field) != text) field = toR(text);
}

// "%3b" or "%3B" at position i.
bool isEscapedSemicolon(Text t, size_t i) {
    return i + 2 < t.size() && t[i] == '%' && t[i + 1] == '3' &&
           (t[i + 2] == 'b' || t[i + 2] == 'B');
}

// The checks in place: when every byte is accepted and there is no escape,
// the text stands as it is (checked refers to it). Otherwise the text is
// copied to store and the full check runs there, decoding what it decodes.
template <class Accept, class Decode>
bool checkInPlace(Text text, Accept accept, Decode decode, std::string& store, Text& checked) {
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '%') {
            store.assign(text.data(), text.size());
            if (!checkChars(store, 0, store.size(), accept, decode)) return false;
            checked = store;
            return true;
        }
        if (!accept(c)) return false;
    }
    checked = text;
    return true;
}

bool acceptQuery(unsigned char c) {
    return is(c, QUERY);
}
bool decodeNothing(unsigned char) {
    return false;
}
bool acceptFragment(unsigned char c) {
    return c == ' ' || is(c, QUERY);
}

// The leftmost step "segment/.." that the path folding removes, as the
// POSIX pattern (^|/)[^/]+/\.\.(/|$) finds it: from start (the slash before
// the segment, or 0) to end (past the slash after "..", if any).
bool findParentStep(const std::string& t, size_t& start, size_t& end) {
    const size_t size = t.size();
    for (size_t s = 0; s < size; ++s) {
        size_t segment;
        if (t[s] == '/') {
            segment = s + 1;
        } else if (s == 0) {
            segment = 0;
        } else {
            continue;
        }
        size_t slash = segment;
        while (slash < size && t[slash] != '/') ++slash;
        if (slash == segment || slash + 3 > size) continue;
        if (t[slash + 1] != '.' || t[slash + 2] != '.') continue;
        if (slash + 3 == size) {
            start = s;
            end = size;
            return true;
        }
        if (t[slash + 3] == '/') {
            start = s;
            end = slash + 4;
            return true;
        }
    }
    return false;
}

// Whether cleanPath() can change the path at all: every rule needs a "."
// next to a slash or at an end.
bool mayFold(Text t) {
    if (t.empty()) return false;
    if (t[0] == '.' || t.back() == '.') return true;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if ((t[i] == '/' && t[i + 1] == '.') || (t[i] == '.' && t[i + 1] == '/')) return true;
    }
    return false;
}

// The index of the first of the two bytes at or after from, or npos; a
// plain loop beats a library search on texts this short.
size_t findEither(Text t, size_t from, char a, char b) {
    for (size_t i = from; i < t.size(); ++i) {
        if (t[i] == a || t[i] == b) return i;
    }
    return Text::npos;
}

bool readHex8_(Text t, size_t at, uint32_t& value) {
    if (at + 8 > t.size()) return false;
    return URI::readHex8(t.data() + at, value);
}

// The object id an http path spells: "0x" and eight hex digits (first 0),
// or two such ids, with "_" between them or directly one after the other
// (joined). False for any other path.
bool readIdPath(Text path, uint32_t& first, uint32_t& second, bool& joined) {
    uint32_t a = 0, b = 0;
    if (!startsWith(path, "0x") || !readHex8_(path, 2, a)) return false;
    joined = false;
    if (path.size() == 10) {
        first = 0;
        second = a;
        return true;
    }
    const size_t next = path[10] == '_' ? 11 : 10;
    if (path.size() != next + 10 || path.compare(next, 2, "0x") != 0 ||
        !readHex8_(path, next + 2, b))
        return false;
    joined = next == 10;
    first = a;
    second = b;
    return true;
}

// A joined pair of ids as it is held: with the "_" between them.
std::string separated(Text joined) {
    std::string out(joined.substr(0, 10));
    out += '_';
    out.append(joined.data() + 10, joined.size() - 10);
    return out;
}

}  // namespace

URI::URI(const URI& other) : URIParts(other) {
    if (verboseFlag) trace_("URI::URI(const URI&): was: " + other.toString());
}

URI& URI::operator=(const URI& other) {
    if (this == &other) return *this;
    URIParts::operator=(other);
    if (verboseFlag) trace_("URI::operator=(): " + toString());
    return *this;
}

URI::~URI() {
    if (verboseFlag) trace_("URI::~URI(): was: " + toString());
}

bool URI::warn_(const RString& text) const {
    UniversalErrorHandler::warning(UniversalErrorEntry(2, text), SOURCE, kSourceName);
    return false;
}

bool URI::warnScheme_(const char* what, Text text) const {
    RString message("uri:");
    message += scheme_;
    message += what;
    message.append(text.data(), static_cast<int>(text.size()));
    return warn_(message);
}

void URI::trace_(const RString& text) const {
    std::cerr << text << std::endl;
}

bool URI::isOrdale() const {
    return scheme_ == kOrdale;
}
bool URI::isHttp() const {
    return scheme_ == kHttp || scheme_ == kHttps;
}

bool URI::isPathChar(unsigned char c) {
    return is(c, PATH);
}
bool URI::isQueryChar(unsigned char c) {
    return is(c, QUERY);
}

bool URI::hexEscape(const char* text, unsigned char& byte) {
    if (text[0] != '%') return false;
    const int high = hexValue(static_cast<unsigned char>(text[1]));
    if (high < 0) return false;
    const int low = hexValue(static_cast<unsigned char>(text[2]));
    if (low < 0) return false;
    byte = static_cast<unsigned char>(high * 16 + low);
    return true;
}

bool URI::readHex8(const char* text, uint32_t& value) {
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        const int digit = hexValue(static_cast<unsigned char>(text[i]));
        if (digit < 0) {
            value = 0;
            return false;
        }
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    value = result;
    return true;
}

// Runs a check written for std::string on an RString, writing back a
// rewritten text.
template <class Check>
static bool onRString(RString& text, Check check) {
    std::string t = toStd(text);
    const bool ok = check(t);
    if (ok && t.size() != static_cast<size_t>(text.length())) text = toR(t);
    return ok;
}

bool URI::checkIalpha(RString& text) {
    return onRString(text, checkIalpha_);
}
bool URI::checkLabel(RString& text) {
    return onRString(text, checkLabel_);
}
bool URI::checkSearch(RString& text) {
    return onRString(text, checkSearch_);
}
bool URI::checkParams(RString& text) {
    return onRString(text, checkParams_);
}

bool URI::checkSegment(RString& text) {
    return onRString(text, [](std::string& t) {
        size_t end = t.size();
        return checkSegmentRange(t, 0, end);
    });
}

bool URI::checkFragment(RString& text) {
    return onRString(text, [](std::string& t) { return !t.empty() && checkFragmentChars(t); });
}

bool URI::checkXalphas(RString& text) {
    return onRString(text, [](std::string& t) {
        return !t.empty() && checkChars(
                                 t, 0, t.size(), [](unsigned char c) { return is(c, XALPHA); },
                                 [](unsigned char b) { return is(b, XALPHA); });
    });
}

bool URI::checkXpalphas(RString& text) {
    return onRString(text, [](std::string& t) {
        return !t.empty() &&
               checkChars(
                   t, 0, t.size(),
                   [](unsigned char c) { return c == '+' || c == '~' || is(c, XALPHA); },
                   [](unsigned char b) { return b == '+' || is(b, XALPHA); });
    });
}

bool URI::checkPath(RString& text) {
    std::string t = toStd(text);
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && t[i] == '/') ++i;
        size_t end = t.find('/', i);
        if (end == std::string::npos) end = t.size();
        if (!checkSegmentRange(t, i, end)) {
            UniversalErrorHandler::warning(
                UniversalErrorEntry(2, toR("path:pchars: " + t.substr(i, end - i))), SOURCE,
                kSourceName);
            return false;
        }
        i = end;
    }
    if (t.size() != static_cast<size_t>(text.length())) text = toR(t);
    return true;
}

bool URI::checkScheme(RString& name) {
    if (checkIalpha(name)) return true;
    UniversalErrorHandler::warning(UniversalErrorEntry(2, "scheme:ialpha: " + name), SOURCE,
                                   kSourceName);
    return false;
}

bool URI::odLOid() const {
    const std::string t = toStd(path_);
    const bool match =
        t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && allOf(t.substr(2), HEX);
    if (!match && verboseFlag)
        trace_("URI::odLOid(): no match against re_loid (was: " + path_ + ")");
    return match;
}

uint32_t URI::idParam() const {
    const std::string t = toStd(params_);
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && t[i] == ';') ++i;
        size_t end = t.find(';', i);
        if (end == std::string::npos) end = t.size();
        if (t.compare(i, 3, "id=") == 0 && end - i >= 3) {
            uint32_t value = 0;
            if (i + 11 > t.size()) return 0;
            readHex8(t.c_str() + i + 3, value);
            return value;
        }
        i = end;
    }
    return 0;
}

bool URI::parseObjectIds(const RString& text, uint32_t& first, uint32_t& second) {
    const std::string t = toStd(text);
    uint32_t a, b;
    if (t.compare(0, 2, "0x") != 0 || !readHex8_(t, 2, a)) return false;
    if (t.size() == 10) {
        first = 0;
        second = a;
        return true;
    }
    size_t next = 10;
    if (t[10] == '_' || t[10] == ' ') next = 11;
    if (t.size() != next + 10 || t.compare(next, 2, "0x") != 0 || !readHex8_(t, next + 2, b))
        return false;
    first = a;
    second = b;
    return true;
}

bool URI::load(const RString& text) {
    noHost_ = false;
    globalFirst_ = 0;
    objectId_ = 0;
    if (!fragment_.isEmpty()) fragment_ = RString();
    localFragment_ = false;

    Text reference = view(text);
    const size_t hash = reference.find('#');
    if (hash != Text::npos) {
        if (verboseFlag) trace_("URL has Fragment");
        if (hash == 0) {
            localFragment_ = true;
            if (verboseFlag) trace_("its a local fragment");
        }
        const Text fragment = reference.substr(hash + 1);
        if (!fragment.empty()) {
            std::string store;
            Text checked;
            if (!checkInPlace(fragment, acceptFragment, acceptFragment, store, checked))
                return false;
            fragment_ = toR(checked);
        }
        if (verboseFlag) trace_("URI::load(): fragmentid: " + fragment_);
        reference = reference.substr(0, hash);
    }
    if (verboseFlag) trace_("start URI parsing");
    valid_ = pUri(reference);
    if (valid_) {
        if (verboseFlag) trace_("URI::load(): params: " + params_);
        // An ordale path was folded before its object id was read.
        if (!isOrdale()) cleanPath();
        if (isHttp()) readObjectIds_();
    }
    return valid_;
}

namespace {

struct Server {
    RString scheme;
    RString host;
    RString port;
};

// The scheme name of an absolute reference: blanks removed, capitals made
// small, then checked as ialpha (which may decode escapes); name is set only
// when the check passes. False after the warning of the check; empty is
// false without one.
bool schemeName(Text text, RString& name) {
    bool plain = !text.empty();
    for (char c : text) {
        if (c == ' ' || c == '%' || (c >= 'A' && c <= 'Z')) plain = false;
    }
    if (plain) {
        bool ok = is(static_cast<unsigned char>(text[0]), ALPHA);
        for (size_t i = 1; ok && i < text.size(); ++i)
            ok = is(static_cast<unsigned char>(text[i]), XALPHA);
        if (ok) {
            // The common schemes share one string each.
            for (const RString* known : {&kHttp, &kHttps, &kOrdale, &kMailto}) {
                if (view(*known) == text) {
                    if (name != *known) name = *known;
                    return true;
                }
            }
            name = toR(text);
            return true;
        }
    }
    std::string candidate(text);
    removeBlanks(candidate);
    for (char& c : candidate) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    RString checked = toR(candidate);
    if (checked.isEmpty() || !URI::checkScheme(checked)) return false;
    name = checked;
    return true;
}

// Leading blanks go while more than one byte remains, then trailing ones;
// inner blanks become "%20" (in store, when there are any).
Text withoutBlanks(Text t, std::string& store) {
    while (t.size() > 1 && t[0] == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (t.find(' ') == Text::npos) return t;
    store.assign(t.data(), t.size());
    normaliseBlanks(store);
    return store;
}

// Text with the three bytes at i replaced by one ';', in store.
Text semicolonAt(Text t, size_t i, std::string& store) {
    std::string replaced;
    replaced.reserve(t.size());
    replaced.append(t.data(), i);
    replaced += ';';
    replaced.append(t.data() + i + 3, t.size() - i - 3);
    store.swap(replaced);
    return store;
}

}  // namespace

bool URI::pUri(Text t) {
    const bool wasValid = valid_;
    // The held scheme, host and port, to tell at the end whether the
    // reference stays on the same server; only a valid value is a base. They
    // are kept just before they may change, which most references never do.
    std::optional<Server> held;
    auto keepServer = [&] {
        if (wasValid && !held) held.emplace(Server{scheme_, host_, port_});
    };

    // Absolute when a colon comes before any slash.
    const size_t colonOrSlash = findEither(t, 0, ':', '/');
    const bool isRelativeText = colonOrSlash == Text::npos || t[colonOrSlash] == '/';
    const size_t colon = isRelativeText ? Text::npos : colonOrSlash;

    if (isRelativeText) {
        if (verboseFlag) trace_("URI::pUri(): relative");
        absolute_ = false;
        relative_ = true;
        if (!wasValid) return warn_("pUri: no defaults");
        if (scheme_ == kOrdale) return pOrdale(t);
        if (scheme_ == kMailto) return pMailto(t);
        if (!isHttp()) return warn_("pUri: only http scheme relative");
    } else {
        if (verboseFlag) trace_("URI::pUri(): absolute");
        absolute_ = true;
        relative_ = false;
        keepServer();
        if (!schemeName(t.substr(0, colon), scheme_)) return warn_("uri:scheme: " + toR(t));
        if (verboseFlag) trace_("URI::pUri(): scheme \"" + scheme_ + "\"");
        if (!host_.isEmpty()) host_ = RString();
        if (!port_.isEmpty()) port_ = RString();
        if (!path_.isEmpty()) path_ = RString();
        if (!search_.isEmpty()) search_ = RString();
        if (!params_.isEmpty()) params_ = RString();
        t.remove_prefix(colon + 1);
        if (scheme_ == kOrdale) return pOrdale(t);
        if (scheme_ == kMailto) return pMailto(t);
    }

    std::string blanksStore;
    t = withoutBlanks(t, blanksStore);

    if (!isHttp()) {
        std::string store;
        Text checked = t;
        if (!t.empty() && !checkInPlace(t, acceptQuery, decodeNothing, store, checked))
            return warn_("uri: " + toR(t));
        assign(path_, checked);
        if (!search_.isEmpty()) search_ = RString();
        return true;
    }
    if (verboseFlag) trace_("URI::pUri(): \"http\" scheme");

    size_t p = 0;
    if (absolute_ && !startsWith(t, "//")) return warnScheme_(": ", t);

    if (startsWith(t, "//")) {
        if (verboseFlag) trace_("URI::pUri(): abs or //: " + toR(t));
        absolute_ = true;
        relative_ = false;
        size_t start = 2;
        while (start < t.size() && t[start] == '/') ++start;
        size_t end = t.find('/', start);
        if (end == Text::npos) end = t.size();
        const Text hostAndPort = t.substr(start, end - start);
        keepServer();
        if (hostAndPort.empty() || !hostPort(hostAndPort)) return warnScheme_(":hostport: ", t);
        if (end == t.size()) {
            t = "/";
            p = 0;
        } else {
            p = end;
        }
    } else if (!absolute_ && p < t.size() && t[p] == '/') {
        if (verboseFlag) trace_("URI::pUri(): rel  ->  set absolute");
        absolute_ = true;
    }

    // A path relative to the held one: joined in joinedStore. The held part
    // (up to heldEnd) was read as a path already: an escaped ";" in it never
    // starts the params.
    std::string joinedStore;
    size_t heldEnd = 0;
    if (!absolute_) {
        const Text held = view(path_);
        joinedStore += '/';
        if (isEscapedSemicolon(t, p)) {
            joinedStore.append(held.data(), held.size());
            heldEnd = joinedStore.size();
            joinedStore += ';';
            joinedStore.append(t.data() + p + 3, t.size() - p - 3);
            if (verboseFlag) trace_("URI::pUri(): CORRECT 2 >" + toR(joinedStore) + "<");
        } else if (p < t.size() && t[p] != ';' && t[p] != '?') {
            if (verboseFlag) trace_("URI::pUri(): cutting path");
            const size_t lastSlash = held.rfind('/');
            if (lastSlash != Text::npos) joinedStore.append(held.data(), lastSlash + 1);
            heldEnd = joinedStore.size();
            joinedStore.append(t.data() + p, t.size() - p);
            if (verboseFlag) trace_("URI::pUri(): CORRECT 1 >" + toR(joinedStore) + "<");
        } else {
            joinedStore.append(held.data(), held.size());
            heldEnd = joinedStore.size();
            joinedStore.append(t.data() + p, t.size() - p);
            if (verboseFlag) trace_("URI::pUri(): CORRECT 2 >" + toR(joinedStore) + "<");
        }
        t = joinedStore;
        p = 0;
    }

    Text path;
    bool tilde = false;
    std::string semicolonStore;
    std::string pathStore;
    if (p < t.size() && t[p] == '/') {
        ++p;
        if (p >= heldEnd && isEscapedSemicolon(t, p)) t = semicolonAt(t, p, semicolonStore);
        if (!(p < t.size() && (t[p] == ';' || t[p] == '?'))) {
            size_t end = findEither(t, p, ';', '?');
            if (end == Text::npos) end = t.size();
            const size_t percent = t.find('%', p);
            if (percent != Text::npos && percent >= heldEnd && percent < end &&
                isEscapedSemicolon(t, percent)) {
                t = semicolonAt(t, percent, semicolonStore);
                end = percent;
            }
            path = t.substr(p, end - p);
            p = end;
        }
        if (path.size() >= 3 && path[0] == '%' && path[1] == '7' &&
            (path[2] == 'e' || path[2] == 'E')) {
            if (path.size() == 3 || path[3] == '/') return warnScheme_(":path: ", t);
            tilde = true;
            path.remove_prefix(3);
        } else if (path.size() >= 2 && path[0] == '~' && path[1] != '/') {
            tilde = true;
            path.remove_prefix(1);
        }
        if (!path.empty()) {
            const unsigned char first = static_cast<unsigned char>(path[0]);
            if (!(is(first, PATH) || first == '%')) return warnScheme_(":path: ", t);
            bool plain = true;
            for (char c : path) {
                if (c != '/' && !is(static_cast<unsigned char>(c), PATH)) {
                    plain = false;
                    break;
                }
            }
            if (!plain) {
                // Escapes to decode, or a byte to report: the full check.
                RString checked = toR(path);
                if (!checkPath(checked)) return warnScheme_(":path: ", t);
                pathStore.assign(checked.c_str(), static_cast<size_t>(checked.length()));
                path = pathStore;
            }
        }
        if (tilde) {
            std::string withTilde = "~";
            withTilde.append(path.data(), path.size());
            pathStore.swap(withTilde);
            path = pathStore;
        }
    }

    std::string paramsStore;
    if (p < t.size() && t[p] == ';') {
        ++p;
        while (p < t.size() && t[p] == '?') ++p;
        size_t end = t.find('?', p);
        if (end == Text::npos) end = t.size();
        paramsStore.assign(t.data() + p, end - p);
        p = end;
        if (paramsStore.empty() || !checkParams_(paramsStore)) return warnScheme_(":params: ", t);
    }

    Text search;
    if (p < t.size() && t[p] == '?') {
        search = t.substr(p + 1);
        p = t.size();
        std::string unused;
        Text checked;
        if (!search.empty() && !checkInPlace(search, acceptQuery, decodeNothing, unused, checked))
            return warnScheme_(":search: ", t);
    }

    if (p < t.size()) return warnScheme_(":unknown: ", t);

    assign(path_, path);
    assign(search_, search);
    assign(params_, paramsStore);
    globalFirst_ = 0;
    objectId_ = 0;
    bool sameServer;
    if (!wasValid) {
        sameServer = scheme_.isEmpty() && host_.isEmpty() && port_.isEmpty();
    } else if (held) {
        sameServer = scheme_ == held->scheme && sameHost(host_, held->host) && port_ == held->port;
    } else {
        sameServer = true;
    }
    if (!relative_ && sameServer) relative_ = true;
    return true;
}

bool URI::sameHost(const RString& a, const RString& b) {
    if (a.length() != b.length()) return false;
    for (int i = 0; i < a.length(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void URI::readObjectIds_() {
    if (!relative_ || !search_.isEmpty()) return;
    uint32_t first = 0, second = 0;
    bool joined = false;
    if (!readIdPath(view(path_), first, second, joined)) return;
    // Ids of 0 name no object: such a path stays the name it is.
    if (first == 0 && second == 0) return;
    if (joined) path_ = toR(separated(view(path_)));
    globalFirst_ = first;
    objectId_ = second;
}

bool URI::pOrdale(Text text) {
    globalFirst_ = 0;
    objectId_ = 0;
    noHost_ = false;
    path_ = RString();
    search_ = RString();
    params_ = RString();

    const std::string t(text);
    std::string pathPart, params, query;
    const size_t semicolon = t.find(';');
    const size_t question = t.find('?');
    if (semicolon == std::string::npos && question == std::string::npos) {
        pathPart = t;
    } else if (semicolon == std::string::npos) {
        pathPart = t.substr(0, question);
        query = t.substr(question + 1);
    } else if (question == std::string::npos) {
        pathPart = t.substr(0, semicolon);
        params = t.substr(semicolon + 1);
    } else if (semicolon < question) {
        pathPart = t.substr(0, semicolon);
        params = t.substr(semicolon + 1, question - semicolon - 1);
        query = t.substr(question + 1);
    } else {
        pathPart = t;
    }
    removeBlanks(pathPart);
    removeBlanks(params);
    trimBlanks(query);

    if (pathPart.compare(0, 2, "//") == 0) {
        size_t end = pathPart.find('/', 2);
        if (end == std::string::npos) end = pathPart.size();
        const Text hostAndPort = Text(pathPart).substr(2, end - 2);
        if (hostAndPort.empty() || !hostPort(hostAndPort))
            return warn_("pOrdale:hostport: " + toR(text));
        pathPart = end < pathPart.size() ? pathPart.substr(end + 1) : std::string();
    } else {
        noHost_ = true;
        if (!pathPart.empty() && pathPart[0] == '/') pathPart.erase(0, 1);
    }

    // The path is decoded and folded before an object id is read from it,
    // so that every spelling of one address reads alike.
    RString checked = toR(pathPart);
    if (!checked.isEmpty() && !checkPath(checked)) return warn_("pOrdale:path: " + checked);
    pathPart = toStd(checked);
    if (mayFold(pathPart)) foldDotSegments_(pathPart);

    if (pathPart.compare(0, 2, "0x") == 0) {
        uint32_t a, b;
        if (!readHex8_(pathPart, 2, a)) return warn_("pOrdale: no object id: " + toR(text));
        if (pathPart.size() == 10) {
            if (!query.empty()) return warn_("pOrdale: no query for local oid: " + toR(text));
            objectId_ = a;
        } else if (pathPart[10] == '_' || pathPart[10] == '0') {
            const bool joined = pathPart[10] == '0';
            const size_t second = joined ? 10 : 11;
            const bool ok = pathPart.size() == second + 10 &&
                            pathPart.compare(second, 2, "0x") == 0 &&
                            readHex8_(pathPart, second + 2, b);
            if (!ok) return warn_("pOrdale: no global oid: " + toR(text));
            if (!query.empty()) return warn_("pOrdale: no query for global oid: " + toR(text));
            // Ids of 0 name no object: such a path stays the name it is.
            if (a != 0 || b != 0) {
                if (joined) pathPart = separated(pathPart);
                globalFirst_ = a;
                objectId_ = b;
            }
        } else {
            return warn_("pOrdale: no local oid: " + toR(text));
        }
    }
    path_ = toR(pathPart);

    if (!params.empty()) {
        if (!checkParams_(params)) return warn_("pOrdale:params: " + toR(params));
        params_ = toR(params);
    }
    if (!checkFragmentChars(query)) return warn_("pOrdale:odquery: " + toR(query));
    search_ = toR(query);
    return true;
}

bool URI::pMailto(Text text) {
    mailAddress_ = toR(text);
    return true;
}

bool URI::hostPort(Text t) {
    size_t start = 0;
    while (start < t.size() && t[start] == ':') ++start;
    // An IPv6 address is written in brackets, whose colons are its own.
    const size_t close = start < t.size() && t[start] == '[' ? t.find(']', start) : Text::npos;
    const size_t colon = t.find(':', close == Text::npos ? start : close);
    const Text host = t.substr(start, colon == Text::npos ? Text::npos : colon - start);
    std::string hostStore;
    Text checkedHost = host;
    if (host.empty()) return false;
    if (close != Text::npos ? !isIpv6Literal(host) : !httpHost(host, hostStore, checkedHost))
        return close != Text::npos ? warnScheme_(":host: ", host) : false;
    if (!valid_ && !port_.isEmpty()) port_ = RString();
    if (colon != Text::npos) {
        const Text port = t.substr(colon + 1);
        if (!httpPort(port)) return warnScheme_(":port: ", t);
        const Text defaultPort = scheme_ == kOrdale ? "418" : "80";
        if (port != defaultPort) assign(port_, port);
        if (verboseFlag) trace_("URI::httpPort(): was a port: " + toR(port));
    }
    assign(host_, checkedHost);
    return true;
}

bool URI::httpHost(Text t, std::string& store, Text& checked) {
    if (verboseFlag) trace_("uri::httpHost str=" + toR(t));
    checked = t;
    if (isHostNumber(t)) {
        if (verboseFlag) trace_("URI::httpHost(): host number");
        return true;
    }
    if (t.size() < 4 && t.find_first_not_of('.') == Text::npos && !t.empty()) {
        if (verboseFlag) trace_("URI::httpHost(): host exception");
        return true;
    }
    if (!isHostName(t)) {
        if (verboseFlag) trace_("uri::httpHost failed");
        return warnScheme_(":host: ", t);
    }
    // Labels of letters and digits (the last one starting with a letter)
    // stand as they are; anything else takes the full check of each label,
    // which decodes escapes.
    bool plain = true;
    bool labelStart = true;
    size_t lastLabel = 0;
    for (size_t i = 0; plain && i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '.') {
            labelStart = true;
            lastLabel = i + 1;
        } else {
            plain = labelStart ? is(c, ALPHA | DIGIT) : is(c, XALPHA | DIGIT) && c != '%';
            labelStart = false;
        }
    }
    if (plain && is(static_cast<unsigned char>(t[lastLabel]), ALPHA)) return true;

    std::string rebuilt;
    size_t i = 0;
    while (true) {
        size_t end = t.find('.', i);
        const bool last = end == Text::npos;
        if (last) end = t.size();
        std::string label(t.substr(i, end - i));
        if (!checkLabel_(label) || (last && !checkIalpha_(label))) {
            if (verboseFlag) trace_("uri::httpHost failed");
            return warnScheme_(":host: ", t);
        }
        rebuilt += label;
        if (last) break;
        rebuilt += '.';
        i = end + 1;
    }
    store.swap(rebuilt);
    checked = store;
    return true;
}

bool URI::httpPort(Text port) {
    if (allOf(port, DIGIT)) return true;
    return warnScheme_(":port: ", port);
}

void URI::cleanPath() {
    if (!mayFold(view(path_))) return;
    std::string t = toStd(path_);
    if (foldDotSegments_(t)) path_ = toR(t);
}

bool URI::foldDotSegments_(std::string& t) const {
    const std::string before = t;
    while (t.size() > 1 && t.compare(0, 2, "./") == 0) t.erase(0, 2);
    if (t.size() > 1 && t.compare(t.size() - 2, 2, "/.") == 0) t.pop_back();
    if (t == ".") t.clear();
    for (size_t at = t.find("/./"); at != std::string::npos; at = t.find("/./")) {
        // Every occurrence, left to right, then again while any is left.
        std::string out;
        size_t from = 0;
        for (size_t hit = at; hit != std::string::npos; hit = t.find("/./", from)) {
            out.append(t, from, hit - from);
            out += '/';
            from = hit + 3;
        }
        out.append(t, from, std::string::npos);
        t.swap(out);
    }
    // Folding can take away all that stood before an empty segment
    // ("..//x", "a/..//x"). A path that begins with a slash is not one a
    // text gives back: after the host's slash it is refused, and without a
    // host "//" reads as a server name. So the slashes it exposes go too
    // (a path that began with one keeps its own).
    const bool rooted = before[0] == '/';
    while (true) {
        while (!t.empty()) {
            if (!rooted && t[0] == '/') {
                t.erase(0, std::min(t.find_first_not_of('/'), t.size()));
                continue;
            }
            if (t.size() < 2 || t.compare(0, 2, "..") != 0) break;
            if (t.size() > 2 && t[2] == '/') {
                t.erase(0, 3);
            } else if (t.size() == 2) {
                t.clear();
            } else {
                break;
            }
        }
        size_t s = 0;
        size_t e = 0;
        if (!findParentStep(t, s, e)) {
            if (verboseFlag) trace_("URI::cleanPath(): no more match; stop");
            break;
        }
        const char* which = s == 0 ? "(2)" : "(1)";
        if (verboseFlag)
            trace_(RString("URI::cleanPath() ") + which + ": path before compressing: " + toR(t));
        t = s == 0 ? t.substr(e) : t.substr(0, s + 1) + t.substr(e);
        if (verboseFlag)
            trace_(RString("URI::cleanPath() ") + which + ": path after compressing: " + toR(t));
    }
    return t != before;
}

namespace {

// Whether a host written as it is held loads back to the same host: a
// number, a short run of dots, or labels that each begin with a letter or
// digit, the last with a letter (the bytes between are all ones a load
// accepts, since it decoded only those).
bool hostReadsBack(Text host) {
    if (isHostNumber(host) || isIpv6Literal(host)) return true;
    if (host.size() < 4 && !host.empty() && host.find_first_not_of('.') == Text::npos) return true;
    if (!isHostName(host)) return false;
    size_t lastLabel = 0;
    for (size_t i = 0; i < host.size(); ++i) {
        const bool labelStart = i == 0 || host[i - 1] == '.';
        if (labelStart && !is(static_cast<unsigned char>(host[i]), ALPHA | DIGIT)) return false;
        if (labelStart) lastLabel = i;
    }
    return is(static_cast<unsigned char>(host[lastLabel]), ALPHA);
}

// A host whose dots came partly from escapes ("a%2e1" holds "a.1") is
// written with those dots escaped again that would otherwise end a label
// the load refuses: a dot separates labels only where a letter or digit
// follows, and the last label must begin with a letter.
void putHost(std::string& out, Text host) {
    std::vector<bool> separates(host.size(), false);
    size_t last = Text::npos;
    for (size_t i = 0; i + 1 < host.size(); ++i) {
        if (host[i] != '.' || (i > 0 && separates[i - 1]) || i == 0) continue;
        if (!is(static_cast<unsigned char>(host[i + 1]), ALPHA | DIGIT)) continue;
        separates[i] = true;
        last = i;
    }
    while (last != Text::npos && !is(static_cast<unsigned char>(host[last + 1]), ALPHA)) {
        separates[last] = false;
        const size_t from = last;
        last = Text::npos;
        for (size_t i = 0; i < from; ++i)
            if (separates[i]) last = i;
    }
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '.' && !separates[i])
            out += "%2e";
        else
            out += host[i];
    }
}

// The first escape of a written http path decides whether an escaped ";"
// in it starts the params. A path that holds "%3b" with no escape before it (an
// earlier escape was decoded by the load) gets one again: the path
// character nearest before it is written escaped, which loads back to
// itself.
size_t pathByteToEscape(Text path) {
    const size_t percent = path.find('%');
    if (percent == Text::npos || !isEscapedSemicolon(path, percent)) return Text::npos;
    for (size_t j = percent; j-- > 0;) {
        const unsigned char c = static_cast<unsigned char>(path[j]);
        // A leading "~" escaped reads as the "~" prefix only before a byte
        // other than "/".
        if (j == 0 && c == '~' && path.size() > 1 && path[1] == '/') break;
        if (is(c, PATH)) return j;
    }
    return Text::npos;
}

// Where no byte before an escaped ";" can be escaped ("~/%3bb", "%3bb" after
// folding), a "." segment written escaped before it carries the first
// escape; the load folds the segment away again. Answers the position of the
// escaped ";" that needs it, or npos.
size_t dotSegmentBefore(Text path) {
    const size_t percent = path.find('%');
    if (percent == Text::npos || !isEscapedSemicolon(path, percent)) return Text::npos;
    if (pathByteToEscape(path) != Text::npos) return Text::npos;
    return percent;
}

}  // namespace

RString URI::toString() const {
    // Put together on the stack when it fits, so that the result string is
    // the only allocation.
    char local[512];
    std::string large;
    char* out = local;
    size_t used = 0;
    auto put = [&](const char* bytes, size_t count) {
        if (out == local && used + count > sizeof local) {
            // The buffer is read only as far as it was written: not at all
            // when the first text is already too long for it.
            if (used > 0) large.assign(local, used);
            out = nullptr;
        }
        if (out == local) {
            std::memcpy(local + used, bytes, count);
        } else {
            large.append(bytes, count);
        }
        used += count;
    };
    auto putString = [&](const RString& s) { put(s.c_str(), static_cast<size_t>(s.length())); };

    putString(scheme_);
    put(":", 1);
    if (noHost_) {
        if (path_.isEmpty()) {
            put("/", 1);
        } else {
            putString(path_);
        }
    } else if (isHttp() || isOrdale()) {
        put("//", 2);
        if (hostReadsBack(view(host_))) {
            putString(host_);
        } else {
            std::string host;
            putHost(host, view(host_));
            put(host.data(), host.size());
        }
        if (!port_.isEmpty()) {
            put(":", 1);
            putString(port_);
        }
        put("/", 1);
        const size_t escape = isHttp() ? pathByteToEscape(view(path_)) : Text::npos;
        const size_t dot = isHttp() ? dotSegmentBefore(view(path_)) : Text::npos;
        if (dot != Text::npos) {
            put(path_.c_str(), dot);
            put("%2e/", 4);
            put(path_.c_str() + dot, static_cast<size_t>(path_.length()) - dot);
        } else if (escape == Text::npos) {
            putString(path_);
        } else {
            static const char kHex[] = "0123456789abcdef";
            const unsigned char byte = static_cast<unsigned char>(path_[escape]);
            const char escaped[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
            put(path_.c_str(), escape);
            put(escaped, 3);
            put(path_.c_str() + escape + 1, static_cast<size_t>(path_.length()) - escape - 1);
        }
    } else if (scheme_ == kMailto) {
        putString(mailAddress_);
    } else {
        putString(path_);
    }
    if (!search_.isEmpty()) {
        put("?", 1);
        putString(search_);
    }
    if (!fragment_.isEmpty()) {
        put("#", 1);
        putString(fragment_);
    }
    const char* text = out == local ? local : large.data();
    return RString(text, static_cast<int>(used));
}
