#include "common/http/httphdr.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

const RStringConstant HTTP_AUTHORIZATION("Authorization");
const RStringConstant HTTP_CACHE_CONTROL("Cache-Control");
const RStringConstant HTTP_CONNECTION("Connection");
const RStringConstant HTTP_CONTENT_ENCODING("Content-Encoding");
const RStringConstant HTTP_CONTENT_LENGTH("Content-length");
const RStringConstant HTTP_CONTENT_TYPE("Content-type");
const RStringConstant HTTP_COOKIE("Cookie");
const RStringConstant HTTP_DATE("Date");
const RStringConstant HTTP_EXPIRES("Expires");
const RStringConstant HTTP_HOST("Host");
const RStringConstant HTTP_IF_MODIFIED_SINCE("If-Modified-Since");
const RStringConstant HTTP_LAST_MODIFIED("Last-Modified");
const RStringConstant HTTP_LOCATION("Location");
const RStringConstant HTTP_MIME_VERSION("MIME-Version");
const RStringConstant HTTP_PRAGMA("Pragma");
const RStringConstant HTTP_REFERER("Referer");
const RStringConstant HTTP_SERVER("Server");
const RStringConstant HTTP_STATUS("Status");
const RStringConstant HTTP_SET_COOKIE("Set-Cookie");
const RStringConstant HTTP_USER_AGENT("User-Agent");
const RStringConstant HTTP_WARNING("Warning");
const RStringConstant HTTP_WWW_AUTHENTICATE("WWW-Authenticate");
const RStringConstant HTTP_RANGE("Range");
const RStringConstant HTTP_CONTENT_RANGE("Content-Range");
const RStringConstant HTTP_X_FORWARDED_FOR("X-Forwarded-For");
const RStringConstant HTTP_FORWARDED("Forwarded");

namespace {

// The bytes a field name may hold: printable ASCII but the separators.
class TokenChars {
  public:
    constexpr TokenChars() {
        for (int c = 33; c < 127; ++c) member_[c] = true;
        for (const char* s = "()<>@,;:\\\"/[]?={}"; *s; ++s)
            member_[static_cast<unsigned char>(*s)] = false;
    }
    constexpr bool operator()(unsigned char c) const { return member_[c]; }

  private:
    bool member_[256] = {};
};

constexpr TokenChars isTokenChar;

char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isNameByte(char c) {
    return isTokenChar(static_cast<unsigned char>(c));
}

// The texts that nearly every message carries: the usual field names in
// their usual spellings, the usual versions, status and reason.
const char* const kCommonTexts[] = {
    "Connection",
    "Content-Length",
    "Content-Type",
    "Date",
    "Server",
    "Host",
    "User-Agent",
    "Authorization",
    "Keep-Alive",
    "Content-length",
    "Content-type",
    "Accept",
    "HTTP/1.0",
    "HTTP/1.1",
    "200",
    "OK",
    "close",
    "keep-alive",
    "application/octet-stream",
};
constexpr int kCommonTextCount = sizeof kCommonTexts / sizeof kCommonTexts[0];
constexpr size_t kMaxCommonLength = 24;

// Each common text once as a string, with its length at hand for the search.
struct CommonTexts {
    CommonTexts() {
        for (int i = 0; i < kCommonTextCount; ++i) {
            lengths[i] = std::strlen(kCommonTexts[i]);
            strings[i] = new RString(kCommonTexts[i]);
            QD_ASSERT(lengths[i] <= kMaxCommonLength, "HttpHeader: a common text is too long");
            ofLength[lengths[i]].push_back(i);
        }
    }
    size_t lengths[kCommonTextCount];
    const RString* strings[kCommonTextCount];
    // The texts of each length, so that a search looks at two or three.
    std::vector<int> ofLength[kMaxCommonLength + 1];
};

const RString* sharedText(const char* bytes, size_t length) {
    static const CommonTexts* const common = new CommonTexts();
    if (length == 0 || length > kMaxCommonLength) return nullptr;
    for (const int i : common->ofLength[length])
        if (bytes[0] == kCommonTexts[i][0] && std::memcmp(bytes, kCommonTexts[i], length) == 0)
            return common->strings[i];
    return nullptr;
}

const RString* sharedText(const std::string& bytes) {
    return sharedText(bytes.data(), bytes.size());
}

// Whether a parsed name is the name given, ignoring ASCII letter case (as
// the field list compares them).
bool sameFieldName(const char* bytes, size_t length, const RString& name) {
    if (length != size_t(name.length())) return false;
    const char* other = name.c_str();
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] != other[i] && foldCase(bytes[i]) != foldCase(other[i])) return false;
    return true;
}

