#ifndef QD_COMMON_SERVER_URI_H
#define QD_COMMON_SERVER_URI_H

#include <cstdint>
#include <string>
#include <string_view>

#include "common/utils/str.h"

// What a URI holds after a parse. A URI copies it in one piece, so that a
// part added here is never left out of a copy.
struct URIParts {
    RString fragment_;
    RString scheme_;
    RString host_;
    RString port_;
    RString path_;
    RString search_;
    RString params_;
    bool valid_ = false;
    bool absolute_ = false;
    bool relative_ = false;
    bool localFragment_ = false;
    bool noHost_ = false;
    uint32_t globalFirst_ = 0;
    uint32_t objectId_ = 0;
    RString mailAddress_;
};

// A link target: scheme, host, port, path, search, params and fragment, with
// the object ids that the document server's own scheme "ordale" and http
// paths of the form "0x" + eight hex digits can carry. The ids are read from
// the path once its escapes are decoded and its "." and ".." segments
// folded, so every spelling of one address reads alike, and its text form
// loads back to the same ids. Ids of 0 name no object: a path that spells
// them stays an ordinary name.
//
// A URI is its own base: while it holds a valid value, loading a relative
// reference resolves it against the held scheme, host, port and path. A
// caller loads the base once, copies it, and loads each link into the copy.
// The held path was read as a path once: an escaped ";" in it (one that an
// earlier escape kept from starting the params) stays in the folder the
// reference resolves in; only the reference's own text can start params.
//
// Stored link texts were written by this resolution, which differs from
// RFC 3986 in places (params are read but never written back, an authority
// without a port keeps the base's port, "." and ".." are folded by pattern,
// the empty reference drops the base's query): keep it as it is.
//
// Problems are reported as warnings (code 2, source 30002 "URI") to the
// process-wide reason recorder and make load() return false.
class URI : private URIParts {
  public:
    static const int SOURCE = 30002;

    URI() = default;
    URI(const URI& other);
    URI& operator=(const URI& other);
    ~URI();

    // Parses text, absolute or relative to the value held; returns valid().
    bool load(const RString& text);
    RString toString() const;

    // The next load no longer resolves against the held value.
    URI& invalidate() {
        valid_ = false;
        return *this;
    }
    URI& setRelative(bool on) {
        relative_ = on;
        return *this;
    }

    bool isOrdale() const;
    bool isHttp() const;
    // The path is "0x" or "0X" and hex digits.
    bool odLOid() const;
    // The id of the first "id=" part of the params (eight hex digits), or 0.
    uint32_t idParam() const;

    const RString& fragment() const { return fragment_; }
    const RString& scheme() const { return scheme_; }
    const RString& host() const { return host_; }
    const RString& port() const { return port_; }
    const RString& path() const { return path_; }
    const RString& search() const { return search_; }
    const RString& params() const { return params_; }
    const RString& mailAddress() const { return mailAddress_; }
    bool valid() const { return valid_; }
    bool isAbsolute() const { return absolute_; }
    bool isRelative() const { return relative_; }
    bool isLocalFragment() const { return localFragment_; }
    bool noHost() const { return noHost_; }
    uint32_t globalFirst() const { return globalFirst_; }
    uint32_t objectId() const { return objectId_; }

    // "0x" + 8 hex digits alone (first 0), or followed by "_", a blank or
    // nothing and "0x" + 8 hex digits; false leaves the outputs alone.
    static bool parseObjectIds(const RString& text, uint32_t& first, uint32_t& second);
    // Exactly eight hex digits from text; false and 0 otherwise.
    static bool readHex8(const char* text, uint32_t& value);

    // The character classes of the grammar.
    static bool isPathChar(unsigned char c);
    static bool isQueryChar(unsigned char c);
    // The byte that "%" + two hex digits at text spells; false when text
    // does not hold such an escape.
    static bool hexEscape(const char* text, unsigned char& byte);
    // Whether two host names name one host: their letters compare without
    // regard to case, as in every address.
    static bool sameHost(const RString& a, const RString& b);

    // The component checks. Each may decode escapes of harmless bytes in
    // place and answers whether the text is acceptable.
    static bool checkIalpha(RString& text);
    static bool checkLabel(RString& text);
    static bool checkSegment(RString& text);
    static bool checkPath(RString& text);
    static bool checkParams(RString& text);
    static bool checkSearch(RString& text);
    static bool checkFragment(RString& text);
    static bool checkXalphas(RString& text);
    static bool checkXpalphas(RString& text);
    static bool checkScheme(RString& name);

  private:
    // The parse reads the caller's text in place; a component is copied
    // only when it has to change (escapes decoded, blanks escaped, a
    // relative path joined to the held one).
    typedef std::string_view Text;

    bool pUri(Text text);
    bool pOrdale(Text text);
    bool pMailto(Text text);
    bool hostPort(Text text);
    // The host as it is to be stored (escapes decoded) in checked, which
    // refers to text or to store.
    bool httpHost(Text host, std::string& store, Text& checked);
    bool httpPort(Text port);
    void cleanPath();
    // Folds the "." and ".." segments of t; whether anything changed.
    bool foldDotSegments_(std::string& t) const;
    // The object id an http path of this server spells, read after the
    // path was folded.
    void readObjectIds_();
    // Reports a parse problem; always false. The text is only put together
    // when there is something to report.
    bool warn_(const RString& text) const;
    // "uri:" + scheme + what + text.
    bool warnScheme_(const char* what, Text text) const;
    void trace_(const RString& text) const;
};

#endif
