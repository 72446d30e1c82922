#ifndef QD_API_QDTP_QDTPPROT6_H
#define QD_API_QDTP_QDTPPROT6_H

// Protocol version 6: source anchors send their mode, find pages through
// its results, progress records can be opened, written, read and closed on
// the server, and directory-access messages travel inside QDTP.

#include "api/qdtp/qdtpprot5.h"

class QDTPProtocol6 : public QDTPProtocol5 {
  public:
    int version() const override { return 6; }

    // The mode goes last, after the object query.
    QDTP_LIST_SIGNATURE(srcAnchors) override;
    // The start index, count and limit follow the version-3 objects; the
    // reply's array is followed by the end index, the more flag and the
    // number found, which are taken all together or not at all.
    QDTP_LIST_SIGNATURE(find) override;
    // An empty request; the reply's one String is the identifier.
    QDTP_ONE_SIGNATURE(startProgress) override;
    QDTP_ONE_SIGNATURE(endProgress) override;
    // Sends the identifier and the progress object only: the message and
    // the error travel from version 7 on (a warning names each that was
    // set).
    QDTP_ONE_SIGNATURE(setProgress) override;
    // Reads the progress object only; the message stays empty.
    QDTP_ONE_SIGNATURE(getProgress) override;
    // The caller's directory-access request goes as the whole body after
    // an empty set of objects; the answer is the reply's own stream after
    // its reasons, unread, for the caller to parse.
    QDTP_ONE_SIGNATURE(qddap) override;
};

#endif
