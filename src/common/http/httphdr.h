#ifndef QD_COMMON_HTTP_HTTPHDR_H
#define QD_COMMON_HTTP_HTTPHDR_H

// The header block of an HTTP message, a mail message or a MIME body part:
// named fields plus a parser that takes whatever a socket read returned
// (a plain field line that lies whole in it at once, anything else a byte
// at a time, with the same result) and tells when the blank line that ends
// the header has been seen. A parsed field line is kept as bytes of one
// buffer that every header read on it reuses; the field list is made from
// them only when something asks for it (fields() or an accessor), so that a
// reader that needs a value or two (firstValue) makes no string at all. Strict about line structure
// (CR must be followed by LF, names are token characters), lenient about values.
//
// Parsing is bounded: a field line longer than kMaxLineBytes or more than
// kMaxFieldLines field lines make the header fail instead of growing without
// end.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/http/hdrfields.h"
#include "common/utils/array.h"
#include "common/utils/smartptr.h"
#include "common/utils/str.h"

// The well-known field names. "Content-length" and "Content-type" are
// spelled with a lower-case second word: they match any letter case when
// reading, and fields set through them are written with exactly these texts.
extern const RStringConstant HTTP_AUTHORIZATION;
extern const RStringConstant HTTP_CACHE_CONTROL;
extern const RStringConstant HTTP_CONNECTION;
extern const RStringConstant HTTP_CONTENT_ENCODING;
extern const RStringConstant HTTP_CONTENT_LENGTH;
extern const RStringConstant HTTP_CONTENT_TYPE;
extern const RStringConstant HTTP_COOKIE;
extern const RStringConstant HTTP_DATE;
extern const RStringConstant HTTP_EXPIRES;
extern const RStringConstant HTTP_HOST;
extern const RStringConstant HTTP_IF_MODIFIED_SINCE;
extern const RStringConstant HTTP_LAST_MODIFIED;
extern const RStringConstant HTTP_LOCATION;
extern const RStringConstant HTTP_MIME_VERSION;
extern const RStringConstant HTTP_PRAGMA;
extern const RStringConstant HTTP_REFERER;
extern const RStringConstant HTTP_SERVER;
extern const RStringConstant HTTP_STATUS;
extern const RStringConstant HTTP_SET_COOKIE;
extern const RStringConstant HTTP_USER_AGENT;
extern const RStringConstant HTTP_WARNING;
extern const RStringConstant HTTP_WWW_AUTHENTICATE;
extern const RStringConstant HTTP_RANGE;
extern const RStringConstant HTTP_CONTENT_RANGE;
extern const RStringConstant HTTP_X_FORWARDED_FOR;
extern const RStringConstant HTTP_FORWARDED;

// The bytes as a string; a text that nearly every message carries (a usual
// field name, version, status or reason) shares the one string of it.
RString commonText(const char* bytes, size_t length);

// The line being read by a header, request or response parser. It lives as
// long as its parser, so that the buffer's storage serves every line.
struct PendingLine {
    RString name;
    std::string buffer;   // bytes of the part being read (name or value)
    bool active = false;  // a line was begun and the parse has not finished

    // The buffer's bytes as a string; the buffer is emptied.
    RString take();
    // The same, but a text that nearly every message carries (a usual field
    // name, version, status or reason) shares the one string of it.
    RString takeCommon();
    // Forgets the partial line once the parse has finished or failed.
    void drop();
};

class HttpHeader : public RefCountedMTSafe {
  public:
    // Parse states; the numbers are part of the interface.
    enum State {
        INIT = 0,       // start of the header, or blanks that begin a line
        NAME = 1,       // reading a field name
        WS1 = 2,        // blanks after the name
        COLON = 3,      // the colon has just been read
        WS2 = 4,        // blanks after the colon
        VALUE = 5,      // reading the value
        CR = 6,         // a CR ended a field line; LF must follow
        LF = 7,         // a field line has ended
        CRTERM = 8,     // a CR began the closing empty line
        TERM = 9,       // the header is complete
        HTTPERROR = 10  // a syntax error was found
    };

    static constexpr int kMaxLineBytes = 65536;
    static constexpr int kMaxFieldLines = 1000;
    // The most storage of parsed lines a restart keeps for the next header.
    static constexpr size_t kKeptParsedBytes = 65536;
    static constexpr size_t kKeptParsedLines = 64;

    HttpHeader();
    HttpHeader(const HttpHeader& other);
    HttpHeader& operator=(const HttpHeader& other);
    ~HttpHeader() override;

    // Feeds one byte; false exactly when the header has failed.
    bool add(char c);
    // Feeds bytes until the header is complete, fails or the count is used
    // up; returns the number of bytes accepted (after the end of the header
    // the offset of the first byte after it, after an error the offset of the
    // offending byte).
    int add(const char* data, int count);

    // Ready to parse the next header: no fields, the first state. The
    // storage of the field list and of the partial line stays.
    void restart();

    bool complete() const { return state_ == TERM; }
    bool ok() const { return state_ != HTTPERROR; }
    int state() const { return state_; }

    // The fields; the parsed field lines go into the list (through
    // addField) on the first call after they were read.
    HeaderFields& fields();
    const HeaderFields& fields() const;

