#include "common/http/httprequest.h"

#include <cstdio>
#include <string>

#include "common/http/base64.h"
#include "common/http/httpmessage.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

HTTPRequest::HTTPRequest() : HttpMessageHead(HDR, DONE, ERROR) {}

HTTPRequest::HTTPRequest(const RString& method, const RString& uri, const RString& version)
    : HttpMessageHead(HDR, DONE, ERROR), method_(method), uri_(uri), version_(version) {}

void HTTPRequest::fail_(const char* text) {
    state_ = ERROR;
    if (verboseFlag && text != nullptr) {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
}

void HTTPRequest::append_(char c) {
    pending().buffer += c;
}

void HTTPRequest::word_(char c, RString& part, State afterBlank, State afterCR, State afterLF) {
    if (isBlank(c)) {
        part = pending_.take();
        state_ = afterBlank;
    } else if (isLineEnd(c)) {
        part = pending_.take();
        state_ = (c == '\r') ? afterCR : afterLF;
    } else {
        append_(c);
    }
}

bool HTTPRequest::add(char c) {
    if (state_ < INIT || state_ > HDR) {
        const std::string text = "HTTPRequest::add(): invalid state: " + std::to_string(state_);
        QD_FAIL(text.c_str());
    }

    if (state_ != HDR && ++lineBytes_ > HttpHeader::kMaxLineBytes) {
        fail_("HTTPRequest::add(): request line too long");
    } else {
        switch (state_) {
            case INIT:
                if (isLetter(c)) {
                    append_(c);
                    state_ = METH;
                } else {
                    fail_("HTTPRequest::add() (INIT): not a token char");
                }
                break;
            case METH:
                if (isLetter(c)) {
                    append_(c);
                } else if (isBlank(c)) {
                    method_ = pending_.take();
                    state_ = WS1;
                } else {
                    fail_("HTTPRequest::add() (METH): unexpected character");
                }
                break;
            case WS1:
                if (isBlank(c)) {
                } else if (isLineEnd(c)) {
                    fail_("HTTPRequest::add() (WS1): unexpected character");
                } else {
                    append_(c);
                    state_ = URI;
                }
                break;
            case URI:
                word_(c, uri_, WS2, CRSIMPLE, DONE);
                break;
            case WS2:
                if (isBlank(c)) {
                } else if (isLineEnd(c)) {
                    state_ = (c == '\r') ? CRSIMPLE : DONE;
                } else {
                    append_(c);
                    state_ = VER;
                }
                break;
            case VER:
                word_(c, version_, WS3, CRFULL, HDR);
                break;
            case CRSIMPLE:
                if (c == '\n') {
                    state_ = DONE;
                } else {
                    fail_("HTTPRequest::add() (CRSIMPLE): unexpected character");
                }
                break;
            case WS3:
                if (isBlank(c)) {
                } else if (isLineEnd(c)) {
                    state_ = (c == '\r') ? CRFULL : HDR;
                } else {
                    fail_("HTTPRequest::add() (WS3): unexpected character");
                }
                break;
            case CRFULL:
                if (c == '\n') {
                    state_ = HDR;
                } else {
                    fail_("HTTPRequest::add() (CRFULL): unexpected character");
                }
                break;
            case HDR:
                header_.add(c);
                headerMoved_();
                break;
        }
    }

    dropPendingWhenFinished();
    return state_ != ERROR;
}

void HTTPRequest::headerMoved_() {
    if (!header_.ok()) {
        state_ = ERROR;
    } else if (header_.complete()) {
        state_ = DONE;
    }
    dropPendingWhenFinished();
}

int HTTPRequest::add(const char* data, int count) {
    return feedBytes(*this, data, count);
}

RString HTTPRequest::get(const RString& sep1, const RString& sep2, const RString& lineEnd,
                         const RString& fieldSep, const RString& fieldEnd,
                         const RString& headerEnd) const {
    const RString* line[] = {&method_, &sep1, &uri_, &sep2, &version_, &lineEnd};
    return writeHttpMessage(line, header_.fields(), fieldSep, fieldEnd, headerEnd,
                            "something strange happened");
}

bool HTTPRequest::authorization(RString& scheme, RString& user, RString& password) const {
    const RString& value = header_.getAuthorization();
    if (value.length() == 0) return false;
    const int blank = value.index(' ');
    scheme = (blank < 0) ? value : value.substring(0, blank - 1);
    const RString credentials = base64Decode(value.substring(scheme.length() + 1));
    const int colon = credentials.index(':');
    user = (colon < 0) ? credentials : credentials.substring(0, colon - 1);
    password = credentials.substring(user.length() + 1);
    return true;
}
