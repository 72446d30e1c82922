#include "api/qdtp/qdtpversionfactory.h"

#include "api/qdtp/qdtpproterror.h"
#include "common/utils/qdassert.h"
#include "common/utils/verbose.h"

namespace {

const char* const kCategory = "QDTPPROT";

QDTPVersionFactory*& current() {
    static QDTPVersionFactory* factory = nullptr;
    return factory;
}

QDTPProtocolBasePtr boundTo(QDTPProtocolBasePtr protocol, const QDTPMediumPtr& medium) {
    protocol->setMedium(medium);
    return protocol;
}

}  // namespace

QDTPVersionFactory& QDTPVersionFactory::instance() {
    if (current() == nullptr) current() = new QDTPVersionFactory();
    return *current();
}

void QDTPVersionFactory::setInstance(QDTPVersionFactory* factory) {
    delete current();
    current() = factory;
}

QDTPProtocolBasePtr QDTPVersionFactory::negotiate(ErrorPrivate& error,
                                                  const QDTPMediumPtr& medium) {
    QD_ASSERT(medium.ok(), "QDTPVersionFactory::negotiate(): medium not ok");
    const int agreed = medium->negotiatedVersion();
    if (agreed != 0) {
        QD_TRACE(kCategory, "QDTPVersionFactory::negotiate(): cached version " << agreed);
        return boundTo(QDTPProtocolBase::protocol(agreed), medium);
    }

    const int highest = QDTPProtocolBase::highestVersion();
    QDTPProtocolBasePtr offered = boundTo(QDTPProtocolBase::protocol(highest), medium);
    const int answered = offered->negotiate(error);
    if (answered == highest) {
        QD_TRACE(kCategory, "QDTPVersionFactory::negotiate(): version " << highest << " agreed");
        medium->setNegotiatedVersion(highest);
        return offered;
    }
    if (answered >= 1 && answered < highest) {
        QD_TRACE(kCategory, "QDTPVersionFactory::negotiate(): older server, version " << answered);
        QDTPProtocolBasePtr older = QDTPProtocolBase::protocol(answered);
        if (older->version() == answered) {
            // Last, so that the error reports no error and the client goes on.
            error.add(makeQDTPWarning(QDTP_OLDER_SERVER, highest, answered));
            medium->setNegotiatedVersion(answered);
            return boundTo(older, medium);
        }
    }
    // Nothing usable: the medium stays without a version, so the next
    // operation asks again.
    if (!error.error()) error.add(makeQDTPError(QDTP_VERSION_MISMATCH, answered, highest));
    return boundTo(QDTPProtocolBasePtr(new QDTPProtocolBase()), medium);
}