size_t tokenRun(const char* data, size_t from, size_t end) {
    while (from < end && isNameByte(data[from])) ++from;
    return from;
}

size_t blankRun(const char* data, size_t from, size_t end) {
    while (from < end && isBlank(data[from])) ++from;
    return from;
}

}  // namespace

RString commonText(const char* bytes, size_t length) {
    const RString* shared = sharedText(bytes, length);
    return shared ? *shared : RString(bytes, static_cast<int>(length));
}

RString PendingLine::take() {
    RString text(buffer.data(), static_cast<int>(buffer.size()));
    buffer.clear();
    return text;
}

RString PendingLine::takeCommon() {
    const RString* shared = sharedText(buffer);
    if (shared == nullptr) return take();
    buffer.clear();
    return *shared;
}

void PendingLine::drop() {
    active = false;
    name = RString();
    buffer.clear();
}

HttpHeader::HttpHeader() : state_(INIT), lineBytes_(0), fieldLines_(0) {}

HttpHeader::HttpHeader(const HttpHeader& other) : HttpHeader() {
    *this = other;
}

HttpHeader& HttpHeader::operator=(const HttpHeader& other) {
    QD_ASSERT(!pending_.active,
              "HttpHeader::operator=(const HttpHeader&): caught me during parsing");
    if (this == &other) return *this;
    fields_ = other.fields();
    parsedBytes_.clear();
    parsedLines_.clear();
    state_ = other.state_;
    lineBytes_ = other.lineBytes_;
    fieldLines_ = other.fieldLines_;
    return *this;
}

HttpHeader::~HttpHeader() = default;

void HttpHeader::restart() {
    fields_.removeAll();
    // The storage stays for the next header, unless a huge one left it.
    if (parsedBytes_.capacity() > kKeptParsedBytes) std::string().swap(parsedBytes_);
    if (parsedLines_.capacity() > kKeptParsedLines) std::vector<ParsedLine>().swap(parsedLines_);
    parsedBytes_.clear();
    parsedLines_.clear();
    state_ = INIT;
    pending_.drop();
    lineBytes_ = 0;
    fieldLines_ = 0;
}

void HttpHeader::fail_(const char* text, char c, const char* extra) {
    failWith_(text, static_cast<int>(static_cast<signed char>(c)), extra);
}

void HttpHeader::failWith_(const char* text, int number, const char* extra) {
    state_ = HTTPERROR;
    if (verboseFlag) {
        std::fprintf(stderr, "%s%d%s\n", text, number, extra);
        std::fflush(stderr);
    }
}

void HttpHeader::expectLF_(char c, int next, const char* text, const char* extra) {
    if (c == '\n')
        state_ = next;
    else
        fail_(text, c, extra);
}

void HttpHeader::startName_(char c) {
    pending_.active = true;
    pending_.buffer += c;
    state_ = NAME;
}

void HttpHeader::endName_() {
    pending_.name = pending_.takeCommon();
}

// Hands the completed field line to addField; false (and the header fails)
// when there are more field lines than the limit allows.
bool HttpHeader::endField_() {
    if (++fieldLines_ > kMaxFieldLines) {
        failWith_("HttpHeader::add(char): more than ", kMaxFieldLines, " field lines");
        return false;
    }
    // The name, then the value: one text, the value at the name's length.
    pending_.buffer.insert(0, pending_.name.c_str(), size_t(pending_.name.length()));
    keepLine_(pending_.buffer.data(), size_t(pending_.name.length()),
              size_t(pending_.name.length()), pending_.buffer.size() - pending_.name.length());
    pending_.buffer.clear();
    return true;
}

// line holds the name at its start and the value at valueAt: the bytes up
// to the value's end are kept in one piece.
void HttpHeader::keepLine_(const char* line, size_t nameLength, size_t valueAt,
                           size_t valueLength) {
    const uint32_t at = uint32_t(parsedBytes_.size());
    parsedBytes_.append(line, valueAt + valueLength);
    parsedLines_.push_back(
        {at, uint32_t(nameLength), at + uint32_t(valueAt), uint32_t(valueLength)});
}

