#ifndef QD_API_CPLUSPLUS_QDDAP_QDDAPRESPONSE_H
#define QD_API_CPLUSPLUS_QDDAP_QDDAPRESPONSE_H

// The head of a directory answer: an HTTP/1.0 status line with the
// protocol's version and the number of server reasons that follow as header
// fields. The client fills one with the response parser; the constructors
// with a version build an answer as a server would.

#include "common/http/httpresponse.h"
#include "common/utils/str.h"

// "QDDAP_ReasonCount"
const RString& qddapReasonCountField();

class QDDAPResponse : public HTTPResponse {
  public:
    QDDAPResponse() = default;
    // "HTTP/1.0", "200", "Ok" and the version field.
    explicit QDDAPResponse(long version);
    QDDAPResponse(long version, const RString& status, const RString& reason);
    ~QDDAPResponse() override;

    // -1 when the field is absent or empty.
    long version() const;
    // 0 when the field is absent or empty.
    long reasonCount() const;
    long contentLength() const;
    void version(long version);
    void reasonCount(long count);
    void contentLength(long length);

    // The head as text, CR LF line ends.
    RString text() const;
};

#endif
