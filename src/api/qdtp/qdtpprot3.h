#ifndef QD_API_QDTP_QDTPPROT3_H
#define QD_API_QDTP_QDTPPROT3_H

// Protocol version 3, the first complete set of operations: navigation,
// editing, documents, locking, version control, search, server information
// and statistics. Each operation is one exchange whose request carries the
// wire objects of its input record in a fixed order; later versions derive
// from this class and replace only what they change, and every request of
// such an object announces that object's version, inherited operations
// included.

#include "api/qdtp/qdtpprotbase.h"

class QDTPProtocol3 : public QDTPProtocolBase {
  public:
    int version() const override { return 3; }

    QDTP_ONE_SIGNATURE(user) override;
    QDTP_LIST_SIGNATURE(children) override;
    QDTP_LIST_SIGNATURE(parents) override;
    QDTP_ONE_SIGNATURE(object) override;
    QDTP_ONE_SIGNATURE(move) override;
    QDTP_ONE_SIGNATURE(link) override;
    QDTP_ONE_SIGNATURE(copy) override;
    QDTP_ONE_SIGNATURE(remove) override;
    // The input's mode is not sent in this version (a warning names it
    // when it was set).
    QDTP_LIST_SIGNATURE(srcAnchors) override;
    QDTP_LIST_SIGNATURE(dstAnchors) override;
    // The document, when the input's content has a stream, follows the
    // objects; its length must be known. The mode is not sent (a warning
    // names it when it was set).
    QDTP_ONE_SIGNATURE(replace) override;
    QDTP_ONE_SIGNATURE(insert) override;
    // The reply's document bytes (after its reasons) become the output's
    // content, read from the connection as the caller reads it; a failed
    // exchange gives a content that carries the error. The mode is not sent
    // (a warning names it when it was set).
    QDTP_ONE_SIGNATURE(content) override;

    QDTP_ONE_SIGNATURE(lock) override;
    QDTP_ONE_SIGNATURE(unlock) override;
    QDTP_ONE_SIGNATURE(checkIn) override;
    // The input's version is not sent in this version (a warning names it
    // when it was set).
    QDTP_ONE_SIGNATURE(checkOut) override;
    QDTP_ONE_SIGNATURE(revert) override;
    QDTP_LIST_SIGNATURE(history) override;
    // No paging: the start index, count and limit are not sent, and the end
    // index, more flag and number found keep their defaults. A warning names
    // each paging field that was set.
    QDTP_LIST_SIGNATURE(find) override;
    // Four results (languages, type information, custom and fixed indexes),
    // all or none: a result of the wrong type drops the others.
    QDTP_ONE_SIGNATURE(info) override;
    QDTP_ONE_SIGNATURE(qdStat) override;
    QDTP_ONE_SIGNATURE(dcStat) override;
    QDTP_ONE_SIGNATURE(dbStat) override;
    QDTP_ONE_SIGNATURE(ftStat) override;
    QDTP_LIST_SIGNATURE(userlist) override;
    QDTP_ONE_SIGNATURE(dstOfSrcAnchor) override;
    QDTP_LIST_SIGNATURE(srcsOfDst) override;
    QDTP_ONE_SIGNATURE(objectByAnchor) override;
};

#endif