// The lines go to addField in the order they came, which is the order in
// which a parse that listed each line at once would have handed them over.
void HttpHeader::listParsed_() {
    if (parsedLines_.empty()) return;
    const char* bytes = parsedBytes_.data();
    for (const ParsedLine& line : parsedLines_)
        addField(HeaderField(commonText(bytes + line.name, line.nameLength),
                             commonText(bytes + line.value, line.valueLength)));
    parsedBytes_.clear();
    parsedLines_.clear();
}

HeaderFields& HttpHeader::fields() {
    listParsed_();
    return fields_;
}

// Making the list from the parsed lines changes no field a caller can see:
// a const header lists them too.
const HeaderFields& HttpHeader::fields() const {
    const_cast<HttpHeader*>(this)->listParsed_();
    return fields_;
}

std::string_view HttpHeader::firstValue(const RString& name) const {
    if (fields_.count() > 0 || parsedLines_.empty()) {
        const RString& value = fields().get(name);
        return std::string_view(value.c_str(), size_t(value.length()));
    }
    const char* bytes = parsedBytes_.data();
    for (const ParsedLine& line : parsedLines_)
        if (sameFieldName(bytes + line.name, line.nameLength, name))
            return std::string_view(bytes + line.value, line.valueLength);
    return std::string_view();
}

// Counts one byte of the current line; false (and the header fails) when the
// line or the number of field lines is past its limit.
bool HttpHeader::countLineByte_() {
    if (++lineBytes_ > kMaxLineBytes) {
        failWith_("HttpHeader::add(char): line longer than ", kMaxLineBytes, " bytes");
        return false;
    }
    return true;
}

bool HttpHeader::add(char c) {
    QD_ASSERT(state_ != TERM, "HttpHeader::add(char) (TERM): already seen end of header");
    QD_ASSERT(state_ != HTTPERROR,
              "HttpHeader::add(char) (HTTPERROR): already encountered an error; didn't seen 'em?");
    if (state_ < INIT || state_ > HTTPERROR) {
        const std::string text = "HttpHeader::add(char): invalid state: " + std::to_string(state_);
        QD_FAIL(text.c_str());
    }

    const unsigned char u = static_cast<unsigned char>(c);
    if (countLineByte_()) {
        switch (state_) {
            case INIT:
            case LF:
                // The first byte of a line (or a blank before the first
                // line): a field name, or the empty line that ends the header.
                if (isTokenChar(u)) {
                    startName_(c);
                } else if (isBlank(c)) {
                    state_ = INIT;
                } else if (c == '\r') {
                    state_ = CRTERM;
                } else if (c == '\n') {
                    state_ = TERM;
                } else {
                    fail_(state_ == INIT ? "HttpHeader::add(char) (INIT): unexpected char (int)"
                                         : "HttpHeader::add(char) (LF): unexpected char (int)",
                          c);
                }
                break;
            case NAME:
                if (isTokenChar(u)) {
                    pending_.buffer += c;
                } else if (isBlank(c)) {
                    endName_();
                    state_ = WS1;
                } else if (c == ':') {
                    endName_();
                    state_ = COLON;
                } else {
                    fail_("HttpHeader::add(char) (NAME): unexpected char (int)", c);
                }
                break;
            case WS1:
                if (isBlank(c)) {
                } else if (c == ':') {
                    state_ = COLON;
                } else {
                    fail_("HttpHeader::add(char) (WS1): unexpected char (int)", c);
                }
                break;
            case COLON:
            case WS2:
            case VALUE:
                if (isLineEnd(c)) {
                    if (endField_()) state_ = (c == '\r') ? CR : LF;
                } else if (isBlank(c) && state_ != VALUE) {
                    state_ = WS2;
                } else {
                    pending_.buffer += c;
                    state_ = VALUE;
                }
                break;
            // A CR must be followed by LF: it ends a field line or the header.
            case CR:
                expectLF_(c, LF, "HttpHeader::add(char) (CR): unexpected char (int)",
                          " (\\n expected)");
                break;
            case CRTERM:
                expectLF_(c, TERM, "HttpHeader::add(char) (CRTERM): unexpected char (int)",
                          "(\\n expected)");
                break;
        }
    }

    if (state_ == LF) {
        lineBytes_ = 0;
    }
    if (state_ == TERM || state_ == HTTPERROR) pending_.drop();
    return state_ != HTTPERROR;
}

