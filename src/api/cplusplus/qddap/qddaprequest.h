#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPREQUEST_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPREQUEST_H

// The head of a directory request: an HTTP/1.0 request line whose URI is the
// action's name, with the directory protocol's version and the body length
// as header fields.

#include "common/http/httprequest.h"
#include "common/utils/str.h"

// "QDDAP-Version"
const RString& qddapVersionField();

// Reads a header value as a decimal number: leading blanks and a sign
// allowed, conversion stops at the first other byte, no digits give 0;
// absentValue for an absent or empty field.
long qddapFieldNumber(const RString& value, long absentValue);

class QDDAPRequest : public HTTPRequest {
  public:
    QDDAPRequest() = default;
    // "POST", the URI, "HTTP/1.0", then the two fields.
    QDDAPRequest(const RString& uri, long version, long contentLength);
    ~QDDAPRequest() override;

    void uri(const RString& uri) { setUri(uri); }
    using HTTPRequest::uri;
    void version(long version);
    void contentLength(long length);
    // -1 when the field is absent or empty.
    long version() const;
    long contentLength() const;

    // Sets "Authorization" to Basic credentials of the user and password
    // (any length).
    void setAuth(const RString& user, const RString& password);

    // The head as it goes on the wire: CR LF line ends, ": " between a
    // field's name and value, the empty line at the end.
    RString text() const;
};

#endif
