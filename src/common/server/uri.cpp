#include "common/server/uri.h"

#include <cstring>
#include <iostream>
#include <string>

#include "common/errorhandler/universalerrorhandler.h"
#include "common/utils/posixregexp.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const RString kSourceName("URI");
const RString kHttp("http");
const RString kHttps("https");
const RString kOrdale("ordale");
const RString kMailto("mailto");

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

struct ClassTable {
    uint16_t bits[256] = {};
    ClassTable() {
        for (int c = 0; c < 256; ++c) {
            uint16_t b = 0;
            if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
                b |= HEX;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) b |= ALPHA;
            if (c >= '0' && c <= '9') b |= DIGIT;
            if (std::strchr("$+-._", c) && c) b |= SAFE;
            if (std::strchr("!'()*,", c) && c) b |= EXTRA;
            if ((std::strchr(">[\\]^{|}~\"`", c) && c) || c >= 128) b |= NATIONAL;
            if ((std::strchr("!$&'()*,-.@_\"", c) && c) || (b & (ALPHA | DIGIT))) b |= XALPHA;
            const uint16_t common = ALPHA | DIGIT | SAFE | EXTRA | NATIONAL;
            if ((b & common) || (std::strchr(":&=@", c) && c)) b |= PATH;
            if ((b & common) || (std::strchr("&/:;=?@", c) && c)) b |= QUERY;
            bits[c] = b;
        }
    }
};

const ClassTable& classes() {
    static const ClassTable table;
    return table;
}