// The bytes at the start of data that add(char) would only append to the
// name or value being read, within the line's byte limit.
int HttpHeader::plainRun_(const char* data, int count) const {
    if (state_ == NAME) return lineRun<isNameByte>(data, count, lineBytes_);
    if (state_ == VALUE) return lineRun<isLineContent>(data, count, lineBytes_);
    return 0;
}

// A field line that lies whole at the start of data, in the plain form
// "NAME: VALUE" and a line end, taken in one step: what add(char) would make
// of its bytes one by one, the same field (name and value as they stand, the
// value with its inner and trailing blanks), and the same state after it.
// 0 where data begins with anything else, a line too long for the limits,
// or a CR whose LF is not there yet: those go byte by byte and fail or wait
// as they always did.
int HttpHeader::wholeFieldLine_(const char* data, int count) {
    if ((state_ != INIT && state_ != LF) || lineBytes_ != 0 || fieldLines_ >= kMaxFieldLines)
        return 0;
    const size_t end = static_cast<size_t>(count < kMaxLineBytes ? count : kMaxLineBytes);
    const size_t nameEnd = tokenRun(data, 0, end);
    if (nameEnd == 0) return 0;
    const size_t colon = blankRun(data, nameEnd, end);
    if (colon >= end || data[colon] != ':') return 0;
    const size_t value = blankRun(data, colon + 1, end);
    // The value ends at the first CR or LF.
    const void* lineFeed = std::memchr(data + value, '\n', end - value);
    const size_t scanEnd = lineFeed ? size_t(static_cast<const char*>(lineFeed) - data) : end;
    const void* carriageReturn = std::memchr(data + value, '\r', scanEnd - value);
    const size_t valueEnd =
        carriageReturn ? size_t(static_cast<const char*>(carriageReturn) - data) : scanEnd;
    if (valueEnd >= end) return 0;
    size_t lineEnd = valueEnd + 1;
    if (data[valueEnd] == '\r') {
        if (lineEnd >= end || data[lineEnd] != '\n') return 0;
        ++lineEnd;
    }
    pending_.active = true;
    ++fieldLines_;
    keepLine_(data, nameEnd, value, valueEnd - value);
    state_ = LF;
    return static_cast<int>(lineEnd);
}

// The empty line that ends the header, CR LF at the start of a line, taken
// as add(char) takes its two bytes.
bool HttpHeader::endsHeader_(const char* data, int count) {
    if ((state_ != INIT && state_ != LF) || lineBytes_ != 0 || count < 2 || data[0] != '\r' ||
        data[1] != '\n')
        return false;
    lineBytes_ = 2;
    state_ = TERM;
    pending_.drop();
    return true;
}

// Whole field lines are taken a line at a time, runs of name or value bytes
// in one piece; every other byte goes through add(char).
int HttpHeader::add(const char* data, int count) {
    int accepted = 0;
    while (accepted < count && state_ != TERM && state_ != HTTPERROR) {
        if (endsHeader_(data + accepted, count - accepted)) return accepted + 2;
        const int line = wholeFieldLine_(data + accepted, count - accepted);
        if (line > 0) {
            accepted += line;
            continue;
        }
        const int run = plainRun_(data + accepted, count - accepted);
        if (run > 0) {
            pending_.buffer.append(data + accepted, static_cast<size_t>(run));
            lineBytes_ += run;
            accepted += run;
        } else if (add(data[accepted])) {
            ++accepted;
        }
    }
    return accepted;
}

void HttpHeader::addField(HeaderField&& field) {
    fields_.add(std::move(field));
}

#define QD_HTTP_FIELD_ACCESSORS(N, NAME)                   \
    HttpHeader& HttpHeader::set##N(const RString& value) { \
        fields().set(NAME, value);                         \
        return *this;                                      \
    }                                                      \
    HttpHeader& HttpHeader::add##N(const RString& value) { \
        fields().add(NAME, value);                         \
        return *this;                                      \
    }                                                      \
    const RString& HttpHeader::get##N() const {            \
        return fields().get(NAME);                         \
    }