    // The value of the first field line of the name (any letter case) as it
    // came, without making the field list: what fields().get(name) gives,
    // but for a value that addField changes (the cookies of an
    // HttpCookieHeader). Empty without such a line; valid until the header
    // changes.
    std::string_view firstValue(const RString& name) const;

#define QD_HTTP_FIELD_ACCESSORS(N)            \
    HttpHeader& set##N(const RString& value); \
    HttpHeader& add##N(const RString& value); \
    const RString& get##N() const;
    QD_HTTP_FIELD_ACCESSORS(Authorization)
    QD_HTTP_FIELD_ACCESSORS(CacheControl)
    QD_HTTP_FIELD_ACCESSORS(Connection)
    QD_HTTP_FIELD_ACCESSORS(ContentEncoding)
    QD_HTTP_FIELD_ACCESSORS(ContentLength)
    QD_HTTP_FIELD_ACCESSORS(ContentType)
    QD_HTTP_FIELD_ACCESSORS(Date)
    QD_HTTP_FIELD_ACCESSORS(Expires)
    QD_HTTP_FIELD_ACCESSORS(Host)
    QD_HTTP_FIELD_ACCESSORS(IfModifiedSince)
    QD_HTTP_FIELD_ACCESSORS(LastModified)
    QD_HTTP_FIELD_ACCESSORS(Location)
    QD_HTTP_FIELD_ACCESSORS(MIMEVersion)
    QD_HTTP_FIELD_ACCESSORS(Pragma)
    QD_HTTP_FIELD_ACCESSORS(Referer)
    QD_HTTP_FIELD_ACCESSORS(Server)
    QD_HTTP_FIELD_ACCESSORS(Status)
    QD_HTTP_FIELD_ACCESSORS(SetCookie)
    QD_HTTP_FIELD_ACCESSORS(UserAgent)
    QD_HTTP_FIELD_ACCESSORS(Warning)
    QD_HTTP_FIELD_ACCESSORS(WWWAuthenticate)
    QD_HTTP_FIELD_ACCESSORS(Range)
    QD_HTTP_FIELD_ACCESSORS(ContentRange)
    QD_HTTP_FIELD_ACCESSORS(XForwardedFor)
    QD_HTTP_FIELD_ACCESSORS(Forwarded)
#undef QD_HTTP_FIELD_ACCESSORS

    // Cookies: the text is split at ';' into cookies, leading blanks of each
    // dropped. setCookie replaces all cookies by those of the text.
    HttpHeader& setCookie(const RString& text);
    HttpHeader& addCookie(const RString& text);
    HttpHeader& setCookies(const Array<RString>& cookies);
    const Array<RString>& getCookies() const;
    const RString& getCookie() const;
    // All cookies joined by ';'.
    RString getCookieLine() const;

  protected:
    // Called once for every completed field line, in their order, when the
    // field list is first asked for.
    virtual void addField(HeaderField&& field);

  private:
    // The header fails; while verbose, stderr gets text, the number (of the
    // byte c, or the limit passed) and extra.
    void fail_(const char* text, char c, const char* extra = "");
    void failWith_(const char* text, int number, const char* extra);
    // The byte after a CR: LF moves on to the state next, any other byte
    // fails the header with text and extra.
    void expectLF_(char c, int next, const char* text, const char* extra);
    void startName_(char c);
    void endName_();
    bool endField_();
    bool countLineByte_();
    int plainRun_(const char* data, int count) const;
    int wholeFieldLine_(const char* data, int count);
    bool endsHeader_(const char* data, int count);
    // Keeps a completed field line among the parsed ones: its name at the
    // start of line, its value at valueAt.
    void keepLine_(const char* line, size_t nameLength, size_t valueAt, size_t valueLength);
    // Hands the parsed field lines to addField, once.
    void listParsed_();

    // Where a parsed field line's name and value lie in parsedBytes_.
    struct ParsedLine {
        uint32_t name;
        uint32_t nameLength;
        uint32_t value;
        uint32_t valueLength;
    };

    HeaderFields fields_;
    // The field lines parsed and not yet in fields_; their storage stays
    // for the next header.
    std::string parsedBytes_;
    std::vector<ParsedLine> parsedLines_;
    int state_;
    PendingLine pending_;
    int lineBytes_;
    int fieldLines_;
};

// How many bytes at the start of data a line parser may take in one piece
// into the part it is reading: the bytes that pass inPart, within the room
// left on a line that already holds lineBytes bytes.
template <bool (*inPart)(char)>
int lineRun(const char* data, int count, int lineBytes) {
    const int room = HttpHeader::kMaxLineBytes - lineBytes;
    const int limit = count < room ? count : room;
    int run = 0;
    while (run < limit && inPart(data[run])) ++run;
    return run;
}

// The blanks that separate the words of a line.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The bytes a value or a reason phrase runs on with: all but CR and LF.
inline bool isLineContent(char c) {
    return !isLineEnd(c);
}

// Splits a cookie text at ';' and calls store for every cookie.
template <class Store>
void splitCookies(const RString& text, Store store) {
    std::string cookie;
    bool collecting = false;
    for (int i = 0; i < text.length(); ++i) {
        const char c = text[i];
        if (!collecting) {
            if (c == ' ' || c == '\t') continue;
            cookie += c;
            collecting = true;
        } else if (c == ';') {
            store(RString(cookie.data(), static_cast<int>(cookie.size())));
            cookie.clear();
            collecting = false;
        } else {
            cookie += c;
        }
    }
    if (!cookie.empty()) store(RString(cookie.data(), static_cast<int>(cookie.size())));
}

// A header that splits a parsed field named exactly "Cookie" into one value
// per cookie. HTTP requests and responses embed this form.
class HttpCookieHeader : public HttpHeader {
  public:
    HttpCookieHeader() = default;
    HttpCookieHeader(const HttpCookieHeader& other) = default;
    HttpCookieHeader& operator=(const HttpCookieHeader& other) = default;

  protected:
    void addField(HeaderField&& field) override;
};

#endif
