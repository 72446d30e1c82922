#include "api/cplusplus/qddap/qddaprequest.h"

#include "common/http/base64.h"
#include "common/http/httphdr.h"
#include "common/utils/nstr.h"

const RString& qddapVersionField() {
    static const RString name("QDDAP-Version");
    return name;
}

long qddapFieldNumber(const RString& value, long absentValue) {
    if (value.isEmpty()) return absentValue;
    return NString(value).toLong();
}

QDDAPRequest::QDDAPRequest(const RString& uri, long version, long contentLength) {
    setMethod("POST");
    setVersion("HTTP/1.0");
    setUri(uri);
    this->version(version);
    this->contentLength(contentLength);
}

QDDAPRequest::~QDDAPRequest() = default;

void QDDAPRequest::version(long version) {
    header().fields().set(qddapVersionField(), NString(version, "%ld"));
}

void QDDAPRequest::contentLength(long length) {
    header().fields().set(HTTP_CONTENT_LENGTH, NString(length, "%ld"));
}

long QDDAPRequest::version() const {
    return qddapFieldNumber(header().fields().get(qddapVersionField()), -1);
}

long QDDAPRequest::contentLength() const {
    return qddapFieldNumber(header().fields().get(HTTP_CONTENT_LENGTH), -1);
}

void QDDAPRequest::setAuth(const RString& user, const RString& password) {
    // The encoder takes any length, so long credentials are encoded whole
    // instead of overrunning a fixed buffer.
    header().fields().set(HTTP_AUTHORIZATION,
                          RString("Basic ") + base64Encode(user + ":" + password));
}

RString QDDAPRequest::text() const {
    return get(" ", " ", "\r\n", ": ", "\r\n", "\r\n");
}