QD_HTTP_FIELD_ACCESSORS(Authorization, HTTP_AUTHORIZATION)
QD_HTTP_FIELD_ACCESSORS(CacheControl, HTTP_CACHE_CONTROL)
QD_HTTP_FIELD_ACCESSORS(Connection, HTTP_CONNECTION)
QD_HTTP_FIELD_ACCESSORS(ContentEncoding, HTTP_CONTENT_ENCODING)
QD_HTTP_FIELD_ACCESSORS(ContentLength, HTTP_CONTENT_LENGTH)
QD_HTTP_FIELD_ACCESSORS(ContentType, HTTP_CONTENT_TYPE)
QD_HTTP_FIELD_ACCESSORS(Date, HTTP_DATE)
QD_HTTP_FIELD_ACCESSORS(Expires, HTTP_EXPIRES)
QD_HTTP_FIELD_ACCESSORS(Host, HTTP_HOST)
QD_HTTP_FIELD_ACCESSORS(IfModifiedSince, HTTP_IF_MODIFIED_SINCE)
QD_HTTP_FIELD_ACCESSORS(LastModified, HTTP_LAST_MODIFIED)
QD_HTTP_FIELD_ACCESSORS(Location, HTTP_LOCATION)
QD_HTTP_FIELD_ACCESSORS(MIMEVersion, HTTP_MIME_VERSION)
QD_HTTP_FIELD_ACCESSORS(Pragma, HTTP_PRAGMA)
QD_HTTP_FIELD_ACCESSORS(Referer, HTTP_REFERER)
QD_HTTP_FIELD_ACCESSORS(Server, HTTP_SERVER)
QD_HTTP_FIELD_ACCESSORS(Status, HTTP_STATUS)
QD_HTTP_FIELD_ACCESSORS(SetCookie, HTTP_SET_COOKIE)
QD_HTTP_FIELD_ACCESSORS(UserAgent, HTTP_USER_AGENT)
QD_HTTP_FIELD_ACCESSORS(Warning, HTTP_WARNING)
QD_HTTP_FIELD_ACCESSORS(WWWAuthenticate, HTTP_WWW_AUTHENTICATE)
QD_HTTP_FIELD_ACCESSORS(Range, HTTP_RANGE)
QD_HTTP_FIELD_ACCESSORS(ContentRange, HTTP_CONTENT_RANGE)
QD_HTTP_FIELD_ACCESSORS(XForwardedFor, HTTP_X_FORWARDED_FOR)
QD_HTTP_FIELD_ACCESSORS(Forwarded, HTTP_FORWARDED)
#undef QD_HTTP_FIELD_ACCESSORS

HttpHeader& HttpHeader::setCookie(const RString& text) {
    fields().remove(HTTP_COOKIE);
    return addCookie(text);
}

HttpHeader& HttpHeader::addCookie(const RString& text) {
    splitCookies(text, [this](const RString& cookie) { fields().add(HTTP_COOKIE, cookie); });
    return *this;
}

HttpHeader& HttpHeader::setCookies(const Array<RString>& cookies) {
    fields().remove(HTTP_COOKIE);
    if (cookies.count() > 0) {
        HeaderField field(HTTP_COOKIE);
        field.addValues(cookies);
        fields().add(field);
    }
    return *this;
}

const Array<RString>& HttpHeader::getCookies() const {
    return fields().values(HTTP_COOKIE);
}

const RString& HttpHeader::getCookie() const {
    return fields().get(HTTP_COOKIE);
}

RString HttpHeader::getCookieLine() const {
    const Array<RString>& cookies = getCookies();
    RString line;
    for (int i = 0; i < cookies.count(); ++i) {
        if (i > 0) line += ';';
        line += cookies[i];
    }
    return line;
}

void HttpCookieHeader::addField(HeaderField&& field) {
    if (field.name() != HTTP_COOKIE) {
        HttpHeader::addField(std::move(field));
        return;
    }
    const RString text = field.values().count() > 0 ? field.values()[0] : RString();
    HeaderField cookies(field.name());
    splitCookies(text, [&cookies](const RString& cookie) { cookies.addValue(cookie); });
    if (cookies.values().count() > 0) HttpHeader::addField(std::move(cookies));
}
