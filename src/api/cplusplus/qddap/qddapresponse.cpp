#include "api/cplusplus/qddap/qddapresponse.h"

#include "api/cplusplus/qddap/qddaprequest.h"
#include "common/http/httphdr.h"
#include "common/utils/nstr.h"

const RString& qddapReasonCountField() {
    static const RString name("QDDAP_ReasonCount");
    return name;
}

QDDAPResponse::QDDAPResponse(long version) : HTTPResponse("HTTP/1.0", "200", "Ok") {
    this->version(version);
}

QDDAPResponse::QDDAPResponse(long version, const RString& status, const RString& reason)
    : HTTPResponse("HTTP/1.0", status, reason) {
    this->version(version);
}

QDDAPResponse::~QDDAPResponse() = default;

long QDDAPResponse::version() const {
    return qddapFieldNumber(header().fields().get(qddapVersionField()), -1);
}

long QDDAPResponse::reasonCount() const {
    return qddapFieldNumber(header().fields().get(qddapReasonCountField()), 0);
}

long QDDAPResponse::contentLength() const {
    return qddapFieldNumber(header().fields().get(HTTP_CONTENT_LENGTH), 0);
}

void QDDAPResponse::version(long version) {
    header().fields().set(qddapVersionField(), NString(version, "%ld"));
}

void QDDAPResponse::reasonCount(long count) {
    header().fields().set(qddapReasonCountField(), NString(count, "%ld"));
}

void QDDAPResponse::contentLength(long length) {
    header().fields().set(HTTP_CONTENT_LENGTH, NString(length, "%ld"));
}

RString QDDAPResponse::text() const {
    return get(" ", " ", "\r\n", ": ", "\r\n", "\r\n");
}
