#ifndef QD_API_QDTP_QDTPVERSIONFACTORY_H
#define QD_API_QDTP_QDTPVERSIONFACTORY_H

// Hands out the protocol object that fits a medium. The version is agreed
// with the server once per medium, on the first operation, and kept in the
// medium, so clients sharing a medium agree once for all of them.

#include "api/cplusplus/private/error_private.h"
#include "api/qdtp/qdtpmedium.h"
#include "api/qdtp/qdtpprotbase.h"

class QDTPVersionFactory {
  public:
    virtual ~QDTPVersionFactory() = default;

    // The process-wide factory, made on first use.
    static QDTPVersionFactory& instance();
    // Replaces the process-wide factory (deleting the old one).
    static void setInstance(QDTPVersionFactory* factory);

    // The protocol object of the medium's version, with the medium set;
    // negotiates first while the medium holds no version. Never empty: a
    // failed negotiation gives a plain base object and an error that
    // reports an error; a server older than this client adds a warning.
    QDTPProtocolBasePtr negotiate(ErrorPrivate& error, const QDTPMediumPtr& medium);
};

#endif