inline bool is(unsigned char c, uint16_t bit) {
    return (classes().bits[c] & bit) != 0;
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

// "%3b" or "%3B" at position i.
bool isEscapedSemicolon(const std::string& t, size_t i) {
    return i + 2 < t.size() && t[i] == '%' && t[i + 1] == '3' &&
           (t[i + 2] == 'b' || t[i + 2] == 'B');
}

bool allOf(const std::string& t, uint16_t bit) {
    for (char c : t) {
        if (!is(static_cast<unsigned char>(c), bit)) return false;
    }
    return !t.empty();
}

// ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$
bool isHostNumber(const std::string& t) {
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

// ^[^.]+(\.[^.]+)*$
bool isHostName(const std::string& t) {
    if (t.empty() || t.front() == '.' || t.back() == '.') return false;
    return t.find("..") == std::string::npos;
}

// The one pattern the parse needs: a segment followed by "..".
POSIXRegexp* gParentDir = nullptr;

bool readHex8_(const std::string& t, size_t at, uint32_t& value) {
    if (at + 8 > t.size()) return false;
    return URI::readHex8(t.c_str() + at, value);
}

}  // namespace

void URI::init() {
    if (!gParentDir) gParentDir = new POSIXRegexp("\\(^\\|/\\)[^/]\\{1,\\}/\\.\\.\\(/\\|$\\)");
}

URI::URI(const URI& other)
    : fragment_(other.fragment_),
      scheme_(other.scheme_),
      host_(other.host_),
      port_(other.port_),
      path_(other.path_),
      search_(other.search_),
      params_(other.params_),
      valid_(other.valid_),
      absolute_(other.absolute_),
      relative_(other.relative_),
      localFragment_(other.localFragment_),
      noHost_(other.noHost_),
      globalFirst_(other.globalFirst_),
      objectId_(other.objectId_),
      mailAddress_(other.mailAddress_) {
    if (verboseFlag) trace_("URI::URI(const URI&): was: " + other.toString());
}

URI& URI::operator=(const URI& other) {
    if (this == &other) return *this;
    fragment_ = other.fragment_;
    scheme_ = other.scheme_;
    host_ = other.host_;
    port_ = other.port_;
    path_ = other.path_;
    search_ = other.search_;
    params_ = other.params_;
    valid_ = other.valid_;
    absolute_ = other.absolute_;
    relative_ = other.relative_;
    localFragment_ = other.localFragment_;
    noHost_ = other.noHost_;
    globalFirst_ = other.globalFirst_;
    objectId_ = other.objectId_;
    mailAddress_ = other.mailAddress_;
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
    fragment_ = RString();
    localFragment_ = false;

    RString reference = text;
    const int hash = text.index('#');
    if (hash >= 0) {
        if (verboseFlag) trace_("URL has Fragment");
        if (hash == 0) {
            localFragment_ = true;
            if (verboseFlag) trace_("its a local fragment");
        }
        RString fragment(text.c_str() + hash + 1, text.length() - hash - 1);
        if (!fragment.isEmpty() && !checkFragment(fragment)) return false;
        fragment_ = fragment;
        if (verboseFlag) trace_("URI::load(): fragmentid: " + fragment_);
        reference = RString(text.c_str(), hash);
    }
    if (verboseFlag) trace_("start URI parsing");
    valid_ = pUri(reference);
    if (valid_) {
        if (verboseFlag) trace_("URI::load(): params: " + params_);
        cleanPath();
    }
    return valid_;
}

bool URI::pUri(RString reference) {
    const bool wasValid = valid_;
    const RString heldScheme = wasValid ? scheme_ : RString();
    const RString heldHost = wasValid ? host_ : RString();
    const RString heldPort = wasValid ? port_ : RString();

    std::string t = toStd(reference);
    const size_t colon = t.find(':');
    const size_t slash = t.find('/');
    const bool isRelativeText =
        colon == std::string::npos || (slash != std::string::npos && slash < colon);

    if (isRelativeText) {
        if (verboseFlag) trace_("URI::pUri(): relative");
        absolute_ = false;
        relative_ = true;
        if (!wasValid) return warn_("pUri: no defaults");
        if (scheme_ == kOrdale) return pOrdale(reference);
        if (scheme_ == kMailto) return pMailto(reference);
        if (!isHttp()) return warn_("pUri: only http scheme relative");
    } else {
        if (verboseFlag) trace_("URI::pUri(): absolute");
        absolute_ = true;
        relative_ = false;
        std::string candidate = t.substr(0, colon);
        removeBlanks(candidate);
        for (char& c : candidate) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        RString name = toR(candidate);
        if (name.isEmpty() || !checkScheme(name)) return warn_("uri:scheme: " + reference);
        if (verboseFlag) trace_("URI::pUri(): scheme \"" + name + "\"");
        scheme_ = name;
        host_ = RString();
        port_ = RString();
        path_ = RString();
        search_ = RString();
        params_ = RString();
        t.erase(0, colon + 1);
        if (scheme_ == kOrdale) return pOrdale(toR(t));
        if (scheme_ == kMailto) return pMailto(toR(t));
    }

    normaliseBlanks(t);

    if (!isHttp()) {
        RString whole = toR(t);
        if (!whole.isEmpty() && !checkSearch(whole)) return warn_("uri: " + whole);
        path_ = whole;
        search_ = RString();
        return true;
    }
    if (verboseFlag) trace_("URI::pUri(): \"http\" scheme");

    const RString prefix = "uri:" + scheme_;
    size_t p = 0;
    if (absolute_ && t.compare(0, 2, "//") != 0) return warn_(prefix + ": " + toR(t));

    if (t.compare(0, 2, "//") == 0) {
        if (verboseFlag) trace_("URI::pUri(): abs or //: " + toR(t));
        absolute_ = true;
        relative_ = false;
        size_t start = 2;
        while (start < t.size() && t[start] == '/') ++start;
        size_t end = t.find('/', start);
        if (end == std::string::npos) end = t.size();
        const RString hostAndPort = toR(t.substr(start, end - start));
        if (hostAndPort.isEmpty() || !hostPort(hostAndPort))
            return warn_(prefix + ":hostport: " + toR(t));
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

    if (!absolute_) {
        if (isEscapedSemicolon(t, p)) t.replace(p, 3, ";");
        const std::string held = toStd(path_);
        if (p < t.size() && t[p] != ';' && t[p] != '?') {
            if (verboseFlag) trace_("URI::pUri(): cutting path");
            const size_t lastSlash = held.rfind('/');
            const std::string directory =
                lastSlash == std::string::npos ? std::string() : held.substr(0, lastSlash + 1);
            t = "/" + directory + t.substr(p);
            if (verboseFlag) trace_("URI::pUri(): CORRECT 1 >" + toR(t) + "<");
        } else {
            t = "/" + held + t.substr(p);
            if (verboseFlag) trace_("URI::pUri(): CORRECT 2 >" + toR(t) + "<");
        }
        p = 0;
    }

    std::string path;
    if (p < t.size() && t[p] == '/') {
        ++p;
        if (isEscapedSemicolon(t, p)) t.replace(p, 3, ";");
        if (p < t.size() && (t[p] == ';' || t[p] == '?')) {
            path.clear();
        } else {
            size_t end = t.find_first_of(";?", p);
            if (end == std::string::npos) end = t.size();
            const size_t percent = t.find('%', p);
            if (percent != std::string::npos && percent < end && isEscapedSemicolon(t, percent)) {
                t.replace(percent, 3, ";");
                end = percent;
            }
            path = t.substr(p, end - p);
            p = end;
        }
        std::string tilde;
        if (path.size() >= 3 && path[0] == '%' && path[1] == '7' &&
            (path[2] == 'e' || path[2] == 'E')) {
            if (path.size() == 3 || path[3] == '/') return warn_(prefix + ":path: " + toR(t));
            tilde = "~";
            path.erase(0, 3);
        } else if (path.size() >= 2 && path[0] == '~' && path[1] != '/') {
            tilde = "~";
            path.erase(0, 1);
        }
        if (!path.empty()) {
            RString checked = toR(path);
            const unsigned char first = static_cast<unsigned char>(path[0]);
            if (!(is(first, PATH) || first == '%') || !checkPath(checked))
                return warn_(prefix + ":path: " + toR(t));
            path = toStd(checked);
        }
        path = tilde + path;
    }

    std::string params;
    if (p < t.size() && t[p] == ';') {
        ++p;
        while (p < t.size() && t[p] == '?') ++p;
        size_t end = t.find('?', p);
        if (end == std::string::npos) end = t.size();
        params = t.substr(p, end - p);
        p = end;
        if (params.empty() || !checkParams_(params)) return warn_(prefix + ":params: " + toR(t));
    }

    std::string search;
    if (p < t.size() && t[p] == '?') {
        search = t.substr(p + 1);
        p = t.size();
        if (!search.empty() && !checkSearch_(search)) return warn_(prefix + ":search: " + toR(t));
    }

    if (p < t.size()) return warn_(prefix + ":unknown: " + toR(t));

    path_ = toR(path);
    search_ = toR(search);
    params_ = toR(params);
    globalFirst_ = 0;
    objectId_ = 0;
    if (!relative_ && scheme_ == heldScheme && host_ == heldHost && port_ == heldPort)
        relative_ = true;

    if (relative_ && search.empty()) {
        uint32_t a, b;
        if (path.compare(0, 2, "0x") == 0 && readHex8_(path, 2, a)) {
            if (path.size() == 10) {
                objectId_ = a;
            } else if (path[10] == '_') {
                if (path.size() == 21 && path.compare(11, 2, "0x") == 0 && readHex8_(path, 13, b)) {
                    globalFirst_ = a;
                    objectId_ = b;
                }
            } else if (path[10] == '0') {
                if (path.size() == 20 && path[11] == 'x' && readHex8_(path, 12, b)) {
                    path_ = toR(path.substr(0, 10) + "_" + path.substr(10));
                    globalFirst_ = a;
                    objectId_ = b;
                }
            }
        }
    }
    return true;
}

bool URI::pOrdale(const RString& text) {
    globalFirst_ = 0;
    objectId_ = 0;
    noHost_ = false;
    path_ = RString();
    search_ = RString();
    params_ = RString();

    const std::string t = toStd(text);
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
        const RString hostAndPort = toR(pathPart.substr(2, end - 2));
        if (hostAndPort.isEmpty() || !hostPort(hostAndPort))
            return warn_("pOrdale:hostport: " + text);
        pathPart = end < pathPart.size() ? pathPart.substr(end + 1) : std::string();
    } else {
        noHost_ = true;
        if (!pathPart.empty() && pathPart[0] == '/') pathPart.erase(0, 1);
    }

    if (pathPart.compare(0, 2, "0x") == 0) {
        uint32_t a, b;
        if (!readHex8_(pathPart, 2, a)) return warn_("pOrdale: no object id: " + text);
        if (pathPart.size() == 10) {
            if (!query.empty()) return warn_("pOrdale: no query for local oid: " + text);
            path_ = toR(pathPart);
            objectId_ = a;
        } else if (pathPart[10] == '_' || pathPart[10] == '0') {
            const bool separated = pathPart[10] == '_';
            const size_t second = separated ? 11 : 10;
            const bool ok = pathPart.size() == second + 10 &&
                            pathPart.compare(second, 2, "0x") == 0 &&
                            readHex8_(pathPart, second + 2, b);
            if (!ok) return warn_("pOrdale: no global oid: " + text);
            if (!query.empty()) return warn_("pOrdale: no query for global oid: " + text);
            path_ = toR(separated ? pathPart : pathPart.substr(0, 10) + "_" + pathPart.substr(10));
            globalFirst_ = a;
            objectId_ = b;
        } else {
            return warn_("pOrdale: no local oid: " + text);
        }
    } else {
        RString checked = toR(pathPart);
        if (!checked.isEmpty() && !checkPath(checked)) return warn_("pOrdale:path: " + checked);
        path_ = checked;
    }

    if (!params.empty()) {
        if (!checkParams_(params)) return warn_("pOrdale:params: " + toR(params));
        params_ = toR(params);
    }
    if (!checkFragmentChars(query)) return warn_("pOrdale:odquery: " + toR(query));
    search_ = toR(query);
    return true;
}

bool URI::pMailto(const RString& text) {
    mailAddress_ = text;
    return true;
}

bool URI::hostPort(const RString& text) {
    const std::string t = toStd(text);
    size_t start = 0;
    while (start < t.size() && t[start] == ':') ++start;
    const size_t colon = t.find(':', start);
    RString host =
        toR(t.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (host.isEmpty() || !httpHost(host)) return false;
    if (!valid_) port_ = RString();
    if (colon != std::string::npos) {
        const RString port = toR(t.substr(colon + 1));
        if (!httpPort(port)) return warn_("uri:" + scheme_ + ":port: " + text);
        const char* defaultPort = scheme_ == kOrdale ? "418" : "80";
        if (port != defaultPort) port_ = port;
        if (verboseFlag) trace_("URI::httpPort(): was a port: " + port);
    }
    host_ = host;
    return true;
}

bool URI::httpHost(RString& host) {
    const std::string t = toStd(host);
    if (verboseFlag) trace_("uri::httpHost str=" + host);
    if (isHostNumber(t)) {
        if (verboseFlag) trace_("URI::httpHost(): host number");
        return true;
    }
    if (t.size() < 4 && t.find_first_not_of('.') == std::string::npos && !t.empty()) {
        if (verboseFlag) trace_("URI::httpHost(): host exception");
        return true;
    }
    const RString failure = "uri:" + scheme_ + ":host: " + host;
    if (!isHostName(t)) {
        if (verboseFlag) trace_("uri::httpHost failed");
        return warn_(failure);
    }
    std::string rebuilt;
    size_t i = 0;
    while (true) {
        size_t end = t.find('.', i);
        const bool last = end == std::string::npos;
        if (last) end = t.size();
        std::string label = t.substr(i, end - i);
        if (!checkLabel_(label) || (last && !checkIalpha_(label))) {
            if (verboseFlag) trace_("uri::httpHost failed");
            return warn_(failure);
        }
        rebuilt += label;
        if (last) break;
        rebuilt += '.';
        i = end + 1;
    }
    host = toR(rebuilt);
    return true;
}

bool URI::httpPort(const RString& port) {
    if (allOf(toStd(port), DIGIT)) return true;
    return warn_("uri:" + scheme_ + ":port: " + port);
}

void URI::cleanPath() {
    std::string t = toStd(path_);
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
    while (true) {
        while (t.size() > 1 && t.compare(0, 2, "..") == 0) {
            if (t.size() > 2 && t[2] == '/') {
                t.erase(0, 3);
            } else if (t.size() == 2) {
                t.clear();
            } else {
                break;
            }
        }
        // Every match holds "/..": without it the pattern cannot match.
        if (t.find("/..") == std::string::npos) {
            if (verboseFlag) trace_("URI::cleanPath(): no more match; stop");
            break;
        }
        regmatch_t match[1];
        if (gParentDir->exec_(t.c_str(), static_cast<int>(t.size()), match, 1) != 0) {
            if (verboseFlag) trace_("URI::cleanPath(): no more match; stop");
            break;
        }
        QD_ASSERT(match[0].rm_so >= 0,
                  "URI::cleanPath(): matched re_pdir, but cannot get the $0 subexpression");
        const size_t s = static_cast<size_t>(match[0].rm_so);
        const size_t e = static_cast<size_t>(match[0].rm_eo);
        const char* which = s == 0 ? "(2)" : "(1)";
        if (verboseFlag)
            trace_(RString("URI::cleanPath() ") + which + ": path before compressing: " + toR(t));
        t = s == 0 ? t.substr(e) : t.substr(0, s + 1) + t.substr(e);
        if (verboseFlag)
            trace_(RString("URI::cleanPath() ") + which + ": path after compressing: " + toR(t));
    }
    if (t != before) path_ = toR(t);
}

RString URI::toString() const {
    std::string out = toStd(scheme_);
    out += ':';
    if (noHost_) {
        out += path_.isEmpty() ? std::string("/") : toStd(path_);
    } else if (isHttp() || isOrdale()) {
        out += "//";
        out += toStd(host_);
        if (!port_.isEmpty()) out += ":" + toStd(port_);
        out += '/';
        out += toStd(path_);
    } else if (scheme_ == kMailto) {
        out += toStd(mailAddress_);
    } else {
        out += toStd(path_);
    }
    if (!search_.isEmpty()) out += "?" + toStd(search_);
    if (!fragment_.isEmpty()) out += "#" + toStd(fragment_);
    return toR(out);
}
