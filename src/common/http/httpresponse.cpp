#include "common/http/httpresponse.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/http/httpmessage.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isWordByte(char c) {
    return !isBlank(c) && isLineContent(c);
}

const char kProtocol[] = "HTTP/";

char foldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace

HTTPResponse::HTTPResponse() : HttpMessageHead(HDR, DONE, ERROR) {}

HTTPResponse::HTTPResponse(const RString& version, const RString& status, const RString& reason)
    : HttpMessageHead(HDR, DONE, ERROR), version_(version), status_(status), reason_(reason) {}

HTTPResponse::HTTPResponse(const HTTPResponse& other) : HTTPResponse() {
    *this = other;
}

HTTPResponse& HTTPResponse::operator=(const HTTPResponse& other) {
    QD_ASSERT(!pending_.active,
              "HTTPResponse::operator=(const HTTPResponse&): caught me during parsing");
    if (this == &other) return *this;
    version_ = other.version_;
    status_ = other.status_;
    reason_ = other.reason_;
    header_ = other.header_;
    state_ = other.state_;
    lineBytes_ = other.lineBytes_;
    return *this;
}

void HTTPResponse::restart() {
    restartHead_();
    version_ = RString();
    status_ = RString();
    reason_ = RString();
}

bool HTTPResponse::add(char c) {
    if (state_ < 0 || state_ > HDR) {
        const std::string text =
            "HTTPResponse::add(char): invalid state: " + std::to_string(state_);
        QD_FAIL(text.c_str());
    }
    if (state_ != HDR && ++lineBytes_ > HttpHeader::kMaxLineBytes) {
        state_ = ERROR;
    } else {
        step_(c);
    }
    return state_ != ERROR;
}

void HTTPResponse::step_(char c) {
    switch (state_) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return take_(foldCase(c) == foldCase(kProtocol[state_]), kProtocol[state_], state_ + 1);
        case VERSION_START:
            return take_(isWordByte(c), c, VERSION);
        case VERSION:
            if (isWordByte(c)) {
                pending_.buffer += c;
            } else if (isBlank(c)) {
                version_ = pending_.takeCommon();
                state_ = WS1;
            } else {
                state_ = ERROR;
            }
            return;
        case WS1:
            if (isBlank(c)) return;
            return take_(isDigit(c), c, DIGIT1);
        case DIGIT1:
        case DIGIT2:
            return take_(isDigit(c), c, state_ + 1);
        case DIGIT3:
            if (isBlank(c)) {
                status_ = pending_.takeCommon();
                state_ = WS2;
            } else if (c == '\r' || c == '\n') {
                status_ = pending_.takeCommon();
                state_ = (c == '\r') ? CR : HDR;
            } else {
                state_ = ERROR;
            }
            return;
        case WS2:
            if (isWordByte(c)) {
                pending_.buffer += c;
                state_ = REASON;
            } else if (c == '\r' || c == '\n') {
                state_ = (c == '\r') ? CR : HDR;
            } else {
                state_ = ERROR;
            }
            return;
        case REASON:
            if (c == '\r' || c == '\n') {
                reason_ = pending_.takeCommon();
                state_ = (c == '\r') ? CR : HDR;
            } else {
                pending_.buffer += c;
            }
            return;
        case CR:
            state_ = (c == '\n') ? HDR : ERROR;
            return;
        case HDR:
            header_.add(c);
            headerMoved_();
            return;
    }
}

void HTTPResponse::take_(bool fits, char c, int next) {
    if (!fits) {
        state_ = ERROR;
        return;
    }
    pending().buffer += c;
    state_ = next;
}

void HTTPResponse::headerMoved_() {
    if (!header_.ok()) {
        state_ = ERROR;
        if (verboseFlag) {
            std::fprintf(stderr, "HTTPResponse::add(char) (HDR): header not ok\n");
            std::fflush(stderr);
        }
    } else if (header_.complete()) {
        state_ = DONE;
        if (verboseFlag) {
            std::fprintf(stderr, "HTTPResponse::add(char) (HDR): header complete\n");
            std::fflush(stderr);
        }
    }
}

int HTTPResponse::firstLineRun(const char* data, int count) const {
    if (state_ == VERSION) return lineRun<isWordByte>(data, count, lineBytes_);
    if (state_ == REASON) return lineRun<isLineContent>(data, count, lineBytes_);
    return 0;
}

// A status line that lies whole at the start of the reply, in the plain
// form "HTTP/VERSION CODE REASON" (the reason and its blank may be left
// out) and a line end, taken in one step: the version, status and reason
// add(char) would make of it, and the same state after it. 0 where the
// reply begins with anything else, a line too long for the limit, or a CR
// whose LF is not there yet: those go byte by byte and fail or wait as they
// always did.
int HTTPResponse::wholeStatusLine_(const char* data, int count) {
    const int kPrefix = int(sizeof kProtocol) - 1;
    if (state_ != 0 || lineBytes_ != 0) return 0;
    const int end = count < HttpHeader::kMaxLineBytes ? count : HttpHeader::kMaxLineBytes;
    if (end <= kPrefix) return 0;
    for (int i = 0; i < kPrefix; ++i)
        if (foldCase(data[i]) != foldCase(kProtocol[i])) return 0;
    int at = kPrefix;
    while (at < end && isWordByte(data[at])) ++at;
    const int versionEnd = at;
    if (versionEnd == kPrefix || at >= end || !isBlank(data[at])) return 0;
    while (at < end && isBlank(data[at])) ++at;
    const int code = at;
    while (at < end && at < code + 3 && isDigit(data[at])) ++at;
    if (at != code + 3 || at >= end) return 0;
    int reason = at;
    int reasonEnd = at;
    if (isBlank(data[at])) {
        reason = at + 1;
        if (reason >= end || isBlank(data[reason])) return 0;
        reasonEnd = reason;
        while (reasonEnd < end && !isLineEnd(data[reasonEnd])) ++reasonEnd;
    }
    if (reasonEnd >= end || !isLineEnd(data[reasonEnd])) return 0;
    int lineEnd = reasonEnd + 1;
    if (data[reasonEnd] == '\r') {
        if (lineEnd >= end || data[lineEnd] != '\n') return 0;
        ++lineEnd;
    }
    // The version is written with "HTTP/" in capitals, as the byte parser
    // writes it, whatever letter case came.
    PendingLine& line = pending();
    if (std::memcmp(data, kProtocol, size_t(kPrefix)) == 0) {
        version_ = commonText(data, size_t(versionEnd));
    } else {
        line.buffer.assign(kProtocol, size_t(kPrefix));
        line.buffer.append(data + kPrefix, size_t(versionEnd - kPrefix));
        version_ = line.takeCommon();
    }
    status_ = commonText(data + code, 3);
    if (reasonEnd > reason) reason_ = commonText(data + reason, size_t(reasonEnd - reason));
    lineBytes_ = lineEnd;
    state_ = HDR;
    return lineEnd;
}

int HTTPResponse::add(const char* data, int count) {
    const int line = wholeStatusLine_(data, count);
    return line + feedBytes(*this, data + line, count - line);
}

RString HTTPResponse::get(const RString& sep1, const RString& sep2, const RString& lineEnd,
                          const RString& fieldSep, const RString& fieldEnd,
                          const RString& headerEnd) const {
    const RString* line[] = {&version_, &sep1, &status_, &sep2, &reason_, &lineEnd};
    return writeHttpMessage(line, header_.fields(), fieldSep, fieldEnd, headerEnd, "Shit happens");
}
